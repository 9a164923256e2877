#include "core/sio_list.h"

#include <new>

namespace clib {

// ---- sio_list

sio_list* sio_list::create() {
    return new sio_list;
}

void sio_list::del(sio_list*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

bool sio_list::push(const sio_data& value) {
    try {
        values_.push_back(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool sio_list::wite(unsigned index, const sio_data& value) {
    if (index >= values_.size()) return push(value);
    try {
        values_.insert(values_.begin() + index, value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool sio_list::read(unsigned index, sio_data& out) const {
    if (index >= values_.size()) return false;
    out = values_[index];
    return true;
}

bool sio_list::serializ(sostream* out) {
    return sio_codec::write_container(out, values_,
                                      [](sostream* s, const sio_data& v) { return v.serializ(s); });
}

bool sio_list::unserial(sistream* in) {
    return sio_codec::read_container(in, [this](sistream* s) {
        sio_data value;
        return value.unserializ(s) && push(value);
    });
}

// ---- sio_list_reader

sio_list_reader* sio_list_reader::create() {
    return new sio_list_reader;
}

void sio_list_reader::del(sio_list_reader*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

bool sio_list_reader::unserial(sistream* in) {
    return entries_.take(in);
}

bool sio_list_reader::serializ(sostream* out) {
    return entries_.write(out);
}

bool sio_list_reader::next(sio_data_buf& value) {
    return entries_.next([&](sistream* s) { return value.unserializ(s); });
}

// ---- sio_list_writer

sio_list_writer* sio_list_writer::create() {
    return new sio_list_writer;
}

void sio_list_writer::del(sio_list_writer*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

bool sio_list_writer::push(const sio_data& value) {
    return entries_.add([&](sostream* s) { return value.serializ(s); });
}

bool sio_list_writer::serializ(sostream* out) {
    return entries_.write(out);
}

}  // namespace clib

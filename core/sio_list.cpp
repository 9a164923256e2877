/*
 * Keeps values in a vector and converts the whole list to and from its encoded form. Decoding from
 * a stream and from memory both end in decode_entries, which reads values one after another up to
 * the header's count. The reader and writer leave that vector alone and work through entries_: one
 * hands out values from bytes it has taken, the other encodes at push.
 */
#include "core/sio_list.h"

#include <algorithm>
#include <new>
#include <typeinfo>
#include <utility>

namespace clib {

// ---- sio_list

sio_list* sio_list::create() {
    return new sio_list;
}

void sio_list::del(sio_list*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

// The copy shares a held text, map or list by adding a reference, so later changes to that object
// show through the list.
bool sio_list::push(const sio_data& value) {
    try {
        values_.push_back(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool sio_list::wite(unsigned index, const sio_data& value) {
    // With three values, index 3 and index 9 both append. In a sio_list_writer values_ stays
    // empty, so each call ends in its own push, whatever the index.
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
    return sio_codec::write_container(
        out, values_, [](auto&& s, const sio_data& v) { return sio_codec::encode_value(s, v); });
}

bool sio_list::decode_entries(const unsigned char* p, const unsigned char* end, std::uint32_t count) {
    // A list of this very class takes its values moved in; a derived one gets them through push.
    const bool plain = typeid(*this) == typeid(sio_list);
    if (plain) {
        // A header claiming 1,000,000 values over 12 remaining bytes reserves room for only 12
        // more.
        try {
            // Every value takes at least one byte, so the entry bytes bound what is reserved.
            values_.reserve(values_.size() + std::min<std::size_t>(count, std::size_t(end - p)));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // decode_fresh overwrites type and payload without dropping a held object, so each pass
        // needs an empty value.
        sio_data value;
        if (!value.decode_fresh(p, end)) return false;
        if (plain) {
            try {
                values_.push_back(std::move(value));
            } catch (const std::bad_alloc&) {
                return false;
            }
        } else if (!push(value)) {
            return false;
        }
    }
    return true;
}

bool sio_list::unserial(sistream* in) {
    return sio_codec::read_container(
        in, [this](const unsigned char* p, const unsigned char* end, std::uint32_t count) {
            return decode_entries(p, end, count);
        });
}

bool sio_list::unserial_from(const unsigned char*& p, const unsigned char* end) {
    return sio_codec::read_container(
        p, end, [this](const unsigned char* q, const unsigned char* e, std::uint32_t count) {
            return decode_entries(q, e, count);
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
    // The value is encoded here and now: a map changed after the push keeps its earlier contents
    // in the writer.
    return entries_.add([&](sostream* s) { return value.serializ(s); });
}

bool sio_list_writer::serializ(sostream* out) {
    return entries_.write(out);
}

}  // namespace clib

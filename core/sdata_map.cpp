#include "core/sdata_map.h"

#include <algorithm>
#include <new>
#include <tuple>
#include <typeinfo>
#include <utility>

namespace clib {

// ---- sdata_map

sdata_map::sdata_map() : map_(11) {
    map_.max_load_factor(1.0f);
}

sdata_map* sdata_map::create() {
    return new sdata_map;
}

void sdata_map::del(sdata_map*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

bool sdata_map::write(const sio_data& key, const sio_data& value) {
    try {
        auto [it, inserted] = map_.try_emplace(key, value);
        // The copies are taken before the pair is touched: key or value may be held by it.
        if (!inserted) replace(it, sio_data(key), sio_data(value));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool sdata_map::store(sio_data&& key, sio_data&& value) {
    try {
        auto [it, inserted] = map_.try_emplace(std::move(key), std::move(value));
        if (!inserted) replace(it, std::move(key), std::move(value));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void sdata_map::replace(container::iterator it, sio_data&& key, sio_data&& value) {
    // The node itself takes the new key and value and is filed again, as a new pair would be: nothing
    // is allocated, so the old pair cannot be lost.
    auto node = map_.extract(it);
    node.key() = std::move(key);
    node.mapped() = std::move(value);
    map_.insert(std::move(node));
}

bool sdata_map::read(const sio_data& key, sio_data& out) const {
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    out = it->second;
    return true;
}

bool sdata_map::serializ(sostream* out) {
    return sio_codec::write_container(out, map_, [](auto&& s, const container::value_type& pair) {
        return sio_codec::encode_value(s, pair.first) && sio_codec::encode_value(s, pair.second);
    });
}

bool sdata_map::decode_entries(const unsigned char* p, const unsigned char* end, std::uint32_t count) {
    // A map of this very class takes its pairs moved in; a derived one gets them through write.
    const bool plain = typeid(*this) == typeid(sdata_map);
    if (plain && map_.empty()) {
        // Buckets for the whole count at once; every pair takes at least two bytes, so the entry bytes
        // bound what a damaged count can reserve.
        try {
            map_.rehash(std::min<std::size_t>(count, std::size_t(end - p) / 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        sio_data key;
        if (!key.decode_fresh(p, end)) return false;
        if (plain) {
            // A new key's value is decoded straight into its node; a failed value takes the node back.
            container::iterator it;
            bool inserted;
            try {
                std::tie(it, inserted) = map_.try_emplace(std::move(key));
            } catch (const std::bad_alloc&) {
                return false;
            }
            if (inserted) {
                if (it->second.decode_fresh(p, end)) continue;
                map_.erase(it);
                return false;
            }
        }
        sio_data value;
        if (!value.decode_fresh(p, end)) return false;
        if (!(plain ? store(std::move(key), std::move(value)) : write(key, value))) return false;
    }
    return true;
}

bool sdata_map::unserial(sistream* in) {
    return sio_codec::read_container(
        in, [this](const unsigned char* p, const unsigned char* end, std::uint32_t count) {
            return decode_entries(p, end, count);
        });
}

bool sdata_map::unserial_from(const unsigned char*& p, const unsigned char* end) {
    return sio_codec::read_container(
        p, end, [this](const unsigned char* q, const unsigned char* e, std::uint32_t count) {
            return decode_entries(q, e, count);
        });
}

bool sdata_map::unserial_data(sistream* in) {
    sio_data key, value;
    return key.unserializ(in) && value.unserializ(in) && write(key, value);
}

// ---- sdata_map_reader

sdata_map_reader* sdata_map_reader::create() {
    return new sdata_map_reader;
}

void sdata_map_reader::del(sdata_map_reader*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

bool sdata_map_reader::unserial(sistream* in) {
    return entries_.take(in);
}

bool sdata_map_reader::serializ(sostream* out) {
    return entries_.write(out);
}

bool sdata_map_reader::next(sio_data_buf& key, sio_data_buf& value) {
    return entries_.next([&](sistream* s) { return key.unserializ(s) && value.unserializ(s); });
}

// ---- sdata_map_writer

sdata_map_writer* sdata_map_writer::create() {
    return new sdata_map_writer;
}

void sdata_map_writer::del(sdata_map_writer*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

bool sdata_map_writer::write(const sio_data& key, const sio_data& value) {
    return entries_.add([&](sostream* s) { return key.serializ(s) && value.serializ(s); });
}

bool sdata_map_writer::serializ(sostream* out) {
    return entries_.write(out);
}

}  // namespace clib

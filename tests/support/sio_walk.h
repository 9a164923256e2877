// Helpers for tests and fuzz targets of the tagged values: the bytes of an encoded value, and the plain
// value that a lazily decoded one stands for (every reader walked in full, depth first).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"

namespace sio_test {

using bytes = std::vector<unsigned char>;

// An input stream over bytes that has no memory to hand out, like a file: containers must copy.
class file_like_stream : public clib::sistream {
public:
    explicit file_like_stream(const bytes& b) : b_(b) {}
    std::size_t avaible() override { return b_.size() - pos_; }
    bool read_bytes(void* dst, std::size_t n) override {
        if (!dst || n == 0 || avaible() < n) return false;
        std::memcpy(dst, b_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    const unsigned char* get_bytes(std::size_t) override { return nullptr; }
    std::size_t get_current_offset() override { return pos_; }
    bool skip_point(std::size_t n) override {
        if (avaible() < n) return false;
        pos_ += n;
        return true;
    }

private:
    const bytes& b_;
    std::size_t pos_ = 0;
};

inline bytes encode(const clib::sio_data& v, bool* ok = nullptr) {
    clib::somem_stream out;
    const bool r = v.serializ(&out);
    if (ok) *ok = r;
    return bytes(out.get_data(), out.get_data() + out.get_data_size());
}

// Decodes the value encoded in b into out; false when the decode fails.
inline bool decode(const bytes& b, clib::sio_data& out) {
    clib::simem_stream in(b.data(), b.size(), false);
    return out.unserializ(&in);
}

// Builds in out the plain value that in stands for, walking its readers in full; false when a reader
// fails before its last entry.
inline bool to_plain(const clib::sio_data_buf& in, clib::sio_data& out) {
    if (clib::sdata_map_reader* r = in.get_map_reader()) {
        clib::sdata_map* m = clib::sdata_map::create();
        out = clib::sio_data(m);
        clib::sdata_map::del(m);
        clib::sio_data_buf k, v;
        std::uint32_t n = 0;
        for (; r->next(k, v); ++n) {
            clib::sio_data pk, pv;
            if (!to_plain(k, pk) || !to_plain(v, pv)) return false;
            out.get_map()->write(pk, pv);
        }
        return n == r->get_count();
    }
    if (clib::sio_list_reader* r = in.get_list_reader()) {
        clib::sio_list* l = clib::sio_list::create();
        out = clib::sio_data(l);
        clib::sio_list::del(l);
        clib::sio_data_buf v;
        std::uint32_t n = 0;
        for (; r->next(v); ++n) {
            clib::sio_data pv;
            if (!to_plain(v, pv)) return false;
            out.get_list()->push(pv);
        }
        return n == r->get_count();
    }
    out = in;
    return true;
}

// A form of a plain value that does not depend on the order of map entries (which follows the hashes,
// and so the addresses, of object keys): scalars and texts as their encoding, a list as its elements'
// forms in order, a map as its pairs' forms sorted; every part length-prefixed.
inline bytes canonical(const clib::sio_data& v) {
    auto append = [](bytes& out, const bytes& part) {
        const std::uint32_t n = std::uint32_t(part.size());
        out.insert(out.end(),
                   {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)});
        out.insert(out.end(), part.begin(), part.end());
    };
    bytes out;
    if (const clib::sdata_map* m = v.get_map()) {
        std::vector<bytes> pairs;
        for (const auto& [key, value] : *m) {
            bytes pair;
            append(pair, canonical(key));
            append(pair, canonical(value));
            pairs.push_back(pair);
        }
        std::sort(pairs.begin(), pairs.end());
        out.push_back(clib::SIO_MAP);
        for (const bytes& p : pairs) append(out, p);
    } else if (const clib::sio_list* l = v.get_list()) {
        out.push_back(clib::SIO_LIST);
        for (const clib::sio_data& e : *l) append(out, canonical(e));
    } else {
        out = encode(v);
    }
    return out;
}

// Whether a plain decoding and a lazy decoding of the same bytes agree: both succeed or both fail, and
// when they succeed the walked lazy value holds the same content and encodes to as many bytes, the
// lazy value re-encodes to bytes that decode to the same content, and so does the plain encoding.
inline bool decodings_agree(bool plain_ok, const clib::sio_data& plain, bool lazy_ok,
                            const clib::sio_data_buf& lazy) {
    clib::sio_data walked;
    const bool walk_ok = lazy_ok && to_plain(lazy, walked);
    if (walk_ok != plain_ok) return false;
    if (!plain_ok) return true;
    bool plain_encoded = false, walked_encoded = false, lazy_encoded = false;
    const bytes a = encode(plain, &plain_encoded);
    const bytes form = canonical(plain);
    if (!plain_encoded || encode(walked, &walked_encoded).size() != a.size() || !walked_encoded ||
        canonical(walked) != form)
        return false;

    const bytes c = encode(lazy, &lazy_encoded);
    clib::sio_data from_lazy, again;
    clib::simem_stream sc(c.data(), c.size(), false), sa(a.data(), a.size(), false);
    if (!lazy_encoded || !from_lazy.unserializ(&sc) || canonical(from_lazy) != form) return false;
    return again.unserializ(&sa) && sa.avaible() == 0 && canonical(again) == form;
}

}  // namespace sio_test

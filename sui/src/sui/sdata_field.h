// How element, painter and indicator records take their numbered fields from tagged values: the raw
// bits of a payload (no conversion between integers and floats) of a number-typed value only (a text,
// byte, map, list or pointer value carries an address, which is no number of the file), walks over a
// map or a list that may be a lazy reader (what the library reader hands over) or a decoded container,
// and the pooled allocation the plain record classes share.
//
// Threading: pure functions over values of one thread.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"

namespace sui {

// Plain record classes live in the shared memory manager like every own object; a refused block makes
// the new-expression yield null.
struct spooled {
    static void* operator new(std::size_t size) noexcept { return clib::object::operator new(size); }
    static void operator delete(void* p) noexcept { clib::object::operator delete(p); }
};

namespace field {

// The number of a field no record has: what a key that holds no number names.
inline constexpr unsigned no_field = ~0u;

// The field number of a key value: its payload's low 32 bits; no_field for a key that holds no number.
inline unsigned key_of(const clib::sio_data& key) {
    if (!key.holds_number()) return no_field;
    unsigned k = 0;
    key.read_payload(k);
    return k;
}

// A string field takes the value's text (empty for a value that is no string). A number field takes
// the payload of a number-typed value; any other value leaves the field as it was.
inline void take(const clib::sio_data& v, clib::string& out) {
    out = v.get_string();
}
template <class T>
inline void take(const clib::sio_data& v,
                 T& out) requires(std::is_same_v<T, int> || std::is_same_v<T, unsigned> ||
                                  std::is_same_v<T, float> || std::is_same_v<T, std::uint8_t> ||
                                  std::is_same_v<T, std::uint16_t>) {
    if (v.holds_number()) v.read_payload(out);
}

// Calls f(key, value) for every entry of the map value v (lazy reader or decoded map) until f returns
// false. False when v holds no map.
template <class F>
bool each_entry(const clib::sio_data& v, F&& f) {
    clib::sdata_map* m = v.type == clib::SIO_MAP ? v.get_map() : nullptr;
    if (!m) return false;
    if (clib::sdata_map_reader* r = m->as_reader()) {
        clib::sio_data_buf key, value;
        while (r->next(key, value))
            if (!f(key, value)) break;
        return true;
    }
    for (const auto& entry : *m) {
        clib::sio_data_buf value(entry.second);
        if (!f(entry.first, value)) break;
    }
    return true;
}

// Calls f(value) for every value of the list value v (lazy reader or decoded list) until f returns
// false. False when v holds no list.
template <class F>
bool each_value(const clib::sio_data& v, F&& f) {
    clib::sio_list* l = v.type == clib::SIO_LIST ? v.get_list() : nullptr;
    if (!l) return false;
    if (clib::sio_list_reader* r = l->as_reader()) {
        clib::sio_data_buf value;
        while (r->next(value))
            if (!f(value)) break;
        return true;
    }
    for (const clib::sio_data& entry : *l) {
        clib::sio_data_buf value(entry);
        if (!f(value)) break;
    }
    return true;
}

// Offers every entry of a lazy reader, then of a decoded map, to record.feild; the results are ignored
// (unknown keys are skipped). 0 for a null reader or map, else 1.
template <class R>
int feed(R& record, clib::sdata_map_reader* reader) {
    if (!reader) return 0;
    clib::sio_data_buf key, value;
    while (reader->next(key, value))
        if (key.holds_number()) record.feild(key_of(key), value);
    return 1;
}
template <class R>
int feed(R& record, clib::sdata_map* map) {
    if (!map) return 0;
    for (const auto& entry : *map)
        if (entry.first.holds_number()) record.feild(key_of(entry.first), clib::sio_data_buf(entry.second));
    return 1;
}

// The field numbers below 64 that a decoded map holds, as bits.
inline std::uint64_t present_keys(clib::sdata_map* m) {
    std::uint64_t bits = 0;
    for (const auto& entry : *m) {
        unsigned k = key_of(entry.first);
        if (k < 64) bits |= std::uint64_t(1) << k;
    }
    return bits;
}

// Whether every field number from first to last is among the bits.
inline bool has_keys(std::uint64_t bits, unsigned first, unsigned last) {
    for (unsigned k = first; k <= last; ++k)
        if (!(bits & (std::uint64_t(1) << k))) return false;
    return true;
}

}  // namespace field
}  // namespace sui

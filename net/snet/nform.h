// Helpers shared by the schema objects for their two stored forms: reading fields out of map-form
// values, writing lists of maps, and reading binary list counts that the remaining bytes can hold.
//
// Threading: stateless; one thread at a time per stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "core/stream.h"

namespace clib {
namespace snet {
namespace form {

// A numeric field of the map form: the value's 32-bit payload whatever its number type; 0 for a value
// that holds no number.
inline std::uint32_t number(const sio_data& v) {
    return v.holds_number() ? std::uint32_t(v.value) : 0;
}
inline bool flag(const sio_data& v) {
    return (number(v) & 0xFF) != 0;
}

// Map form: key -> value under a SIO_INT key.
inline bool write(sdata_map_writer* out, int key, const sio_data& value) {
    return out && out->write(sio_data(key), value);
}

// Map form: a list writer holding one map per item, each filled by fill(item, writer); null when an
// item fails.
template <class Range, class Fill>
ref_ptr<sio_list_writer> build_map_list(const Range& items, Fill fill) {
    auto list = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
    if (!list) return {};
    for (const auto& item : items) {
        auto map = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
        if (!map || !fill(item, map.get()) || !list->push(sio_data(map.get()))) return {};
    }
    return list;
}

// Map form: key -> a SIO_LIST holding one map per item.
template <class Range, class Fill>
bool write_map_list(sdata_map_writer* out, int key, const Range& items, Fill fill) {
    ref_ptr<sio_list_writer> list = build_map_list(items, fill);
    return list && write(out, key, sio_data(list.get()));
}

// Map form: calls each(reader) for every element of a SIO_LIST value that is a map; other elements
// and a value that is no list give nothing.
template <class Each>
void read_map_list(sio_data_buf& value, Each each) {
    sio_list_reader* list = value.get_list_reader();
    if (!list) return;
    sio_data_buf element;
    while (list->next(element)) {
        if (sdata_map_reader* map = element.get_map_reader()) each(map);
    }
}

// Map form: offers every (key, value) pair of the map to target.feild; a key that is no number names no
// field and is skipped. True whenever a reader is given.
template <class Target>
bool read_map(sdata_map_reader* in, Target& target) {
    if (!in) return false;
    sio_data_buf key;
    sio_data_buf value;
    while (in->next(key, value)) {
        if (key.holds_number()) target.feild(number(key), value);
    }
    return true;
}

// Binary form: a list count, refused when the remaining bytes cannot hold that many records of at
// least min_record bytes each (so a damaged count never drives a long loop or a large allocation).
inline bool read_count(sistream* in, std::size_t min_record, std::uint32_t& count) {
    if (!in || !in->read_uint(count)) return false;
    return std::uint64_t(count) * min_record <= std::uint64_t(in->avaible());
}

// One part of a description file (every struct, or every module), read into fresh objects of type T
// that go to add(T*) (which takes its own reference). Binary: a count and that many records; a missing
// count or a damaged record fails the part, since nothing after a damaged record can be found. Map
// form: one list body of maps; elements that are not maps are skipped and the part succeeds.
template <class T, class Add>
bool read_part(sistream* in, bool binary, Add add) {
    if (!in) return false;
    if (binary) {
        std::uint32_t count = 0;
        if (!read_count(in, T::min_binary_size, count)) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto object = ref_ptr<T>::adopt(new T());
            if (!object || !object->unserial(in)) return false;
            add(object.get());
        }
        return true;
    }
    auto list = ref_ptr<sio_list_reader>::adopt(sio_list_reader::create());
    if (!list || !list->unserial(in)) return true;
    sio_data_buf element;
    while (list->next(element)) {
        sdata_map_reader* map = element.get_map_reader();
        if (!map) continue;
        auto object = ref_ptr<T>::adopt(new T());
        if (object && object->unserial(map)) add(object.get());
    }
    return true;
}

// Writes one part from a range of object pointers: binary, the count and each record; map form, the
// list body of the objects' maps.
template <class Range>
bool save_part(sostream* out, bool binary, const Range& objects) {
    if (!out) return false;
    if (binary) {
        if (!out->write_uint(std::uint32_t(objects.size()))) return false;
        for (const auto& object : objects) {
            if (!object->serial(out)) return false;
        }
        return true;
    }
    ref_ptr<sio_list_writer> list = build_map_list(
        objects, [](const auto& object, sdata_map_writer* map) { return object->serial(map); });
    return list && list->serializ(out);
}

}  // namespace form
}  // namespace snet
}  // namespace clib

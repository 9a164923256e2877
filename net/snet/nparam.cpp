/*
 * Implements the parameter record and the ordered list that functions and structs build on, each
 * in a keyed map form and a binary form. Readers append records exactly as stored, while add
 * refuses a name already present and assigns the index itself. Lookups, copies and removals share
 * the two find methods, with the end iterator standing for not found, so missing entries are
 * handled in copy_out and erase alone.
 */
#include "net/snet/nparam.h"

#include <algorithm>
#include <cstring>

#include "net/snet/nform.h"

namespace clib {
namespace snet {

bool nparam::serial(sdata_map_writer* out) const {
    return form::write(out, 0, sio_data(name)) && form::write(out, 1, sio_data(type_name)) &&
           form::write(out, 2, sio_data(int(type))) && form::write(out, 3, sio_data(int(container))) &&
           form::write(out, 4, sio_data(index)) && form::write(out, 5, sio_data(flag));
}

bool nparam::feild(unsigned key, const sio_data& value) {
    switch (key) {
        case 0:
            name = value.get_string();
            return true;
        case 1:
            type_name = value.get_string();
            return true;
        case 2:
            type = form::number(value);
            return true;
        case 3:
            container = form::number(value);
            return true;
        case 4:
            index = std::int32_t(form::number(value));
            return true;
        case 5:
            flag = form::flag(value);
            return true;
        default:
            return false;
    }
}

bool nparam::serial(sostream* out) const {
    // Type and container are cut to 16 bits in this form, while the map form writes them as int: a
    // type of 70000 would be stored as 4464.
    return out && out->write_string(name) && out->write_string(type_name) &&
           out->write_ushort(std::uint16_t(type)) && out->write_ushort(std::uint16_t(container)) &&
           out->write_int(index) && out->write_bool(flag);
}

bool nparam::unserial(sistream* in) {
    if (!in) return false;
    // Type and container are read into locals and assigned only after the whole record was read.
    // The other fields are read in place, so after a failure the object may hold a mix of old and
    // new values and should be dropped.
    std::uint16_t t = 0;
    std::uint16_t c = 0;
    name.clear();
    type_name.clear();
    if (!in->read_string(name) || !in->read_string(type_name) || !in->read_ushort(t) || !in->read_ushort(c) ||
        !in->read_int(index) || !in->read_bool(flag)) {
        return false;
    }
    type = t;
    container = c;
    return true;
}

bool nparam_container::serial(sdata_map_writer* out) {
    return form::write_map_list(out, 0, params_,
                                [](const nparam& p, sdata_map_writer* map) { return p.serial(map); });
}

bool nparam_container::unserial(sdata_map_reader* in) {
    // feild is virtual, so the keys of a derived class reach its own override although the object
    // is passed as the container here.
    return form::read_map(in, *this);
}

bool nparam_container::feild(unsigned key, sio_data_buf& value) {
    if (key != 0) return false;
    // Each element starts from the defaults, so a key missing from it never inherits the value of the
    // element before.
    form::read_map_list(value, [this](sdata_map_reader* map) {
        nparam p;
        form::read_map(map, p);
        // Elements are appended without the name check of add and keep their stored index.
        params_.push_back(p);
    });
    return true;
}

bool nparam_container::serial(sostream* out) {
    if (!out || !out->write_uint(std::uint32_t(params_.size()))) return false;
    for (const nparam& p : params_) {
        if (!p.serial(out)) return false;
    }
    return true;
}

bool nparam_container::unserial(sistream* in) {
    std::uint32_t count = 0;
    if (!form::read_count(in, nparam::min_binary_size, count)) return false;
    // The list is not cleared first: reading into a filled container extends it, and the
    // parameters read before a failure remain.
    for (std::uint32_t i = 0; i < count; ++i) {
        nparam p;
        // A record that fails leaves the stream at no known record boundary: nothing after it can be
        // read.
        if (!p.unserial(in)) return false;
        params_.push_back(p);
    }
    return true;
}

bool nparam_container::add(const nparam& p) {
    if (find(p.name.c_str()) != params_.end()) return false;
    // The index is set on a copy, so the caller's p keeps its own, which is ignored here: in a
    // list of two the new parameter gets 3.
    nparam copy = p;
    copy.index = std::int32_t(params_.size() + 1);
    params_.push_back(copy);
    return true;
}

nparam_container::const_iterator nparam_container::find(int index) const {
    return std::find_if(params_.begin(), params_.end(),
                        [index](const nparam& p) { return p.index == index; });
}

nparam_container::const_iterator nparam_container::find(const char* name) const {
    // Null counts as not found, so get and remove by name need no check of their own.
    if (!name) return params_.end();
    return std::find_if(params_.begin(), params_.end(), [name](const nparam& p) { return p.name == name; });
}

bool nparam_container::get(int index, nparam& out) const {
    return copy_out(find(index), out);
}

bool nparam_container::get(const char* name, nparam& out) const {
    return copy_out(find(name), out);
}

bool nparam_container::copy_out(nparam_container::const_iterator it, nparam& out) const {
    // On a miss out is left as it was, so callers must test the result before using it.
    if (it == params_.end()) return false;
    out = *it;
    return true;
}

bool nparam_container::erase(nparam_container::const_iterator it) {
    // Erasing the end iterator of a vector is undefined, so a failed find has to be stopped here.
    if (it == params_.end()) return false;
    params_.erase(it);
    return true;
}

bool nparam_container::remove(int index) {
    return erase(find(index));
}

bool nparam_container::remove(const char* name) {
    return erase(find(name));
}

bool nparam_container::remove(const nparam& p) {
    // p may be an element of this list, because the search is done with the name before the
    // element is erased. After a removal such a reference no longer denotes the removed parameter,
    // since later elements move down.
    return remove(p.name.c_str());
}

}  // namespace snet
}  // namespace clib

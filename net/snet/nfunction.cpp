/*
 * Converts a remote call to and from its two stored forms, a keyed map and a binary record, with
 * the base container handling the parameter list first. Map reading needs no method here: the
 * inherited unserial offers the pairs to feild. Binary fields must be read in the order in which
 * they were written.
 */
#include "net/snet/nfunction.h"

#include "net/snet/nform.h"

namespace clib {
namespace snet {

bool nfunction::feild(unsigned key, sio_data_buf& value) {
    if (nparam_container::feild(key, value)) return true;
    switch (key) {
        case 2:
            name_ = value.get_string();
            return true;
        case 3:
            id_ = form::number(value);
            return true;
        case 4:
            flag_ = form::flag(value);
            return true;
        default:
            return false;
    }
}

bool nfunction::serial(sdata_map_writer* out) {
    return nparam_container::serial(out) && form::write(out, 2, sio_data(name_)) &&
           form::write(out, 3, sio_data(int(id_))) && form::write(out, 4, sio_data(flag_));
}

bool nfunction::serial(sostream* out) {
    return nparam_container::serial(out) && out->write_string(name_) && out->write_int(std::int32_t(id_)) &&
           out->write_bool(flag_);
}

bool nfunction::unserial(sistream* in) {
    std::int32_t id = 0;
    name_.clear();
    if (!nparam_container::unserial(in) || !in->read_string(name_) || !in->read_int(id) ||
        !in->read_bool(flag_)) {
        return false;
    }
    // Ids from 2147483648 up travel as negative numbers and are turned back here: 4294967295 is
    // stored as -1.
    id_ = std::uint32_t(id);
    return true;
}

}  // namespace snet
}  // namespace clib

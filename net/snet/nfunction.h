// clib::snet::nfunction: one remote call of a module: a message id, a name and the ordered parameter
// list whose values travel, one tagged value each, in the package body.
//
// Ownership: reference counted; a module holds one reference on each of its functions.
// Threading: no lock; built by the description loader (possibly on the task worker, before it is
// handed to the main thread) and read on the main thread.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "net/snet/nparam.h"

namespace clib {
namespace snet {

class nfunction : public refobject, public nparam_container {
public:
    // Key 0 to the parameter list, then 2 name, 3 id, 4 flag; false for any other key.
    bool feild(unsigned key, sio_data_buf& value) override;
    // Map form: keys 0 parameters, 2 name, 3 id, 4 flag.
    bool serial(sdata_map_writer* out) override;
    using nparam_container::unserial;
    // Binary form: parameter list, name, id (32 bits), flag; stops at the first field that fails.
    bool serial(sostream* out) override;
    bool unserial(sistream* in) override;

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    std::uint32_t get_id() const { return id_; }
    void set_id(std::uint32_t id) { id_ = id; }
    bool get_flag() const { return flag_; }
    void set_flag(bool flag) { flag_ = flag; }

    static constexpr std::size_t min_binary_size = nparam_container::min_binary_size + 2 + 4 + 1;

private:
    clib::string name_;
    std::uint32_t id_ = 0;
    bool flag_ = true;
};

}  // namespace snet
}  // namespace clib

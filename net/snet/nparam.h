// clib::snet::nparam, one parameter of a remote call or one field of a struct type, and
// clib::snet::nparam_container, the ordered parameter list that functions and structs are made of.
// Both read and write the two stored forms of the schema: the map form (one tagged map per object,
// keyed by small integers) and the binary form (fixed fields in stream order).
//
// Threading: plain values without locks; one thread at a time.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/stream.h"

namespace clib {
namespace snet {

// A parameter's type is a tagged-value type code, except this one, which names a struct type.
inline constexpr std::uint32_t nparam_type_struct = 224;
inline constexpr std::uint32_t nparam_type_default = SIO_INT;
// Container kind of a list of values; any other kind is one value.
inline constexpr std::uint32_t nparam_container_list = 2;

class nparam {
public:
    clib::string name;
    // The struct type's name when type is nparam_type_struct.
    clib::string type_name;
    std::uint32_t type = nparam_type_default;
    std::uint32_t container = 0;
    // 1-based position in its list; for a struct field, the key its value travels under.
    std::int32_t index = 0;
    // Kept and written; nothing reads it.
    bool flag = false;

    // Parameters are equal when their names are.
    bool operator==(const nparam& other) const { return name == other.name; }

    bool is_struct() const { return type == nparam_type_struct; }
    bool is_list() const { return container == nparam_container_list; }

    // Map form: keys 0 name, 1 type name, 2 type, 3 container, 4 index, 5 flag.
    bool serial(sdata_map_writer* out) const;
    // Takes one key of the map form; false for a key above 5.
    bool feild(unsigned key, const sio_data& value);
    // Binary form: name, type name, type and container (low 16 bits each), index, flag.
    bool serial(sostream* out) const;
    bool unserial(sistream* in);

    // The fewest bytes a binary record takes (two empty strings).
    static constexpr std::size_t min_binary_size = 2 + 2 + 2 + 2 + 4 + 1;
};

class nparam_container {
public:
    virtual ~nparam_container() = default;

    // The list under key 0 of the owner's map, as a SIO_LIST of parameter maps.
    virtual bool serial(sdata_map_writer* out);
    // Offers every pair of the map to feild; false only without a reader.
    virtual bool unserial(sdata_map_reader* in);
    // Binary form: the count, then the parameters.
    virtual bool serial(sostream* out);
    virtual bool unserial(sistream* in);
    // Key 0 (the parameter list) is taken and gives true; any other key false.
    virtual bool feild(unsigned key, sio_data_buf& value);

    // False (list unchanged) when a parameter of the same name is present; otherwise the new one gets
    // the index count + 1 and is appended.
    bool add(const nparam& p);
    // A copy of the first parameter with that index or name; false when there is none (or null name).
    bool get(int index, nparam& out) const;
    bool get(const char* name, nparam& out) const;
    // Erase the first parameter with that index, that name, or the given parameter's name; the other
    // indices are not renumbered. False when there is none.
    bool remove(int index);
    bool remove(const char* name);
    bool remove(const nparam& p);

    const clib::vector<nparam>& params() const { return params_; }
    void clear_params() { params_.clear(); }

    // The fewest bytes an empty binary parameter list takes (its count).
    static constexpr std::size_t min_binary_size = 4;

protected:
    clib::vector<nparam> params_;

private:
    using const_iterator = clib::vector<nparam>::const_iterator;
    const_iterator find(int index) const;
    const_iterator find(const char* name) const;
    bool copy_out(const_iterator it, nparam& out) const;
    bool erase(const_iterator it);
};

}  // namespace snet
}  // namespace clib

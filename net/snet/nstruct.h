// clib::snet::nstruct: a struct type of the remote-call schema: a named, ordered field list whose
// values travel as a map keyed by field index; it may record a parent struct by name.
// clib::snet::nstruct_manager: the struct types by name, one reference each. The process-wide
// registry is get_instance() (made on first use, never destroyed); the description loader also builds
// fresh registries of its own before it installs what it read.
//
// Ownership: reference counted; every holder (a registry, a parent link) keeps one reference.
// Threading: no locks. A registry is used by one thread at a time; the process-wide one belongs to
// the main thread.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "net/snet/nparam.h"

namespace clib {
namespace snet {

class nstruct_manager;

class nstruct : public refobject, public nparam_container {
public:
    ~nstruct() override = default;

    // Key 0 to the field list, then 2 name and 3 parent name; false for any other key.
    bool feild(unsigned key, sio_data_buf& value) override;
    // Map form: keys 0 fields, 2 name, 3 parent name.
    bool serial(sdata_map_writer* out) override;
    using nparam_container::unserial;
    // Binary form: field list, name, parent name; stops at the first field that fails.
    bool serial(sostream* out) override;
    bool unserial(sistream* in) override;

    // When the parent name is set and the registry holds a struct of that name, makes it the parent
    // (as change_partent). The process-wide registry unless another is given. True.
    bool init();
    bool init(const nstruct_manager& registry);
    // Releases the current parent; with p takes a reference on it and records its name, without p
    // clears the parent name. A p whose parent chain leads back to this struct (or p == this) would
    // make a cycle of references: it is refused with a log line and nothing changes.
    void change_partent(nstruct* p);
    // With a name: the process-wide registry's struct of that name goes to change_partent (a name it
    // lacks clears parent and parent name); with null: parent and parent name are cleared.
    void set_partent_name(const char* name);

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    // Records a parent name without resolving it, as a description file does.
    void record_parent_name(const char* name) { parent_name_ = name ? name : ""; }
    // The parent is recorded only; no reference is handed out.
    nstruct* get_parent() const { return parent_.get(); }
    const clib::string& get_parent_name() const { return parent_name_; }

    static constexpr std::size_t min_binary_size = nparam_container::min_binary_size + 2 + 2;

private:
    clib::string name_;
    ref_ptr<nstruct> parent_;
    clib::string parent_name_;
};

class nstruct_manager {
public:
    using struct_map = clib::map<clib::string, ref_ptr<nstruct>>;

    nstruct_manager() = default;
    nstruct_manager(const nstruct_manager&) = delete;
    nstruct_manager& operator=(const nstruct_manager&) = delete;

    static nstruct_manager& get_instance();

    // False for null or an empty name; otherwise registers s under its name (taking a reference) in
    // place of a struct of the same name, which is released.
    bool add(nstruct* s);
    // The struct of that name or null (null name: null); no reference is handed out.
    nstruct* find(const char* name) const;
    nstruct* find(const clib::string& name) const;
    // Release and drop the struct of that name (of s's name); false when absent or for null.
    bool remove(const char* name);
    bool remove(nstruct* s);
    // init() on every struct, resolving parents by name within this registry. True.
    bool init();
    void clear();

    // Moves every struct of from into this registry (replacing structs of the same name) and empties
    // from. A struct of from that would lie on a cycle of the merged registry is refused with a log
    // line: a parent chain that leads back to itself, or a struct that contains itself through fields
    // that are single structs (such a value could never be written out). Structs already here are
    // not examined on their own.
    void merge(nstruct_manager& from);

    // The struct part of a description: binary, a count and that many records; map form, one encoded
    // list body of struct maps. Binary fails on a missing count or on the first damaged record; the map
    // form reads what it can and succeeds.
    bool read(sistream* in, bool binary);
    // Writes every struct in the registry's hash order in the same forms.
    bool save(sostream* out, bool binary) const;

    const struct_map& structs() const { return structs_; }
    std::size_t size() const { return structs_.size(); }

private:
    struct_map structs_;
};

}  // namespace snet
}  // namespace clib

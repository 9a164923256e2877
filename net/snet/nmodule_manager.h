// clib::snet::nmodule_manager: the registry of remote-call modules, kept by message-id range, and the
// handler of every session the scripts open to the game server: a received package goes to the module
// whose range holds its message id, then with that module's function for the id to the installed
// processor (the script bridge); session events go to the processor as well.
//
// The registry is filled from the protocol description file ("net/netdes.snd"): an optional common
// file header (version 1, data type 3, possibly a scrambled body), then the struct part, then the
// module part, both in the map form or both in the binary form of the schema, as the caller says. A
// load reads the whole file into fresh registries first and installs them only when it was read
// completely, so a damaged file changes nothing; load_asyc does the reading on the task worker and
// the installing on the main thread, so dispatch and sends never see half a description.
//
// Ownership: holds one reference on each module and on the processor.
// Threading: main thread, except the loading flag (under its mutex) and the reading part of
// load_asyc, which touches only the fresh registries of its own task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/stream.h"
#include "net/id_range_table.h"
#include "net/nmodule.h"
#include "net/session.h"
#include "net/snet/nmodule.h"
#include "net/snet/nstruct.h"

namespace clib {
namespace snet {

class niprocess;

class nmodule_manager : public ihandle {
public:
    using module_map = id_range_table<ref_ptr<nmodule>>::entry_map;

    // A registry whose descriptions put their structs into the given struct registry.
    explicit nmodule_manager(nstruct_manager& structs = nstruct_manager::get_instance());
    nmodule_manager(const nmodule_manager&) = delete;
    nmodule_manager& operator=(const nmodule_manager&) = delete;
    ~nmodule_manager() override;

    // The process-wide registry (made on first use, never destroyed), over the process-wide structs.
    static nmodule_manager& get_instance();

    // False for null and for a module whose lower id is above its upper id (logged). Takes a reference on m,
    // drops the module registered under a range that overlaps m's (the lowest such), then registers m under
    // its range. When m's range still overlaps another registered module, m is not registered, no reference
    // is kept and the result is false.
    bool add(nmodule* m);
    // Drop the module registered under a range overlapping lower..upper; false when there is none.
    bool remove(std::uint32_t lower, std::uint32_t upper);
    // The same for m's range; true also when nothing was registered there; false only for null.
    bool remove(nmodule* m);
    // The module whose range holds id, or null; no reference handed out.
    nmodule* find_module(std::uint32_t id) const;
    void clear();
    const module_map& modules() const { return modules_.entries(); }

    // Releases the current processor and installs p (may be null) with a reference of its own.
    void set_process(niprocess* p);
    // The installed processor or null; no reference handed out.
    niprocess* get_process() const { return processor_.get(); }

    // The module part of a description (the struct part is nstruct_manager::read and save): binary,
    // a count and the records; map form, one encoded list body of module maps. False for no stream.
    bool read(sistream* in, bool binary);
    // Writes every module in ascending range order.
    bool save(sostream* out, bool binary) const;

    // Reads the logical name whole (its written copy or packaged asset, else its entry in the lookup
    // database) and installs the description it holds, as load_data does. False, with nothing changed,
    // when the name is found nowhere or the description cannot be read.
    bool load(const char* name, bool binary);
    // Reads a whole description from bytes in memory (unscrambled in place when the header says so)
    // and installs it into this registry and its struct registry, merging: structs of the same name and
    // modules of overlapping ranges are replaced. False, with nothing changed, when the description
    // cannot be read.
    bool load_data(unsigned char* data, std::size_t length, bool binary);
    // Starts a load on the shared task worker and returns true; the description is read there and
    // installed on the main thread by the task's complete step (clib::taskmanager::onupdate). False,
    // starting nothing, for a null or empty name, while another load is pending, or when the task
    // cannot be queued. Whether it succeeded shows in the registry once is_loading() is false again.
    // The registry must outlive the task (the process-wide one always does).
    bool load_asyc(const char* name, bool binary);
    // True from a started load_asyc until its task has completed or failed on the main thread.
    bool is_loading() const;

    // Writes a whole description file of this registry and its struct registry: the struct part, then
    // the module part, in the chosen form. Headed: behind the common file header (version 1, data
    // type); with a key (16 bytes, implies headed) the body is scrambled under it.
    bool write_description(sostream& out, bool binary, bool headed, const std::uint8_t* key) const;
    // Writes the description without header to the file at the real path (creating its folder; the
    // file is replaced only by a complete copy). False for a null path or a failed write.
    bool save(const char* path, bool binary) const;
    // The session handler operations, called on the main thread by the session delivery. A received
    // package whose id no module or function claims is dropped silently, as is everything while no
    // processor is installed.
    void connection(session* s) override;
    void close(session* s) override;
    void receive(session* s, npackage* p) override;
    void error(session* s, int bits) override;
    void time_out(session* s) override;

private:
    struct description;

    // Fills d from the whole file's bytes (header checked, body unscrambled in place).
    static bool read_description(unsigned char* data, std::size_t length, bool binary, description& d);
    // Moves d's structs and modules into this registry and its struct registry.
    void install(description& d);
    void end_loading();

    nstruct_manager& structs_;
    id_range_table<ref_ptr<nmodule>> modules_;
    ref_ptr<niprocess> processor_;
    mutable std::mutex loading_mutex_;
    bool loading_ = false;  // guarded by loading_mutex_
};

// A description read into registries of its own, waiting to be installed.
struct nmodule_manager::description {
    nstruct_manager structs;
    nmodule_manager modules{structs};
};

}  // namespace snet
}  // namespace clib

// clib::snet::nmodule: a module of the remote-call schema: a name, the range of message ids it owns
// (lower to upper inclusive) and its functions in order. Not to be confused with the dispatch module
// clib::nmodule of net/nmodule.h: this one describes calls, that one handles packages.
//
// Ownership: reference counted; the module holds one reference on each function, the module registry
// one on each module.
// Threading: no lock; built by the description loader (possibly on the task worker, before it is
// handed to the main thread) and used on the main thread.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/sdata_map.h"
#include "core/stream.h"
#include "net/snet/nfunction.h"

namespace clib {

class npackage;
class session;

namespace snet {

class niprocess;

class nmodule : public refobject {
public:
    ~nmodule() override = default;

    // False for null; otherwise takes a reference on f, removes a function of the same name (f itself
    // included, which so moves to the end) and appends f.
    bool add(nfunction* f);
    // The first function with that id or name, or null (null name: null); no reference handed out.
    nfunction* get_function(std::uint32_t id) const;
    nfunction* get_function(const char* name) const;
    // Remove and release the first function with that id, or f; false when there is none (or null).
    bool remove(std::uint32_t id);
    bool remove(nfunction* f);
    void clear();

    // Map form: keys 0 name, 1 lower, 2 upper, 3 functions; false for any other key.
    bool feild(unsigned key, sio_data_buf& value);
    bool serial(sdata_map_writer* out);
    // Offers every pair of the map to feild; false only without a reader.
    bool unserial(sdata_map_reader* in);
    // Binary form: name, lower, upper, function count, functions; stops at the first that fails.
    bool serial(sostream* out);
    bool unserial(sistream* in);

    // Hands a received package to the processor with the first function carrying the id; false when
    // the module has no such function or there is no processor.
    bool receive(session* s, npackage* p, std::uint32_t id, niprocess* processor);

    const clib::string& get_name() const { return name_; }
    void set_name(const char* name) { name_ = name ? name : ""; }
    std::uint32_t get_lower() const { return lower_; }
    std::uint32_t get_upper() const { return upper_; }
    void set_range(std::uint32_t lower, std::uint32_t upper) {
        lower_ = lower;
        upper_ = upper;
    }
    const clib::vector<ref_ptr<nfunction>>& functions() const { return functions_; }

    static constexpr std::size_t min_binary_size = 2 + 4 + 4 + 4;

private:
    clib::string name_;
    std::uint32_t lower_ = 0;
    std::uint32_t upper_ = 0;
    clib::vector<ref_ptr<nfunction>> functions_;
};

}  // namespace snet
}  // namespace clib

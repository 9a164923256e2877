// clib::sample_handle: a session handler that splits the message-id space into ranges and hands every
// received package to the module (clib::nmodule) that owns the range holding its message id. Packages
// that no module claims are dropped silently; a time-out closes the session; connections, closes and
// errors are left to subclasses.
//
// Threading: main thread only; the map has no lock.
#pragma once

#include "net/id_range_table.h"
#include "net/nmodule.h"
#include "net/session.h"

namespace clib {

class sample_handle : public ihandle {
public:
    sample_handle() = default;
    ~sample_handle() override;
    sample_handle(const sample_handle&) = delete;
    sample_handle& operator=(const sample_handle&) = delete;

    void connection(session*) override {}
    void close(session*) override {}
    // Dispatches p to the module of its message id, if any.
    void receive(session* s, npackage* p) override;
    void error(session*, int) override {}
    void send_empty(session*) override {}
    // Closes the session.
    void time_out(session* s) override;

    // Registers the subclass's modules; true.
    virtual bool init() { return true; }
    // Releases every registered module and empties the map.
    virtual void clear();

    // Registers m under its range, taking a reference. A range that overlaps one registered range
    // replaces that module (whose reference is released); one that overlaps several changes nothing and
    // gives false. False for null.
    bool add(nmodule* m);
    // The same, taking over the caller's reference (which is released when m is not registered).
    bool _add(nmodule* m);
    // The module whose range holds id (no reference for the caller), or null.
    nmodule* find(std::uint32_t id) const;
    // Removes the lowest registered module that overlaps s, releasing its reference; false when none.
    bool remove(section s);
    bool remove(std::uint32_t id) { return remove(section(id)); }
    // Removes the module registered for m's range (not necessarily m itself); false for null.
    bool remove(nmodule* m);

    std::size_t size() const { return modules_.size(); }

private:
    id_range_table<nmodule*> modules_;  // one reference on each module
};

}  // namespace clib

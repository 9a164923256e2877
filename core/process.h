// clib::process: a participant updated once per frame; clib::process_manager: the shared list of
// them, which the frame pump updates. Additions and removals are queued and applied at the start of
// the next update, so a process may add or remove processes (itself included) while being updated.
// The manager holds no references: a process must outlive its registration.
//
// Threading: main (GL) thread only; no locks.
#pragma once

#include "core/memory_allocator.h"

namespace clib {

class process {
public:
    virtual ~process() = default;
    virtual bool update(unsigned int dt) = 0;
};

class process_manager {
public:
    // Queue p for addition (false for null).
    bool add(process* p);
    // Queue p for removal (false for null).
    bool remove(process* p);
    // Applies the queued additions (a process already active is not added twice), then the queued
    // removals, then updates every active process in order of addition. Returns true.
    bool update(unsigned int dt);

private:
    vector<process*> active_;
    vector<process*> additions_;
    vector<process*> removals_;
};

}  // namespace clib

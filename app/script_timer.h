// script_timer: a clib::timer whose run and complete steps call script functions (script callback
// names, dotted paths allowed) with the timer's id; script_timer_manager: the registry of live script
// timers by id, through which the scripts start, stop and pause them. A timer's id is its object id
// (get_pid) widened to 64 bits. The gtime module is the registry's user.
//
// Life of a timer made by create: one reference held by the scheduler, one by the registry. Its last
// repetition first removes it from the registry (start, stop and pause no longer find its id), then
// calls the complete function; a stopped timer stays registered and can be started again.
//
// Threading: the GL thread only (timers fire inside the frame's process update); no locks.
#pragma once

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/timer.h"

class script_timer : public clib::timer {
public:
    // A new timer with one reference for the caller and both names empty (null when memory is out).
    static script_timer* create();
    // Releases one reference of t and sets t to null (nothing for null).
    static void del(script_timer*& t);

    // Stores each name that is neither null nor empty.
    void set_script_fun(const char* run, const char* complete);
    void set_run_times(int times) { set_times(times); }
    const clib::string& get_run_name() const { return run_name_; }
    const clib::string& get_complete_name() const { return complete_name_; }

    // Calls the run function with the id: 1 when the call succeeded (or there is no name to call), else 0.
    int _run() override;
    // Leaves the registry, then calls the complete function the same way.
    int _complete() override;

private:
    script_timer() = default;
    int call(const clib::string& name);

    clib::string run_name_;
    clib::string complete_name_;
};

class script_timer_manager {
public:
    script_timer_manager();
    ~script_timer_manager() { dispose(); }
    script_timer_manager(const script_timer_manager&) = delete;
    script_timer_manager& operator=(const script_timer_manager&) = delete;

    // A started timer calling `run` every interval_ms, `times` times (-1: forever), then `complete`.
    // 0 for a null or empty run name or when the scheduler refuses the timer; else its id.
    long long create(const char* run, unsigned interval_ms, int times, const char* complete);
    // Registers t under its id with a reference of its own; 0 for null or an id already registered.
    int add(script_timer* t);
    // Erases t's entry (when present) and releases the registry's reference; 0 for null, else 1.
    int remove(script_timer* t);
    // The registered timer (no reference for the caller), or null.
    script_timer* find(long long id) const;
    // The timer's start() result; 0 for an id that is not registered.
    int start(long long id);
    // The timer's stop() result; 1 for an id that is not registered (the timer stays registered).
    int stop(long long id);
    // Pauses the timer, 1; 0 for an id that is not registered.
    int pause(long long id);
    // Releases every entry (at process end).
    void dispose();
    std::size_t size() const { return timers_.size(); }

private:
    clib::map<long long, clib::ref_ptr<script_timer>> timers_;
    clib::timer_manager_ex* scheduler_;
};

// clib::timer: a main-thread timer (interval in milliseconds, a repeat count, -1 = forever) with run and
// complete callbacks; clib::timer_manager_ex: the shared scheduler that fires the timers that are due,
// itself a process updated once per frame by clib::process_manager.
//
// start, pause and stop only queue a request that the scheduler applies at its next update, so a
// callback may start, pause or stop any timer, itself included; each timer fires at most once per
// update and a late timer fires once (no catch-up). Due ticks are clib::time_ex::get_tick values.
//
// Ownership: a timer's owner keeps its own reference; the scheduler holds one per known timer and one
// per queued request, and drops the known one when a stop has been applied. A request made while the
// scheduler fires timers, for a known timer with no stop queued, holds none: the known reference
// outlives it, since only an applied stop drops that one and any stop queued later is applied after.
// Threading: main (GL) thread only; no locks.
//
// The schedule is a flat list of (due tick, order, timer) entries, each timer knowing its own slot, with
// the earliest and latest due ticks kept aside: an idle frame looks at the earliest tick only, a frame
// with everything due takes the whole list at once, any other frame with something due takes the due
// entries out in one pass; they fire by due tick, then by the order they were scheduled in (a list
// scheduled in that order needs no sort). Re-arming a firing timer reuses the list's room and allocates
// nothing; when no other request waits, the re-arm is applied at once, which is what the next update would do
// first.
#pragma once

#include <functional>
#include <set>
#include <utility>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/process.h"

namespace clib {

class timer_manager_ex;

class timer : public refobject {
public:
    using timer_func = std::function<bool(timer*)>;
    enum timer_state_ {
        timer_state_idle = 0,
        timer_state_running = 1,
        timer_state_paused = 2,
        timer_state_stopped = 3,
    };

    timer() = default;
    timer(unsigned int interval, int times, void* extend, timer_func run, timer_func complete);

    // Due at now + interval; a running timer is first paused (so its old due tick is dropped). A timer
    // that was stopped is inserted into the scheduler again, so it fires again. True.
    bool start();
    // Unscheduled but still known to the scheduler; a later start waits a full interval. True.
    bool pause();
    // Removed from the scheduler at its next update (nothing when already stopped). True.
    bool stop();

    // Called by the scheduler when due, with the tick of the update. Only a running timer fires: a
    // repeat calls _run and re-arms the timer while it is still running (a pause or stop made by the
    // callback holds); when the repeats are used up (or times was 0) the timer is stopped and _complete
    // runs, so a start made by the complete step re-arms it.
    virtual void run(unsigned long long now);
    // The run and complete steps; derived timers override them. The base calls the callback when set
    // and returns 1.
    virtual int _run();
    virtual int _complete();

    timer_state_ get_state() const { return state_; }
    void set_state(timer_state_ state) { state_ = state; }
    unsigned int get_interval() const { return interval_; }
    // Takes effect at the next start.
    void set_interval(unsigned int interval) { interval_ = interval; }
    void* get_extend() const { return extend_; }
    void set_extend(void* extend) { extend_ = extend; }
    unsigned long long get_next() const { return next_; }
    int get_times() const { return times_; }
    void set_times(int times) { times_ = times; }
    timer_func get_run_func() const { return run_func_; }
    timer_func get_complete_func() const { return complete_func_; }
    void set_run_func(timer_func f) { run_func_ = std::move(f); }
    void set_complete_func(timer_func f) { complete_func_ = std::move(f); }

private:
    // The fields a firing touches first, so that they share a cache line with the reference count.
    timer_state_ state_ = timer_state_idle;
    int times_ = 0;
    unsigned long long next_ = 0;
    unsigned int interval_ = 0;
    // Set by stop, cleared by start: the scheduler has forgotten (or will forget) this timer.
    bool removal_queued_ = false;
    // A remove request for this timer waits in the scheduler's queue.
    bool remove_pending_ = false;

    friend class timer_manager_ex;
    // The scheduler that knows this timer, and the timer's entry in its schedule (-1: none).
    long slot_ = -1;
    timer_manager_ex* known_to_ = nullptr;

    void* extend_ = nullptr;
    timer_func run_func_;
    timer_func complete_func_;
};

class timer_manager_ex : public process {
public:
    enum _lazy_operator {
        lazy_operator_add = 0,
        lazy_operator_pause = 1,
        lazy_operator_remove = 2,
        // A start after a stop: the timer is made known again, then scheduled.
        lazy_operator_reinsert = 3,
    };

    // Registers the scheduler with the shared process manager.
    timer_manager_ex();
    ~timer_manager_ex() override;
    timer_manager_ex(const timer_manager_ex&) = delete;
    timer_manager_ex& operator=(const timer_manager_ex&) = delete;

    // A new idle timer, already known to the scheduler; the caller owns the creation reference
    // (null when memory is exhausted).
    timer* create(unsigned int interval, int times, void* extend, timer::timer_func run,
                  timer::timer_func complete);
    // Makes t known (one reference); only known timers are scheduled. False for null.
    bool insert(timer* t);
    // Queue a request with one reference of its own; false for null.
    bool add(timer* t) { return queue(lazy_operator_add, t); }
    bool pause(timer* t) { return queue(lazy_operator_pause, t); }
    bool remove(timer* t) { return queue(lazy_operator_remove, t); }
    bool reinsert(timer* t) { return queue(lazy_operator_reinsert, t); }

    // Applies the queued requests, then fires every timer due at the current tick. Returns true.
    bool update(unsigned int dt) override;
    // Applies the queued requests in order.
    void pre_process();

private:
    bool queue(_lazy_operator kind, timer* t);
    // Appends the request to the queue.
    bool defer(_lazy_operator kind, timer* t);
    // What one request does to the schedule.
    void apply(_lazy_operator kind, timer* t);
    void unschedule(timer* t);

    using tick_t = unsigned long long;
    struct entry {
        tick_t due;
        unsigned long long order;
        timer* t;
        bool operator<(const entry& o) const { return due != o.due ? due < o.due : order < o.order; }
    };
    void schedule(timer* t);

    // A queued request; held: it owns a reference to the timer.
    struct request {
        _lazy_operator kind;
        timer* t;
        bool held;
    };

    std::set<timer*, std::less<timer*>, memory_allocator<timer*>> known_;
    vector<entry> schedule_;
    vector<entry> firing_;
    tick_t earliest_ = ~tick_t(0);  // no entry is due before this tick
    tick_t latest_ = 0;             // nor after this one
    // The entries stand in (due tick, order) order.
    bool in_order_ = true;
    unsigned long long next_order_ = 0;
    vector<request> pending_;
    // True while update fires the due timers.
    bool firing_now_ = false;
};

}  // namespace clib

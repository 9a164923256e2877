#include "core/timer.h"

#include <algorithm>

#include "core/singleton.h"
#include "core/time_ex.h"

namespace clib {
namespace {

timer_manager_ex& scheduler() {
    return singleton<timer_manager_ex>::get_instance();
}

// The scheduler exists from the library's load on, so that it is the first process of the first frame.
[[maybe_unused]] timer_manager_ex& loaded_scheduler = scheduler();

}  // namespace

timer::timer(unsigned int interval, int times, void* extend, timer_func run, timer_func complete)
    : times_(times),
      interval_(interval),
      extend_(extend),
      run_func_(std::move(run)),
      complete_func_(std::move(complete)) {}

bool timer::start() {
    // A running timer needs no pause request first: the scheduler unschedules a timer before applying
    // any request for it, so the add alone moves its due tick.
    next_ = time_ex::get_tick() + interval_;
    state_ = timer_state_running;
    if (removal_queued_) {
        removal_queued_ = false;
        scheduler().reinsert(this);
    } else {
        scheduler().add(this);
    }
    return true;
}

bool timer::pause() {
    state_ = timer_state_paused;
    scheduler().pause(this);
    return true;
}

bool timer::stop() {
    if (state_ == timer_state_stopped) return true;
    state_ = timer_state_stopped;
    removal_queued_ = true;
    scheduler().remove(this);
    return true;
}

void timer::run(unsigned long long) {
    if (state_ != timer_state_running) return;
    int left = times_;
    if (left != 0) {
        _run();
        if (left > 0) times_ = --left;
        if (state_ != timer_state_running) return;
        if (left != 0) {
            start();
            return;
        }
    }
    stop();
    _complete();
}

int timer::_run() {
    if (run_func_) run_func_(this);
    return 1;
}

int timer::_complete() {
    if (complete_func_) complete_func_(this);
    return 1;
}

timer_manager_ex::timer_manager_ex() {
    singleton<process_manager>::get_instance().add(this);
}

timer_manager_ex::~timer_manager_ex() {
    for (const request& r : pending_)
        if (r.held) r.t->del_ref();
    pending_.clear();
    for (timer* t : known_) {
        t->known_to_ = nullptr;
        t->slot_ = -1;
        t->del_ref();
    }
}

timer* timer_manager_ex::create(unsigned int interval, int times, void* extend, timer::timer_func run,
                                timer::timer_func complete) {
    timer* t = new timer(interval, times, extend, std::move(run), std::move(complete));
    if (t) insert(t);
    return t;
}

bool timer_manager_ex::insert(timer* t) {
    if (!t) return false;
    if (t->known_to_ == this) return true;
    known_.insert(t);
    t->known_to_ = this;
    t->add_ref();
    return true;
}

__attribute__((always_inline)) inline void timer_manager_ex::unschedule(timer* t) {
    // A slot left behind when the timer was taken out to fire no longer holds it.
    const std::size_t slot = std::size_t(t->slot_);
    t->slot_ = -1;
    if (slot >= schedule_.size() || schedule_[slot].t != t) return;
    if (slot + 1 != schedule_.size()) {
        schedule_[slot] = schedule_.back();
        schedule_[slot].t->slot_ = long(slot);
        in_order_ = false;
    }
    schedule_.pop_back();
}

__attribute__((always_inline)) inline void timer_manager_ex::schedule(timer* t) {
    const tick_t due = t->get_next();
    t->slot_ = long(schedule_.size());
    if (!schedule_.empty() && due < schedule_.back().due) in_order_ = false;
    schedule_.push_back({due, next_order_++, t});
    if (due < earliest_) earliest_ = due;
    if (due > latest_) latest_ = due;
}

bool timer_manager_ex::queue(_lazy_operator kind, timer* t) {
    if (!t) return false;
    if (firing_now_ && pending_.empty() && kind == lazy_operator_add && t->known_to_ == this) {
        // Nothing is queued before it, so applying the request now gives the schedule (due tick and
        // order) the next update would give it; the timers of this update are already taken out. For a
        // known timer the add is: out of its slot, into a new one.
        unschedule(t);
        schedule(t);
        return true;
    }
    return defer(kind, t);
}

// Kept out of line, so that the re-arm above runs without the queue's register saves.
__attribute__((noinline)) bool timer_manager_ex::defer(_lazy_operator kind, timer* t) {
    // A firing timer re-armed by a callback is known, and with no stop of it waiting its known
    // reference keeps it alive until the request is applied.
    const bool held = !(firing_now_ && t->known_to_ == this && !t->remove_pending_);
    pending_.push_back({kind, t, held});
    if (held) t->add_ref();
    if (kind == lazy_operator_remove) t->remove_pending_ = true;
    return true;
}

void timer_manager_ex::apply(_lazy_operator kind, timer* t) {
    if (kind == lazy_operator_remove) t->remove_pending_ = false;
    if (kind == lazy_operator_reinsert) insert(t);
    if (t->known_to_ != this) return;
    if (t->slot_ >= 0) unschedule(t);
    switch (kind) {
        case lazy_operator_add:
        case lazy_operator_reinsert:
            schedule(t);
            break;
        case lazy_operator_pause:
            break;
        case lazy_operator_remove:
            known_.erase(t);
            t->known_to_ = nullptr;
            t->del_ref();
            break;
    }
}

void timer_manager_ex::pre_process() {
    decltype(pending_) requests;
    requests.swap(pending_);
    // The timers lie apart in memory: each is fetched a few requests ahead of its turn.
    constexpr std::size_t ahead = 4;
    for (std::size_t i = 0, count = requests.size(); i < count; ++i) {
        if (i + ahead < count) __builtin_prefetch(requests[i + ahead].t);
        const request& r = requests[i];
        apply(r.kind, r.t);
        // The request's own reference goes with it (later requests for the timer hold theirs).
        if (r.held) r.t->del_ref();
    }
    // Keep the block for the next frame's requests.
    requests.clear();
    if (pending_.empty()) pending_.swap(requests);
}

bool timer_manager_ex::update(unsigned int) {
    pre_process();
    tick_t now = time_ex::get_tick();
    if (earliest_ > now) return true;
    // Take every due entry out (the rest keep their order), then fire by due tick and scheduling order.
    // Callbacks only queue requests (a re-arm with nothing queued is scheduled at once, for a later
    // update), so the due set is fixed once taken; the known reference of each keeps it alive until a
    // queued stop is applied next frame. The slots of the entries taken out are left as they are: they
    // no longer hold their timers, which unschedule checks.
    vector<entry> due;
    due.swap(firing_);
    due.clear();
    if (latest_ <= now) {
        // Everything is due: the schedule is the list to fire, in its order, and starts again empty.
        due.swap(schedule_);
        earliest_ = ~tick_t(0);
        latest_ = 0;
    } else {
        tick_t earliest = ~tick_t(0), latest = 0;
        std::size_t kept = 0;
        const std::size_t n = schedule_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const entry& e = schedule_[i];
            if (e.due <= now) {
                due.push_back(e);
                continue;
            }
            if (e.due < earliest) earliest = e.due;
            if (e.due > latest) latest = e.due;
            if (kept != i) {
                e.t->slot_ = long(kept);
                schedule_[kept] = e;
            }
            ++kept;
        }
        schedule_.resize(kept);
        earliest_ = earliest;
        latest_ = latest;
    }
    // Taken from a schedule kept in order, the due entries are in order too.
    if (!in_order_ && !std::is_sorted(due.begin(), due.end())) std::sort(due.begin(), due.end());
    if (schedule_.empty()) in_order_ = true;
    firing_now_ = true;
    // The timers lie apart in memory and a firing touches two lines of each: they are fetched a few
    // timers ahead of their turn.
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0, count = due.size(); i < count; ++i) {
        if (i + ahead < count) {
            const char* next = reinterpret_cast<const char*>(due[i + ahead].t);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        due[i].t->run(now);
    }
    firing_now_ = false;
    if (firing_.empty()) firing_.swap(due);
    return true;
}

}  // namespace clib

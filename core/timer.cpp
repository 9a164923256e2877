#include "core/timer.h"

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
    : extend_(extend),
      run_func_(std::move(run)),
      complete_func_(std::move(complete)),
      times_(times),
      interval_(interval) {}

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
    pending_.clear();
    for (timer* t : known_) t->del_ref();
}

timer* timer_manager_ex::create(unsigned int interval, int times, void* extend, timer::timer_func run,
                                timer::timer_func complete) {
    timer* t = new timer(interval, times, extend, std::move(run), std::move(complete));
    if (t) insert(t);
    return t;
}

bool timer_manager_ex::insert(timer* t) {
    if (!t) return false;
    if (known_.insert(t).second) t->add_ref();
    return true;
}

bool timer_manager_ex::queue(_lazy_operator kind, timer* t) {
    if (!t) return false;
    pending_.emplace_back(kind, ref_ptr<timer>(t));
    return true;
}

bool timer_manager_ex::add(timer* t) {
    return queue(lazy_operator_add, t);
}
bool timer_manager_ex::pause(timer* t) {
    return queue(lazy_operator_pause, t);
}
bool timer_manager_ex::remove(timer* t) {
    return queue(lazy_operator_remove, t);
}
bool timer_manager_ex::reinsert(timer* t) {
    return queue(lazy_operator_reinsert, t);
}

void timer_manager_ex::unschedule(timer* t) {
    auto index = due_.find(t->get_pid());
    if (index == due_.end()) return;
    auto [first, last] = schedule_.equal_range(index->second);
    for (auto it = first; it != last; ++it) {
        if (it->second == t) {
            schedule_.erase(it);
            break;
        }
    }
    due_.erase(index);
}

void timer_manager_ex::pre_process() {
    decltype(pending_) requests;
    requests.swap(pending_);
    for (auto& [kind, held] : requests) {
        timer* t = held.get();
        if (kind == lazy_operator_reinsert) insert(t);
        if (!known_.count(t)) continue;
        unschedule(t);
        switch (kind) {
            case lazy_operator_add:
            case lazy_operator_reinsert:
                due_[t->get_pid()] = t->get_next();
                schedule_.emplace(t->get_next(), t);
                break;
            case lazy_operator_pause:
                break;
            case lazy_operator_remove:
                known_.erase(t);
                t->del_ref();
                break;
        }
    }
    // Keep the block for the next frame's requests.
    requests.clear();
    if (pending_.empty()) pending_.swap(requests);
}

bool timer_manager_ex::update(unsigned int) {
    pre_process();
    tick_t now = time_ex::get_tick();
    while (!schedule_.empty() && schedule_.begin()->first <= now) {
        ref_ptr<timer> t(schedule_.begin()->second);
        schedule_.erase(schedule_.begin());
        due_.erase(t->get_pid());
        t->run(now);
    }
    return true;
}

}  // namespace clib

#include "platform/engine/scheduler.h"

#include <utility>

namespace engine {

scheduler::~scheduler() {
    for (entry& e : entries_) e.target->del_ref();
}

scheduler::entry* scheduler::find(ref_object* target) {
    for (entry& e : entries_) {
        if (e.target == target && !e.removed) return &e;
    }
    return nullptr;
}

const scheduler::entry* scheduler::find(ref_object* target) const {
    for (const entry& e : entries_) {
        if (e.target == target && !e.removed) return &e;
    }
    return nullptr;
}

void scheduler::schedule_update(ref_object* target, int priority, bool paused, update_fn fn) {
    if (!target || !fn) return;
    if (entry* e = find(target)) {
        e->paused = paused;
        e->fn = std::move(fn);
        if (e->priority == priority) return;
        // A new priority moves the target: the old entry goes, a new one takes its place.
        e->removed = true;
        if (!updating_) purge_removed();
    }
    target->add_ref();
    entry fresh{target, priority, paused, false, next_order_++, std::move(fn)};
    auto it = entries_.begin();
    while (it != entries_.end() && it->priority <= priority) ++it;
    entries_.insert(it, std::move(fresh));
}

void scheduler::unschedule_update(ref_object* target) {
    entry* e = find(target);
    if (!e) return;
    e->removed = true;
    if (!updating_) purge_removed();
}

void scheduler::unschedule_all() {
    for (entry& e : entries_) e.removed = true;
    if (!updating_) purge_removed();
}

void scheduler::pause_target(ref_object* target) {
    if (entry* e = find(target)) e->paused = true;
}

void scheduler::resume_target(ref_object* target) {
    if (entry* e = find(target)) e->paused = false;
}

bool scheduler::is_target_paused(ref_object* target) const {
    const entry* e = find(target);
    return e && e->paused;
}

bool scheduler::is_scheduled(ref_object* target) const {
    return find(target) != nullptr;
}

void scheduler::update(float dt) {
    updating_ = true;
    // Entries added during this pass carry an order from here on and wait for the next frame.
    unsigned limit = next_order_;
    for (entry& e : entries_) {
        if (e.removed || e.paused || e.order >= limit) continue;
        // A copy: the function may reschedule its own target and replace e.fn meanwhile.
        update_fn fn = e.fn;
        fn(dt);
    }
    updating_ = false;
    purge_removed();
}

// Every entry, removed or not, holds one reference on its target; it is released only here, after
// any update that may be running the target has returned.
void scheduler::purge_removed() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->removed) {
            ++it;
            continue;
        }
        ref_object* t = it->target;
        it = entries_.erase(it);
        t->del_ref();
    }
}

}  // namespace engine

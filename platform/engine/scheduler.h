// engine::scheduler: per-frame updates. Each target (an engine object, held with one reference while
// scheduled) has one update function called every frame with the frame time in seconds, in ascending
// order of priority (equal priorities in order of scheduling), unless the target is paused.
// Scheduling, unscheduling, pausing and resuming from inside an update are safe: a new target runs
// from the next frame, a removed one is not called again, and a target unscheduled during an update
// keeps the scheduler's reference until the update pass ends. GL thread only.
#pragma once

#include <functional>

#include "core/memory_allocator.h"
#include "platform/engine/ref_object.h"

namespace engine {

class scheduler {
public:
    using update_fn = std::function<void(float dt)>;

    scheduler() = default;
    ~scheduler();
    scheduler(const scheduler&) = delete;
    scheduler& operator=(const scheduler&) = delete;

    // A target already scheduled keeps its entry and gets the new function, priority and paused flag.
    void schedule_update(ref_object* target, int priority, bool paused, update_fn fn);
    void unschedule_update(ref_object* target);
    void unschedule_all();
    void pause_target(ref_object* target);
    void resume_target(ref_object* target);
    bool is_target_paused(ref_object* target) const;
    bool is_scheduled(ref_object* target) const;

    // One frame: every unpaused target's function with dt.
    void update(float dt);

private:
    struct entry {
        ref_object* target;
        int priority;
        bool paused;
        bool removed;
        unsigned order;
        update_fn fn;
    };
    entry* find(ref_object* target);
    const entry* find(ref_object* target) const;
    void purge_removed();

    clib::list<entry> entries_;
    unsigned next_order_ = 0;
    bool updating_ = false;
};

}  // namespace engine

/*
 * Keeps an ordered list of processes that changes only at the head of update, from the two queues
 * that add and remove fill.
 */
#include "core/process.h"

#include <algorithm>

namespace clib {

bool process_manager::add(process* p) {
    if (!p) return false;
    additions_.push_back(p);
    return true;
}

bool process_manager::remove(process* p) {
    if (!p) return false;
    removals_.push_back(p);
    return true;
}

bool process_manager::update(unsigned int dt) {
    for (process* p : additions_) {
        if (std::find(active_.begin(), active_.end(), p) == active_.end()) active_.push_back(p);
    }
    additions_.clear();
    // Removals come after additions, so a process queued in both lists ends up inactive, whichever
    // call came first.
    for (process* p : removals_) {
        auto it = std::find(active_.begin(), active_.end(), p);
        if (it != active_.end()) active_.erase(it);
    }
    removals_.clear();
    for (process* p : active_) p->update(dt);
    return true;
}

}  // namespace clib

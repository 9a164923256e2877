/*
 * Keeps one list of delegates sorted by priority and passes a touch batch down it. Registration
 * does the sorting, so a dispatch only has to walk the list. It walks a copy, because a callback
 * may add or remove entries, which would invalidate iterators over entries_ itself.
 */
#include "platform/engine/touch_dispatcher.h"

#include <algorithm>

namespace engine {

void touch_dispatcher::add_standard_delegate(touch_delegate* delegate, int priority) {
    if (!delegate) return;
    for (const entry& e : entries_) {
        if (e.delegate == delegate) return;
    }
    // The first entry with a larger priority marks the place: adding priority 5 to 0, 5, 10
    // inserts just before the 10.
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.priority > priority; });
    entries_.insert(it, {delegate, priority});
}

void touch_dispatcher::remove_delegate(touch_delegate* delegate) {
    std::erase_if(entries_, [&](const entry& e) { return e.delegate == delegate; });
}

void touch_dispatcher::remove_all_delegates() {
    entries_.clear();
}

void touch_dispatcher::touches(const touch_set* set, touch_phase phase) {
    // Read once per batch, so a callback that turns dispatch off affects the next batch, not this
    // one.
    if (!dispatch_events_) return;
    clib::vector<entry> snapshot = entries_;
    for (const entry& e : snapshot) {
        // A delegate removed by an earlier delegate of this batch is not called.
        bool still = std::any_of(entries_.begin(), entries_.end(),
                                 [&](const entry& x) { return x.delegate == e.delegate; });
        if (!still) continue;
        switch (phase) {
            case touch_phase_began:
                e.delegate->touches_began(set);
                break;
            case touch_phase_moved:
                e.delegate->touches_moved(set);
                break;
            case touch_phase_ended:
                e.delegate->touches_ended(set);
                break;
            case touch_phase_cancelled:
                e.delegate->touches_cancelled(set);
                break;
        }
    }
}

}  // namespace engine

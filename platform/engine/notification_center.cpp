/*
 * Keeps registrations in one list in the order they came and matches names by their text. A post
 * first gathers the matching functions, then calls them.
 */
#include "platform/engine/notification_center.h"

#include "core/singleton.h"

namespace engine {

notification_center& notification_center::get_instance() {
    return clib::singleton<notification_center>::get_instance();
}

void notification_center::add_observer(const void* observer, const char* name, callback fn) {
    if (!name || !fn) return;
    for (const entry& e : entries_) {
        if (e.observer == observer && e.name == name) return;
    }
    entries_.push_back({observer, clib::string(name), std::move(fn)});
}

void notification_center::remove_observer(const void* observer, const char* name) {
    if (!name) return;
    std::erase_if(entries_, [&](const entry& e) { return e.observer == observer && e.name == name; });
}

void notification_center::remove_all_observers(const void* observer) {
    std::erase_if(entries_, [&](const entry& e) { return e.observer == observer; });
}

unsigned notification_center::post_notification(const char* name, ref_object* object) {
    if (!name) return 0;
    // These are copies, so a called function may add or remove observers without disturbing the
    // loop below, and one removed meanwhile is still called in this post.
    clib::vector<callback> calls;
    for (const entry& e : entries_) {
        if (e.name == name) calls.push_back(e.fn);
    }
    for (callback& fn : calls) fn(object);
    return unsigned(calls.size());
}

}  // namespace engine

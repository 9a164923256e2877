// engine::notification_center: notifications by name. An observer (any pointer used as its identity)
// registers a function for a name; post_notification calls, in order of registration, every function
// registered for that name, with the object posted. An observer added or removed by a call during a
// post takes effect from the next post. No reference is held on observers or objects. GL thread only.
#pragma once

#include <functional>

#include "core/memory_allocator.h"
#include "platform/engine/ref_object.h"

namespace engine {

class notification_center {
public:
    using callback = std::function<void(ref_object* object)>;

    static notification_center& get_instance();

    // The same observer and name twice keeps the first registration.
    void add_observer(const void* observer, const char* name, callback fn);
    void remove_observer(const void* observer, const char* name);
    void remove_all_observers(const void* observer);
    // The number of functions called.
    unsigned post_notification(const char* name, ref_object* object = nullptr);

private:
    struct entry {
        const void* observer;
        clib::string name;
        callback fn;
    };
    clib::vector<entry> entries_;
};

}  // namespace engine

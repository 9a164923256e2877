// engine::touch, engine::touch_delegate and engine::touch_dispatcher: touches from the GL view reach
// set-based delegates, which get every touch of a batch at once. A touch carries its id and its current
// and previous location in view coordinates (points of the design resolution, origin top-left,
// y downwards). Delegates are called in ascending order of priority (equal priorities in order of
// registration); a delegate added during a dispatch is called from the next batch on, one removed
// during a dispatch is not called again.
// The dispatcher holds no reference on its delegates. GL thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/types.h"

namespace engine {

struct touch {
    int id = 0;
    point location;
    point previous_location;

    int get_id() const { return id; }
    const point& get_location_in_view() const { return location; }
    const point& get_previous_location_in_view() const { return previous_location; }
};

// One batch, in the order the platform delivered the touches.
using touch_set = clib::vector<touch>;

class touch_delegate {
public:
    virtual ~touch_delegate() = default;
    virtual void touches_began(const touch_set* touches) = 0;
    virtual void touches_moved(const touch_set* touches) = 0;
    virtual void touches_ended(const touch_set* touches) = 0;
    virtual void touches_cancelled(const touch_set* touches) = 0;
};

enum touch_phase { touch_phase_began, touch_phase_moved, touch_phase_ended, touch_phase_cancelled };

class touch_dispatcher {
public:
    // A delegate already registered keeps its place.
    void add_standard_delegate(touch_delegate* delegate, int priority);
    void remove_delegate(touch_delegate* delegate);
    void remove_all_delegates();
    bool is_dispatch_events() const { return dispatch_events_; }
    void set_dispatch_events(bool on) { dispatch_events_ = on; }

    void touches(const touch_set* touches, touch_phase phase);

private:
    struct entry {
        touch_delegate* delegate;
        int priority;
    };
    clib::vector<entry> entries_;
    bool dispatch_events_ = true;
};

}  // namespace engine

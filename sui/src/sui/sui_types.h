// The small records every part of the UI shares: a point, a size, a rectangle, one touch point, and the
// widget kinds. All coordinates are floats in the UI manager's pixel space: origin top-left, y growing
// downwards (touch points are view locations times the content scale factor).
#pragma once

#include <climits>
#include <cstdint>

#include "core/memory_allocator.h"

namespace sui {

struct _spoint {
    float x = 0;
    float y = 0;
};

struct _ssize {
    float width = 0;
    float height = 0;
};

struct _srect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // Inclusive: rectangles that only touch intersect.
    bool is_intersect(const _srect& o) const;
    // The common part, or (0, 0, 0, 0) when the two do not intersect.
    _srect get_intersect(const _srect& o) const;
};

// The names the scripts know the three records by.
using spoint = _spoint;
using ssize = _ssize;
using srect = _srect;

// v saturated to the int range. Positions and sizes are int and may come from a script at either end of
// the range, so sums of them are taken in 64 bits and brought back with this.
inline int clamp_int(long long v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

// One touch point of a batch.
struct stouch {
    int id = 0;  // the platform's touch id
    float x = 0;
    float y = 0;
    float pre_x = 0;  // previous location, same units
    float pre_y = 0;
    std::uint8_t flag = 0;  // 0 from the platform; drag tracking uses 1 for "take the next touch"
};

class touch_router;

// The touches of one batch, in the order the platform delivered them, with the router that dispatches
// them. The router stamps a batch with itself before it offers it to anyone, and answers through it
// whether a script-touch-only element keeps the batch from a widget's script (touch_router::bars): the
// widgets pass the batch down and never ask the manager. A batch no router dispatches (a widget called
// directly) bars nothing.
struct touch_list : clib::list<stouch> {
    using clib::list<stouch>::list;
    touch_router* router = nullptr;
};

// Widget kinds. 13 (check box) and 19 (placeholder) have no script constant.
enum sui_type : int {
    sui_type_start = 0,
    sui_type_image = 1,
    sui_type_label = 2,
    sui_type_line = 3,
    sui_type_progress = 4,
    sui_type_animation = 5,
    sui_type_component = 6,
    sui_type_list = 7,
    sui_type_listview = 8,
    sui_type_button = 9,
    sui_type_textbox = 10,
    sui_type_circle = 11,
    sui_type_rectangle = 12,
    sui_type_checkbox = 13,
    sui_type_trackbar = 14,
    sui_type_richbox = 15,
    sui_type_custom = 16,
    sui_type_flop = 17,
    sui_type_conveyor = 18,
    sui_type_placeholder = 19,
    sui_type_end = 20,
};

}  // namespace sui

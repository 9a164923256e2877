// engine::gl_view: the drawing surface as the engine sees it. The frame size is the surface in pixels;
// the design resolution (in points) is fitted into it by a policy, which gives the scale factors from
// points to pixels and the viewport (the rectangle of the frame, in pixels, that the design area
// covers). Touches arrive in frame pixels (origin top-left) and leave, through the director's touch
// dispatcher, in view coordinates: design points, origin top-left, y downwards.
//
// The platform fills three hooks: swap (present the frame), end (the director has ended: the host
// terminates the process) and the keyboard switch (open or close the soft keyboard). GL thread only.
#pragma once

#include <functional>

#include "core/memory_allocator.h"
#include "platform/engine/types.h"

namespace engine {

// A fixed underlying type: any int the caller passes is a value, and set_design_resolution_size refuses
// the ones outside these three.
enum resolution_policy : int {
    // Stretched to the frame: x and y scale independently.
    resolution_policy_exact_fit = 0,
    // Scaled by the larger factor: fills the frame, what exceeds it is cut off.
    resolution_policy_no_border = 1,
    // Scaled by the smaller factor: all of the design area is shown, with borders.
    resolution_policy_show_all = 2,
};

class gl_view {
public:
    static gl_view& shared_open_gl_view();

    // Also makes the design resolution the frame size (exact fit) until one is set.
    void set_frame_size(float width, float height);
    const size& get_frame_size() const { return frame_; }
    // Ignored for a size below 1 point or an unknown policy.
    void set_design_resolution_size(float width, float height, resolution_policy policy);
    const size& get_design_resolution_size() const { return design_; }
    resolution_policy get_resolution_policy() const { return policy_; }
    float get_scale_x() const { return scale_x_; }
    float get_scale_y() const { return scale_y_; }
    // In frame pixels, origin bottom-left (as GL's viewport).
    const rect& get_viewport_rect() const { return viewport_; }
    // The part of the design area the frame shows (smaller than the design size under no-border).
    size get_visible_size() const;
    point get_visible_origin() const;

    // Scissor box in design points (origin bottom-left).
    void set_scissor_in_points(float x, float y, float w, float h);
    bool is_scissor_enabled() const;
    rect get_scissor_rect() const;

    void set_swap_hook(std::function<void()> fn) { swap_hook_ = std::move(fn); }
    void swap_buffers();
    void set_end_hook(std::function<void()> fn) { end_hook_ = std::move(fn); }
    void end();
    // The soft keyboard: switched on while a text box has the input method; the hook (the activity's
    // keyboard) is called with each switch.
    void set_ime_keyboard_hook(std::function<void(bool open)> fn) { keyboard_hook_ = std::move(fn); }
    void set_ime_keyboard_state(bool open);
    bool is_ime_keyboard_open() const { return keyboard_open_; }

    // Touches in frame pixels; ids, xs and ys hold count entries. Each touch's previous location is the
    // one it had in the last batch (its own location in the batch that began it).
    void handle_touches_begin(int count, const int* ids, const float* xs, const float* ys);
    void handle_touches_move(int count, const int* ids, const float* xs, const float* ys);
    void handle_touches_end(int count, const int* ids, const float* xs, const float* ys);
    void handle_touches_cancel(int count, const int* ids, const float* xs, const float* ys);

private:
    void update_design_resolution();
    void handle_touches(int count, const int* ids, const float* xs, const float* ys, int phase);

    size frame_;
    size design_;
    bool design_set_ = false;
    resolution_policy policy_ = resolution_policy_exact_fit;
    float scale_x_ = 1;
    float scale_y_ = 1;
    rect viewport_;
    std::function<void()> swap_hook_;
    std::function<void()> end_hook_;
    std::function<void(bool)> keyboard_hook_;
    bool keyboard_open_ = false;
    clib::map<int, point> touch_locations_;
};

}  // namespace engine

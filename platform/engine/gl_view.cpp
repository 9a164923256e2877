/*
 * Fits the design area into the frame and converts between design points and frame pixels. A
 * change of frame or design size runs one recalculation, which sets the scales and viewport that
 * the visible area, scissor and touch code share. The four touch entry points differ just in phase
 * and meet in one function, which converts the batch, finds the previous locations and hands it to
 * the director's dispatcher.
 */
#include "platform/engine/gl_view.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "core/singleton.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_state.h"

namespace engine {

gl_view& gl_view::shared_open_gl_view() {
    return clib::singleton<gl_view>::get_instance();
}

void gl_view::set_frame_size(float width, float height) {
    frame_ = {width, height};
    if (!design_set_) design_ = frame_;
    update_design_resolution();
}

void gl_view::set_design_resolution_size(float width, float height, resolution_policy policy) {
    // Written as a negation so that NaN, for which both comparisons are false, is refused too.
    if (!(width >= 1 && height >= 1)) return;
    if (policy != resolution_policy_exact_fit && policy != resolution_policy_no_border &&
        policy != resolution_policy_show_all) {
        return;
    }
    design_ = {width, height};
    design_set_ = true;
    policy_ = policy;
    update_design_resolution();
}

void gl_view::update_design_resolution() {
    if (design_.width <= 0 || design_.height <= 0) return;
    scale_x_ = frame_.width / design_.width;
    scale_y_ = frame_.height / design_.height;
    if (policy_ == resolution_policy_no_border) {
        scale_x_ = scale_y_ = std::max(scale_x_, scale_y_);
    } else if (policy_ == resolution_policy_show_all) {
        scale_x_ = scale_y_ = std::min(scale_x_, scale_y_);
    }
    // Centres the scaled design area. A 1000 x 600 frame and a 400 x 300 design give factors 2.5
    // and 2: show-all takes 2, so the viewport is 800 x 600 at (100, 0); no-border takes 2.5, so
    // it is 1000 x 750 at (0, -75).
    float w = design_.width * scale_x_, h = design_.height * scale_y_;
    viewport_ = {{(frame_.width - w) / 2, (frame_.height - h) / 2}, {w, h}};
}

size gl_view::get_visible_size() const {
    if (policy_ != resolution_policy_no_border) return design_;
    return {frame_.width / scale_x_, frame_.height / scale_y_};
}

point gl_view::get_visible_origin() const {
    if (policy_ != resolution_policy_no_border) return {0, 0};
    size v = get_visible_size();
    // Half of what is cut off: with 400 x 240 of 400 x 300 points visible, the origin is (0, 30).
    return {(design_.width - v.width) / 2, (design_.height - v.height) / 2};
}

void gl_view::set_scissor_in_points(float x, float y, float w, float h) {
    gl_state::set_scissor_box({{x * scale_x_ + viewport_.origin.x, y * scale_y_ + viewport_.origin.y},
                               {w * scale_x_, h * scale_y_}});
}

bool gl_view::is_scissor_enabled() const {
    return gl_state::is_scissor_enabled();
}

rect gl_view::get_scissor_rect() const {
    rect box = gl_state::get_scissor_box();
    return {{(box.origin.x - viewport_.origin.x) / scale_x_, (box.origin.y - viewport_.origin.y) / scale_y_},
            {box.extent.width / scale_x_, box.extent.height / scale_y_}};
}

void gl_view::swap_buffers() {
    if (swap_hook_) swap_hook_();
}

void gl_view::end() {
    if (end_hook_) end_hook_();
}

void gl_view::set_ime_keyboard_state(bool open) {
    // Stored before the hook runs, so a hook that asks for the state sees the new one.
    keyboard_open_ = open;
    if (keyboard_hook_) keyboard_hook_(open);
}

void gl_view::handle_touches_begin(int count, const int* ids, const float* xs, const float* ys) {
    handle_touches(count, ids, xs, ys, touch_phase_began);
}

void gl_view::handle_touches_move(int count, const int* ids, const float* xs, const float* ys) {
    handle_touches(count, ids, xs, ys, touch_phase_moved);
}

void gl_view::handle_touches_end(int count, const int* ids, const float* xs, const float* ys) {
    handle_touches(count, ids, xs, ys, touch_phase_ended);
}

void gl_view::handle_touches_cancel(int count, const int* ids, const float* xs, const float* ys) {
    handle_touches(count, ids, xs, ys, touch_phase_cancelled);
}

void gl_view::handle_touches(int count, const int* ids, const float* xs, const float* ys, int phase) {
    if (count <= 0 || !ids || !xs || !ys) return;
    touch_set set;
    set.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // The viewport is centred, so its y offset is the same from the top as from the bottom and
        // also fits touches measured from the top.
        point here{(xs[i] - viewport_.origin.x) / scale_x_, (ys[i] - viewport_.origin.y) / scale_y_};
        auto it = touch_locations_.find(ids[i]);
        // An id may be reused, so a beginning touch ignores any stored location; an unknown id
        // also starts from its own location.
        point before = it == touch_locations_.end() || phase == touch_phase_began ? here : it->second;
        set.push_back({ids[i], here, before});
        if (phase == touch_phase_began || phase == touch_phase_moved) {
            touch_locations_[ids[i]] = here;
        } else {
            touch_locations_.erase(ids[i]);
        }
    }
    director::get_instance().get_touch_dispatcher().touches(&set, touch_phase(phase));
}

}  // namespace engine

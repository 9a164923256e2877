/*
 * Drives one frame at a time from main_loop(), which either carries out a pending end request or,
 * while animating, calls draw_scene(). A frame measures its time step, runs the scheduler, swaps
 * in a waiting scene, draws it and presents the view. The running and the waiting scene each hold
 * one reference owned here, and replacing, switching and purging hand over or drop exactly that
 * reference. The projection may be chosen before a view exists; it is applied once the view is
 * set.
 */
#include "platform/engine/director.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <utility>

#include "core/singleton.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/matrix.h"

namespace engine {

namespace {

double steady_seconds() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed, so frame times stay
    // meaningful.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

director& director::get_instance() {
    return clib::singleton<director>::get_instance();
}

void director::set_open_gl_view(gl_view* view) {
    view_ = view;
    if (view_) set_gl_default_values();
}

void director::run_with_scene(scene* s) {
    // Once a scene is running, further calls are ignored and take no reference.
    if (!s || running_) return;
    s->add_ref();
    running_ = s;
}

void director::replace_scene(scene* s) {
    if (!s) return;
    if (!running_) {
        run_with_scene(s);
        return;
    }
    // The new reference is taken before the old one is dropped: if s is already the waiting scene,
    // the reverse order could destroy it.
    s->add_ref();
    if (next_) next_->del_ref();
    next_ = s;
}

void director::set_next_scene() {
    if (!next_) return;
    if (running_) running_->del_ref();
    // The reference held by next_ moves to running_, so no add_ref() is needed here.
    running_ = std::exchange(next_, nullptr);
}

void director::set_animation_interval(double seconds) {
    if (seconds > 0) interval_ = seconds;
}

void director::set_projection(director_projection p) {
    projection_ = p;
    // A custom projection is only remembered; the viewport and the matrices are left to the
    // caller.
    if (!view_ || p != director_projection_2d) return;
    const rect& vp = view_->get_viewport_rect();
    glViewport(GLint(vp.origin.x), GLint(vp.origin.y), GLsizei(vp.extent.width), GLsizei(vp.extent.height));
    size win = get_win_size();
    matrix_stack::set_mode(matrix_mode_projection);
    matrix_stack::load(mat4::ortho(0, win.width, 0, win.height, -1024, 1024));
    // The mode goes back to model-view because later matrix calls act on the selected stack.
    matrix_stack::set_mode(matrix_mode_modelview);
    matrix_stack::load_identity();
}

void director::set_gl_default_values() {
    gl_state::blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    set_projection(projection_);
}

void director::start_animation() {
    animating_ = true;
    // The time spent stopped must not reach the scheduler as one huge step.
    next_delta_zero_ = true;
}

void director::end() {
    end_requested_.store(true, std::memory_order_release);
}

void director::main_loop() {
    // The exchange reads and clears the flag in one step, so one request purges once and a request
    // arriving later is kept for the next call.
    if (end_requested_.exchange(false, std::memory_order_acq_rel)) {
        purge_director();
        return;
    }
    if (animating_) draw_scene();
}

void director::purge_director() {
    animating_ = false;
    scheduler_.unschedule_all();
    touch_dispatcher_.remove_all_delegates();
    keypad_dispatcher_.remove_all_delegates();
    // The member is nulled before the release, so code run by a scene's destruction no longer
    // finds it through the director.
    if (next_) std::exchange(next_, nullptr)->del_ref();
    if (running_) std::exchange(running_, nullptr)->del_ref();
    if (view_) view_->end();
}

void director::draw_scene() {
    double now = time_source_ ? time_source_() : steady_seconds();
    // With a last time of 10.0 and a current time of 10.25 the step is 0.25 seconds. A clock that
    // went backwards gives 0 instead of a negative step.
    delta_ = next_delta_zero_ ? 0.0f : float(now - last_time_);
    if (delta_ < 0) delta_ = 0;
    next_delta_zero_ = false;
    last_time_ = now;

    // Updates run before the scene switch, so a replacement they request is drawn in this same
    // frame, while one requested during visit() waits for the next.
    scheduler_.update(delta_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_next_scene();
    gl_state::reset_draw_calls();
    if (running_) {
        matrix_stack::set_mode(matrix_mode_modelview);
        // The push and pop keep the scene's transforms from carrying over into the next frame.
        matrix_stack::push();
        running_->visit();
        matrix_stack::pop();
    }
    last_draws_ = gl_state::get_draw_calls();
    ++total_frames_;
    if (view_) view_->swap_buffers();
}

size director::get_win_size() const {
    return view_ ? view_->get_design_resolution_size() : size{};
}

size director::get_win_size_in_pixels() const {
    size s = get_win_size();
    // A 480 x 320 design size with a factor of 2 gives 960 x 640.
    return {s.width * content_scale_factor_, s.height * content_scale_factor_};
}

size director::get_visible_size() const {
    return view_ ? view_->get_visible_size() : size{};
}

point director::get_visible_origin() const {
    return view_ ? view_->get_visible_origin() : point{};
}

void director::set_content_scale_factor(float f) {
    if (f > 0) content_scale_factor_ = f;
}

void director::set_time_source(std::function<double()> fn) {
    time_source_ = std::move(fn);
    // The stored last time belongs to the previous clock, so a difference across the two would be
    // meaningless.
    next_delta_zero_ = true;
}

}  // namespace engine

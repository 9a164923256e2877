/*
 * Turns the moves of one followed touch into steps of the scroll position, and steps the fling or
 * bounce that follows. A drag runs from begin_drag() through check_move_process() and
 * move_process(false) to move_process(true). Both kinds of step test the position against the
 * limits, then have the widget lay out again.
 */
#include "sui/sscroll.h"

#include <cmath>

#include "core/time_ex.h"

namespace sui {

void sscroll::begin_drag(const touch_list& touches) {
    // Clearing zeroes the time of the last move, so the new time is taken after it.
    clear_drag_state();
    if (!touches.empty()) drag_touch_ = touches.front();
    last_move_tick_ = (long long)clib::time_ex::get_tick();
}

void sscroll::clear_drag_state() {
    sdrag::clear_drag_state();
    drag_delta_ = 0;
    move_interval_ = 0;
    last_move_tick_ = 0;
}

bool sscroll::check_move_process(touch_list& touches) {
    if (!rule_.keep_travel) drag_delta_ = 0;
    const stouch* t = find_followed(touches);
    if (!t) return false;
    drag_delta_ = drag_travel(*t, drag_touch_);
    // With a threshold of 10, a travel of exactly 10 does not start the drag; 11 does, and that
    // first step carries all 11. Later travels count from the previous move.
    if (!dragging_) {
        // Below the threshold the followed place stays where the drag began.
        if (!(std::fabs(drag_delta_) > drag_start_travel())) return false;
        dragging_ = true;
    }
    drag_touch_ = *t;
    long long now = (long long)clib::time_ex::get_tick();
    if (!rule_.interval_needs_begin || last_move_tick_ != 0) move_interval_ = int(now - last_move_tick_);
    last_move_tick_ = now;
    return true;
}

void sscroll::move_process(bool end) {
    if (!dragging_) return;
    if (moving_) {
        moving_ = false;
        if (rule_.runs_move_end) move_end(this);
    }
    returning_ = false;
    layout_dirty_ = true;
    // A release takes no step of its own: the last move already placed the content.
    if (!end) {
        int target = clamp_int((long long)real_distance_ + (long long)drag_delta_);
        last_step_allowed_ = check_real_distance(target);
        if (last_step_allowed_) real_distance_ = target;
    }
    child_layout();
    if (!end) return;
    // Runs after the layout, for a current content length, and before the clearing, which zeroes
    // the travel it needs.
    release_drag(drag_delta_, last_step_allowed_, box_len(), content_len());
    clear_drag_state();
}

// A refused position is skipped while the clock runs on. At the end check_move() may start a
// bounce, so the move-end script waits until no motion follows.
void sscroll::_move_process() {
    unsigned t = 0;
    int candidate = position_at(clib::time_ex::get_tick(), t);
    if (check_real_distance(candidate)) {
        real_distance_ = candidate;
        layout_dirty_ = true;
    }
    child_layout();
    if (t < duration_ && !move_check_bounder()) return;
    moving_ = false;
    returning_ = false;
    check_move();
    if (!moving_ && rule_.runs_move_end) move_end(this);
}

bool sscroll::check_real_distance(int p) {
    return distance_allowed(p, box_len(), content_len());
}

void sscroll::check_move() {
    start_bounce(box_len(), content_len());
}

bool sscroll::move_check_bounder() {
    return at_elastic_limit(show_pos(), box_len(), content_len());
}

}  // namespace sui

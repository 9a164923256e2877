// sui::smove_effect: a one-dimensional motion of an integer position (real_distance) from a start value
// under one of several motion laws (distance s, speed v, acceleration a, time t), with a clamp that the
// owner supplies (calc_can_move_end) and a script called when the motion ends. It also carries the
// scroll and boundary settings of its owners (the lists and the rich box), so that one object holds the
// whole scrolling state.
//
// The effect does not run by itself: the owner reads position_at(now) once per drawn frame, filters the
// candidate, and ends the motion (stop_move, then move_end). Positions are pixels, times milliseconds,
// speeds pixels per millisecond, accelerations pixels per millisecond squared; the law arithmetic is in
// double. A law whose derived duration is not a positive finite number of milliseconds starts nothing
// (when it fails on its arguments, a running motion stays as it was) or stops (when the clamp cuts it).
//
// Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"

namespace sui {

class sbase;

class smove_effect {
public:
    smove_effect() = default;
    virtual ~smove_effect() = default;

    // The owner's clamp: out = where a motion towards target may end (out = target when nothing cuts).
    virtual void calc_can_move_end(int target, int& out) = 0;

    // Constant speed from from to to in ms milliseconds, or at speed v when ms is 0.
    void move_effect(int from, int to, unsigned ms, float v);
    // Distance, start speed and time.
    void move_svt(int from, int to, float v, unsigned t);
    // Acceleration and time (the target only decides through the clamp whether it starts).
    void move_sat(int from, int to, float a, unsigned t);
    // Distance, start speed and acceleration; the time is the first positive root.
    void move_sva(int from, int to, float v, float a);
    // From the current position: start speed, acceleration and time.
    void move_vat(float v, float a, unsigned t);
    // From the current position: speed changing linearly from vs to ve in t.
    void move_vvt(float vs, float ve, unsigned t);
    // As move_vvt with t = (ve - vs) / a.
    void move_vva(float vs, float ve, float a);
    // No script is called.
    void stop_move() { moving_ = false; }
    // Raises the move-effect-end script event for the widget when it and the script name are given.
    void move_end(sbase* widget);
    // Null clears the name.
    void set_move_end_script(const char* name) { move_end_script_.assign(name ? name : ""); }
    const char* get_move_end_script() const { return move_end_script_.c_str(); }

    // The position of the running motion at the clock value now: tau = min(now - start, duration),
    // start + trunc(v tau) or start + trunc(v tau + a tau^2 / 2). tau is stored in elapsed_out.
    int position_at(unsigned long long now, unsigned& elapsed_out) const;

    bool is_move() const { return moving_; }
    int get_start_pos() const { return start_pos_; }
    int get_target_pos() const { return target_pos_; }
    double get_speed() const { return speed_; }
    double get_accel() const { return accel_; }
    bool is_constant_speed() const { return constant_speed_; }
    unsigned long long get_start_tick() const { return start_tick_; }
    unsigned get_duration() const { return duration_; }

    int get_real_distance() const { return real_distance_; }
    void set_real_distance(int d) { real_distance_ = d; }
    int get_all_element_w() const { return content_w_; }
    int get_all_element_h() const { return content_h_; }
    void set_need_boundary(bool on) { need_boundary_ = on; }
    bool need_boundary_detection() const { return need_boundary_; }
    int get_action_boundary() const { return action_boundary_; }
    unsigned get_move_return_time() const { return move_return_time_; }
    void set_move_action_length(unsigned len) { move_action_length_ = len; }

protected:
    // The scrolling rules the owners share, for a box of box_len pixels holding content_len pixels of
    // content along the scroll axis, at the position real_distance.
    // The displayed offset: the position, with a pull past an end eased towards elastic_max
    // (float_first: the first term of the easing in floating point).
    int elastic_offset(int box_len, int content_len, bool float_first) const;
    // May the position become p.
    bool distance_allowed(int p, int box_len, int content_len) const;
    // A bounce back is due: from the position to the nearest valid place.
    bool bounce_due(int& from, int& to, int box_len, int content_len) const;
    // Starts the bounce back of move_return_time ms when one is due.
    void start_bounce(int box_len, int content_len);
    // The finger lifted after a drag whose last move went delta pixels in move_interval ms: a fling
    // slowing to rest over the inertia time (the speed divided by the inertia factor unless that is 0)
    // when that move was allowed and no bounce back is due; else, or when the fling did not start, the
    // bounce back when one is due. A zero speed does neither.
    void release_drag(float delta, bool last_step_allowed, int box_len, int content_len);
    // May a running motion stop early at the elastic limit (shown: the displayed offset).
    bool at_elastic_limit(int shown, int box_len, int content_len) const;

    int show_x_ = 0;
    int show_y_ = 0;
    bool moving_ = false;
    int start_pos_ = 0;
    int target_pos_ = 0;
    double speed_ = 0;
    bool constant_speed_ = false;
    double accel_ = 0;
    unsigned long long start_tick_ = 0;
    unsigned duration_ = 0;
    int content_w_ = 0;
    int content_h_ = 0;
    int move_interval_ = 0;
    long long last_move_tick_ = 0;
    bool need_boundary_ = true;
    int elastic_max_ = 50;
    int action_boundary_ = 100;
    bool returning_ = false;
    unsigned move_action_length_ = 5;
    unsigned move_return_time_ = 300;
    unsigned inertia_time_ = 800;
    float inertia_factor_ = 3.0f;
    int real_distance_ = 0;
    clib::string move_end_script_;

private:
    // Starts a motion from start with the law's values (duration already checked).
    void begin(int start, int target, double speed, double accel, bool constant, unsigned duration);
    // The clamp's verdict on target seen from start: false when it cuts at the start, else out is where
    // the way ends.
    bool clamp(int start, int target, int& out);
    // move_vvt and move_vva once the acceleration and the whole-millisecond time are known.
    void vv_motion(float vs, float ve, double accel, unsigned t);
};

}  // namespace sui

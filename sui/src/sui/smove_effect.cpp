/*
 * Each motion law is reduced here to a start, an end, a speed, an acceleration and a duration,
 * which begin stores together with the clock value. Before that, the law's end goes through the
 * owner's clamp, and a cut way gets its own duration or acceleration. position_at then evaluates
 * the stored values for a given clock value and changes nothing. The scrolling rules below work on
 * the same position: they ease the shown offset past an end, and at release choose a fling or a
 * bounce back, both started through move_vvt.
 */
#include "sui/smove_effect.h"

#include <climits>
#include <cmath>

#include "core/time_ex.h"
#include "sui/sui_script.h"
#include "sui/sui_types.h"

namespace sui {

namespace {

// A law's time as whole milliseconds: false unless it is finite and at least one millisecond.
bool to_duration(double ms, unsigned& out) {
    // The upper bound matters as much as the lower: converting a double outside unsigned's range
    // is undefined. 16.7 becomes 16, and 0.9 is refused.
    if (!std::isfinite(ms) || ms < 1 || ms > double(UINT_MAX)) return false;
    out = unsigned(ms);
    return true;
}

// start + trunc(s), kept within the range of the position.
int offset_position(int start, double s) {
    // The distance is truncated before it is added, so both directions round towards the start:
    // from 10, a distance of -2.7 gives 8, where truncating the sum would give 7.
    double p = std::trunc(double(start) + std::trunc(s));
    // Written as a negation so that NaN, which fails every comparison, also ends here and never
    // reaches the cast.
    if (!(p >= double(INT_MIN))) return INT_MIN;
    if (p > double(INT_MAX)) return INT_MAX;
    return int(p);
}

}  // namespace

void smove_effect::begin(int start, int target, double speed, double accel, bool constant,
                         unsigned duration) {
    start_pos_ = real_distance_ = start;
    target_pos_ = target;
    speed_ = speed;
    accel_ = accel;
    constant_speed_ = constant;
    duration_ = duration;
    start_tick_ = clib::time_ex::get_tick();
    moving_ = true;
}

bool smove_effect::clamp(int start, int target, int& out) {
    out = target;
    calc_can_move_end(target, out);
    // Also false when the target equals the start and nothing cuts, so callers treat a motion of
    // no distance like a blocked one.
    return out != start;
}

void smove_effect::move_effect(int from, int to, unsigned ms, float v) {
    if (from == to) return;
    double speed;
    unsigned duration;
    if (ms > 0) {
        speed = (double(to) - from) / ms;
        duration = ms;
    } else {
        // A speed pointing away from the target gives a negative time and is refused: 0 to 100 at
        // -2 would need -50 ms. Nothing has been written yet, so a running motion goes on.
        if (v == 0 || !to_duration((double(to) - from) / v, duration)) return;
        speed = v;
    }
    // The motion starts at from: the clamp sees that position.
    real_distance_ = from;
    int out;
    if (!clamp(from, to, out)) {
        stop_move();
        return;
    }
    // A cut keeps the speed and shortens the time: 0 to 100 in 200 ms is 0.5 pixels per ms, so a
    // cut at 40 leaves 80 ms.
    if (out != to && !to_duration((double(out) - from) / speed, duration)) {
        stop_move();
        return;
    }
    begin(from, out, speed, 0, true, duration);
}

void smove_effect::move_svt(int from, int to, float v, unsigned t) {
    if (t == 0) return;
    int out;
    if (!clamp(from, to, out)) {
        target_pos_ = out;
        return;
    }
    double tt = double(t);
    // Solves d = v t + a t^2 / 2 for a, with the clamped end, so the motion takes the full t even
    // when cut. For d = 100, v = 2, t = 100 this gives a = -0.02: 200 - 100 = 100.
    begin(from, out, v, 2 * (double(out) - from - double(v) * tt) / (tt * tt), false, t);
}

void smove_effect::move_sat(int from, int to, float a, unsigned t) {
    if (t == 0) return;
    int out;
    if (!clamp(from, to, out)) return;
    // The start speed is chosen so that the speed reaches 0 at t. The distance is then -a t^2 / 2
    // whatever the target: a = -0.02 over 100 ms starts at 2 and covers 100 pixels.
    begin(from, out, -(double(t) * a), a, false, t);
}

void smove_effect::move_sva(int from, int to, float v, float a) {
    if (a == 0) return;
    int out;
    if (!clamp(from, to, out)) return;
    double d = 4.0 * v * v + 8.0 * a * (double(out) - from);
    // A negative value means the motion turns back before it reaches the end, so there is no
    // arrival time.
    if (!(d >= 0)) return;
    // The time of the first arrival: the smaller positive root. (With a > 0 the "+" root is the larger
    // one, so taking it first would send a motion that slows down towards a lower target past it, to
    // turn and come back; the same motion upwards, a < 0, would stop at the first arrival.)
    double root = std::sqrt(d);
    double t1 = (-2.0 * v + root) / (2.0 * a);
    double t2 = (-2.0 * v - root) / (2.0 * a);
    // With v = -10, a = 0.5 and a way of -64 the root is 12, t1 = 32 and t2 = 8; the motion passes
    // -64 first at 8 ms, so t2 is taken.
    double t = t1 > 0 && (t1 <= t2 || !(t2 > 0)) ? t1 : t2;
    unsigned duration;
    if (!(t > 0) || !to_duration(t, duration)) return;
    begin(from, out, v, a, false, duration);
}

void smove_effect::move_vat(float v, float a, unsigned t) {
    if (t == 0 || a == 0) return;
    int start = real_distance_;
    double tt = double(t);
    int target = offset_position(start, double(v) * tt + double(a) * tt * tt / 2);
    int out;
    if (!clamp(start, target, out)) {
        stop_move();
        return;
    }
    unsigned duration = t;
    if (out != target) {
        // The smallest positive time within t at which v tau + a tau^2 / 2 reaches the cut.
        double d = double(out) - start;
        double disc = double(v) * v + 2.0 * a * d;
        double best = -1;
        if (disc >= 0) {
            double root = std::sqrt(disc);
            for (double tau : {(-double(v) + root) / a, (-double(v) - root) / a})
                if (tau > 0 && tau <= tt && (best < 0 || tau < best)) best = tau;
        }
        // No arrival within t leaves no time at which to end at the cut, so the motion stops
        // instead of running past it.
        if (best < 0 || !to_duration(best, duration)) {
            stop_move();
            return;
        }
    }
    begin(start, out, v, a, false, duration);
}

void smove_effect::move_vvt(float vs, float ve, unsigned t) {
    if (t == 0 || vs == ve) return;
    vv_motion(vs, ve, (double(ve) - vs) / t, t);
}

void smove_effect::move_vva(float vs, float ve, float a) {
    if (a == 0 || vs == ve) return;
    unsigned t;
    if (!to_duration((double(ve) - vs) / a, t)) return;
    vv_motion(vs, ve, a, t);
}

void smove_effect::vv_motion(float vs, float ve, double accel, unsigned t) {
    int start = real_distance_;
    double tt = double(t);
    // The whole way of the speed change, before any cut: from 1 to 0 over 800 ms it is 800 - 400 =
    // 400 pixels.
    int target = offset_position(start, double(vs) * tt + accel * tt * tt / 2);
    int out;
    if (!clamp(start, target, out)) {
        stop_move();
        return;
    }
    unsigned duration = t;
    double sum = double(vs) + ve;
    if (out != target && sum != 0 && !to_duration(2 * (double(out) - start) / sum, duration)) {
        stop_move();
        return;
    }
    begin(start, out, vs, accel, false, duration);
}

void smove_effect::move_end(sbase* widget) {
    if (widget && !move_end_script_.empty()) script_move_effect_end(widget, move_end_script_.c_str());
}

int smove_effect::position_at(unsigned long long now, unsigned& elapsed_out) const {
    // A clock value before the start counts as no time passed; the unsigned difference would
    // otherwise wrap to a huge one.
    unsigned long long since = now > start_tick_ ? now - start_tick_ : 0;
    unsigned tau = since < duration_ ? unsigned(since) : duration_;
    elapsed_out = tau;
    double t = double(tau);
    // The end comes from the law, not from target_pos_: 0 to 10 at 3 pixels per ms lasts 3 whole
    // ms and ends at 9.
    double s = constant_speed_ ? speed_ * t : speed_ * t + accel_ * t * t / 2;
    return offset_position(start_pos_, s);
}

// ---- scrolling rules

namespace {

// The eased pull of u pixels past an end: 2 u f / d - (u u f) div (d d), truncated. The quadratic term
// is in 64 bits (d d wraps in 32 bits from d = 65536).
long long eased(long long u, long long f, long long d, bool float_first) {
    if (d == 0) return f;
    long long quadratic = u * u * f / (d * d);
    if (float_first)
        return (long long)std::trunc(2.0 * double(u) * double(f) / double(d) - double(quadratic));
    // With f = 50 and d = 100, a pull of 50 shows 50 - 12 = 38. At u = d the result is 2f - f = f,
    // so it joins the flat limit without a jump.
    return 2 * u * f / d - quadratic;
}

}  // namespace

int smove_effect::elastic_offset(int box_len, int content_len, bool float_first) const {
    long long p = real_distance_, f = elastic_max_, d = action_boundary_;
    if (!need_boundary_ || p == 0) return int(p);
    if (p > 0) return p > d ? int(f) : clamp_int(eased(p, f, d, float_first));
    long long S = box_len, C = content_len, e = S - (p + C);
    if (e <= 0) return int(p);
    // The far end lies at S - C. A box of 300 with content of 500 at -250 is pulled 50 past -200,
    // and with f = 50, d = 100 is shown at -238.
    if (e < d) return clamp_int((S - C) - eased(e, f, d, float_first));
    return clamp_int(S - C - f);
}

bool smove_effect::distance_allowed(int p, int box_len, int content_len) const {
    if (!need_boundary_) return true;
    // Beyond the boundary only the way back is open: with a boundary of 100 and a position of 120,
    // 130 is refused and 110 allowed.
    if (p > 0) return !(p > action_boundary_ && p >= real_distance_);
    long long gap = (long long)box_len - p - content_len;
    return !(gap >= action_boundary_ && p < real_distance_);
}

bool smove_effect::bounce_due(int& from, int& to, int box_len, int content_len) const {
    long long C = content_len, S = box_len, p = real_distance_;
    from = int(p);
    to = 0;
    // Content that fits the box has a single resting place, 0; longer content may rest anywhere
    // from S - C to 0.
    if (C <= S) return p != 0;
    if (p > 0) return true;
    if (p + C < S) {
        to = clamp_int(S - C);
        return true;
    }
    return false;
}

void smove_effect::start_bounce(int box_len, int content_len) {
    int from = 0, to = 0;
    if (real_distance_ == 0 || move_return_time_ == 0 || !need_boundary_ ||
        !bounce_due(from, to, box_len, content_len))
        return;
    double t = double(move_return_time_);
    double a = 2.0 * (double(to) - from) / (t * t);
    // The start speed is 2 d / t, which slows to 0 exactly at the resting place: from 60 to 0 in
    // 300 ms it is -0.4 pixels per ms.
    move_vvt(float(a * t), 0, move_return_time_);
    returning_ = true;
}

void smove_effect::release_drag(float delta, bool last_step_allowed, int box_len, int content_len) {
    int from = 0, to = 0;
    if (move_interval_ != 0 && delta != 0 && last_step_allowed &&
        !bounce_due(from, to, box_len, content_len)) {
        float interval = float(move_interval_);
        // A last move of 12 pixels in 10 ms with a factor of 3 gives 0.4 pixels per ms, which over
        // 800 ms carries the content 160 pixels.
        float speed = inertia_factor_ != 0 ? delta / (inertia_factor_ * interval) : delta / interval;
        if (speed == 0) return;
        move_vvt(speed, 0, inertia_time_);
        if (moving_) return;
    }
    start_bounce(box_len, content_len);
}

bool smove_effect::at_elastic_limit(int shown, int box_len, int content_len) const {
    // A bounce back may begin beyond the limit, so it must not be stopped by it.
    if (!need_boundary_ || returning_) return false;
    if (shown > 0) return shown >= elastic_max_ && real_distance_ >= elastic_max_;
    if (shown < 0 && real_distance_ < shown) return (long long)box_len - shown - content_len >= elastic_max_;
    return false;
}

}  // namespace sui

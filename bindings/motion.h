// The scroll motion calls the list and the rich box share: each widget carries the motion part
// (sui::smove_effect) beside its component base, so its methods are bound through these forwarding
// functions taking the widget itself.
//
// Threading: the thread that owns the Lua state.
#pragma once

namespace swrap::motion {

template <class W>
void move_effect_speed(W* w, int from, int to, unsigned ms, float v) {
    w->move_effect(from, to, ms, v);
}
// The form without a speed: speed 0.
template <class W>
void move_effect(W* w, int from, int to, unsigned ms) {
    w->move_effect(from, to, ms, 0.0f);
}
template <class W>
void move_svt(W* w, int from, int to, float v, unsigned t) {
    w->move_svt(from, to, v, t);
}
template <class W>
void move_sat(W* w, int from, int to, float a, unsigned t) {
    w->move_sat(from, to, a, t);
}
template <class W>
void move_sva(W* w, int from, int to, float v, float a) {
    w->move_sva(from, to, v, a);
}
template <class W>
void move_vat(W* w, float v, float a, unsigned t) {
    w->move_vat(v, a, t);
}
template <class W>
void move_vvt(W* w, float vs, float ve, unsigned t) {
    w->move_vvt(vs, ve, t);
}
template <class W>
void move_vva(W* w, float vs, float ve, float a) {
    w->move_vva(vs, ve, a);
}
template <class W>
void stop_move(W* w) {
    w->stop_move();
}
template <class W>
bool is_move(W* w) {
    return w->is_move();
}
template <class W>
int get_real_distance(W* w) {
    return w->get_real_distance();
}
template <class W>
void set_real_distance(W* w, int d) {
    w->set_real_distance(d);
}
template <class W>
void set_need_boundary(W* w, bool on) {
    w->set_need_boundary(on);
}
// nil clears the name.
template <class W>
void set_move_end_script(W* w, const char* name) {
    w->set_move_end_script(name);
}
template <class W>
void set_move_action_length(W* w, unsigned len) {
    w->set_move_action_length(len);
}
template <class W>
unsigned get_move_return_time(W* w) {
    return w->get_move_return_time();
}

}  // namespace swrap::motion

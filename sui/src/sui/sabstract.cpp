/*
 * Implements the state and effect calls shared by visible UI objects. The effect methods are thin
 * forwards to the queue made in the constructor; the creating ones return the queue's id, or 0
 * when there is no queue.
 */
#include "sui/sabstract.h"

namespace sui {

sabstract::sabstract() : effects_(new seffect_manager(this)) {}

sabstract::~sabstract() {
    if (!effects_) return;
    // The queue is reference counted and could outlive this object, so it is cut off from its
    // target before the reference is dropped.
    effects_->detach_target();
    effects_->del_ref();
}

void sabstract::set_position(int x, int y) {
    x_ = x;
    y_ = y;
}

float sabstract::combine_alpha(float a) const {
    // Alpha 128 with a of 0.5 gives about 0.25. A stored alpha below zero is legal and ends up as
    // 0 here.
    float r = float(own_alpha_) / 255.0f * a;
    return r < 0 ? 0 : (r > 1 ? 1 : r);
}

void sabstract::start_effect() {
    if (effects_) effects_->start_effect();
}

void sabstract::stop_effect() {
    if (effects_) effects_->stop_effect();
}

void sabstract::clear_effect() {
    if (effects_) effects_->clear_effect();
}

long sabstract::move_to(long parent, int x, int y, int ms) {
    return effects_ ? effects_->move_to(parent, x, y, ms) : 0;
}

long sabstract::show(long parent, int x, int y, int ms) {
    return effects_ ? effects_->show(parent, x, y, ms) : 0;
}

long sabstract::show(long parent, int ms) {
    return effects_ ? effects_->show(parent, ms) : 0;
}

long sabstract::hide(long parent, int ms) {
    return effects_ ? effects_->hide(parent, ms) : 0;
}

long sabstract::alpha(long parent, int from, int to, int ms) {
    return effects_ ? effects_->alpha(parent, from, to, ms) : 0;
}

long sabstract::pause(long parent, int ms) {
    return effects_ ? effects_->pause(parent, ms) : 0;
}

long sabstract::scale(long parent, float from_x, float from_y, float to_x, float to_y, int ms) {
    return effects_ ? effects_->scale(parent, from_x, from_y, to_x, to_y, ms) : 0;
}

long sabstract::execute(long parent, const char* script, int ms) {
    return effects_ ? effects_->execute(parent, script, ms) : 0;
}

}  // namespace sui

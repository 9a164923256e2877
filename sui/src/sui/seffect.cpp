/*
 * Runs timed effects such as moves, fades, delays and scripts on one target, chained so that a
 * child starts after its parent finishes. The factory methods pass a new effect to adopt, which
 * owns it and either starts it or leaves it waiting in its parent's children_. While running,
 * update steps the running list; starts and deletions arising in that walk are queued in
 * operations_ and carried out at the next update. Effects cleared during the walk move to doomed_
 * and are deleted when it ends, so an effect is not freed inside its own step.
 */
#include "sui/seffect.h"

#include <algorithm>

#include "sui/sabstract.h"
#include "sui/smanager.h"
#include "sui/sui_script.h"

namespace sui {

namespace {

// from + trunc((to - from) t) for t in [0, 1), the difference taken in 64 bits: from and to may lie
// anywhere in the int range. The step is a float product, as for any ordinary pair, and the result stays
// between from and to.
int step_between(int from, int to, float t) {
    // With from 255, to 0 and t 0.5 the step is trunc(-127.5) = -127, giving 128.
    long long step = (long long)(float((long long)to - from) * t);
    long long v = (long long)from + step;
    long long lo = std::min(from, to), hi = std::max(from, to);
    return int(std::clamp(v, lo, hi));
}

}  // namespace

// A negative duration becomes 0, which progress() reports as finished on the first step. The
// effect's reference keeps the target alive until the effect is deleted.
seffect_base::seffect_base(sabstract* target, int duration_ms)
    : target_(target), duration_(duration_ms > 0 ? duration_ms : 0) {
    if (target_) target_->add_ref();
}

seffect_base::~seffect_base() {
    set_parent(nullptr);
    // Children are orphaned, not deleted: the manager owns them, and they must not point back
    // here.
    for (seffect_base* child : children_) child->parent_ = nullptr;
    if (target_) target_->del_ref();
}

void seffect_base::set_parent(seffect_base* p) {
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = p;
    if (p && std::find(p->children_.begin(), p->children_.end(), this) == p->children_.end())
        p->children_.push_back(this);
}

// The clock starts at the first call, not at construction, so time spent waiting for a parent does
// not count.
unsigned seffect_base::elapsed() {
    unsigned now = smanager::get_cur_time();
    if (!started_) {
        started_ = true;
        start_time_ = now;
    }
    return now - start_time_;
}

float seffect_base::progress() {
    unsigned ms = elapsed();
    if (duration_ == 0) return 1;
    float t = float(ms) / float(duration_);
    return t > 1 ? 1 : t;
}

bool seffect_alpha::process() {
    float t = progress();
    target_->set_alpha(t >= 1 ? to_ : step_between(from_, to_, t));
    return t >= 1;
}

bool seffect_move::process() {
    // Must be read before progress(), which starts the clock. The start place is taken on the
    // first step, so a move chained after another begins where that one ended.
    bool first = !is_started();
    float t = progress();
    if (first) {
        start_x_ = target_->get_x();
        start_y_ = target_->get_y();
    }
    if (t >= 1) {
        target_->set_position(goal_x_, goal_y_);
        return true;
    }
    target_->set_position(step_between(start_x_, goal_x_, t), step_between(start_y_, goal_y_, t));
    return false;
}

bool seffect_scale::process() {
    float t = progress();
    if (t >= 1) {
        target_->set_scale(to_x_, to_y_);
        return true;
    }
    target_->set_scale(from_x_ + (to_x_ - from_x_) * t, from_y_ + (to_y_ - from_y_) * t);
    return false;
}

bool seffect_show::process() {
    if (elapsed() < unsigned(get_duration())) return false;
    if (with_position_) target_->set_position(x_, y_);
    target_->show();
    return true;
}

bool seffect_hide::process() {
    if (elapsed() < unsigned(get_duration())) return false;
    target_->hide();
    return true;
}

bool seffect_pause::process() {
    return elapsed() >= unsigned(get_duration());
}

bool seffect_execute::process() {
    if (elapsed() < unsigned(get_duration())) return false;
    // The script may clear the queue that owns this effect; clear_effect then postpones the
    // deletion, so the effect outlives the call.
    if (!script_.empty()) script_execute(target_, script_.c_str());
    return true;
}

seffect_manager::seffect_manager(sabstract* target) : target_(target) {}

seffect_manager::~seffect_manager() {
    destroy_all(doomed_);
    destroy_all(owned_);
}

long seffect_manager::adopt(seffect_base* e, long parent) {
    if (!e) return 0;
    owned_.push_back(e);
    // An unknown or finished parent gives null, and the effect then starts on its own instead of
    // waiting for an end that has passed.
    if (seffect_base* p = get_child(parent)) e->set_parent(p);
    add_child(e);
    return long(e->get_pid());
}

long seffect_manager::move_to(long parent, int x, int y, int ms) {
    return adopt(new seffect_move(target_, x, y, ms), parent);
}

long seffect_manager::show(long parent, int x, int y, int ms) {
    return adopt(new seffect_show(target_, x, y, ms), parent);
}

long seffect_manager::show(long parent, int ms) {
    return adopt(new seffect_show(target_, ms), parent);
}

long seffect_manager::hide(long parent, int ms) {
    return adopt(new seffect_hide(target_, ms), parent);
}

long seffect_manager::alpha(long parent, int from, int to, int ms) {
    return adopt(new seffect_alpha(target_, from, to, ms), parent);
}

long seffect_manager::pause(long parent, int ms) {
    return adopt(new seffect_pause(target_, ms), parent);
}

long seffect_manager::scale(long parent, float from_x, float from_y, float to_x, float to_y, int ms) {
    return adopt(new seffect_scale(target_, from_x, from_y, to_x, to_y, ms), parent);
}

long seffect_manager::execute(long parent, const char* script, int ms) {
    return adopt(new seffect_execute(target_, script, ms), parent);
}

seffect_base* seffect_manager::get_child(long id) const {
    for (seffect_base* e : owned_)
        if (long(e->get_pid()) == id && !e->finished_) return e;
    return nullptr;
}

void seffect_manager::add_child(seffect_base* e) {
    // An effect with a parent stays out of the running list; update queues its start when the
    // parent finishes.
    if (!e || e->parent_) return;
    register_update();
    // The running list is being walked: the new effect joins it when the walk is over.
    if (processing_)
        operations_.push_back({e, oper_start});
    else
        running_list_.push_back(e);
}

void seffect_manager::register_update() {
    if (registered_) return;
    registered_ = true;
    smanager::get_instance().add_update(this);
}

void seffect_manager::unregister_update() {
    if (!registered_) return;
    registered_ = false;
    smanager::get_instance().remove_update(this);
}

void seffect_manager::start_effect() {
    running_ = true;
    if (!running_list_.empty()) register_update();
}

void seffect_manager::stop_effect() {
    // Clocks already started keep counting while stopped, so an effect may jump ahead after
    // start_effect.
    running_ = false;
    unregister_update();
}

void seffect_manager::clear_effect() {
    unregister_update();
    if (processing_) {
        // The effect whose step called us is still running: everything owned now goes once its step
        // returns; effects made after this call stay.
        clear_pending_ = true;
        doomed_.insert(doomed_.end(), owned_.begin(), owned_.end());
        owned_.clear();
        // The queued entries point at effects now in doomed_, so they must not be applied.
        operations_.clear();
        return;
    }
    apply_operations();
    running_list_.clear();
    operations_.clear();
    destroy_all(owned_);
}

void seffect_manager::destroy(seffect_base* e) {
    running_list_.erase(std::remove(running_list_.begin(), running_list_.end(), e), running_list_.end());
    owned_.erase(std::remove(owned_.begin(), owned_.end(), e), owned_.end());
    delete e;
}

void seffect_manager::destroy_all(clib::vector<seffect_base*>& effects) {
    // Deleting an effect releases its reference on the owner; take the list first so that nothing
    // seen here is walked twice.
    clib::vector<seffect_base*> gone;
    gone.swap(effects);
    // Links are cut across the list first: the destructor edits fields of its parent and children,
    // which may already be deleted.
    for (seffect_base* e : gone) e->parent_ = nullptr, e->children_.clear();
    for (seffect_base* e : gone) delete e;
}

void seffect_manager::apply_operations() {
    for (size_t i = 0; i < operations_.size(); ++i) {
        // Copied and indexed, so an entry added during destroy cannot invalidate what is being
        // read.
        oper op = operations_[i];
        if (op.kind == oper_start)
            running_list_.push_back(op.effect);
        else
            destroy(op.effect);
    }
    operations_.clear();
}

bool seffect_manager::update(unsigned int) {
    // A script run by an effect may drop the last outside reference on the owner and so on this queue:
    // the update list's reference, kept across its walk, holds the queue until this returns.
    apply_operations();
    if (!running_ || !target_) return true;
    if (running_list_.empty()) {
        unregister_update();
        return true;
    }
    processing_ = true;
    for (size_t i = 0; i < running_list_.size(); ++i) {
        seffect_base* e = running_list_[i];
        bool finished = e->process();
        if (clear_pending_) break;
        if (!finished) continue;
        e->finished_ = true;
        // Example: a 200 ms move with a child hide of 50 ms ends in one update; the next update
        // first starts the hide, then deletes the move, and the hide's 50 ms count from there.
        for (seffect_base* child : e->children_) operations_.push_back({child, oper_start});
        operations_.push_back({e, oper_finish});
    }
    processing_ = false;
    if (clear_pending_) {
        clear_pending_ = false;
        // Effects made since the clear are in operations_, not here, so dropping the whole list
        // loses none of them.
        running_list_.clear();
        destroy_all(doomed_);
    }
    return true;
}

}  // namespace sui

/*
 * Keeps a component's children in frames, of which one at a time is current, and copies that one
 * into show_list_, the list that drawing, touch and drag work on. Frames and the show list hold
 * separate references to a child. A frame change goes through _frame, which empties the show list,
 * tells the script and refills the list through add_show. start_run registers a looping component
 * with the manager, and update then turns elapsed time into steps until stop_run takes it off.
 * Calls into children or scripts can change these lists, so much of the code works on snapshots
 * and holds extra references.
 */
#include "sui/scomponent.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/time_ex.h"
#include "sui/smanager.h"

namespace sui {

// --- sframe ---

void sframe::add_sbase(sbase* child) {
    if (!child) return;
    child->add_ref();
    children_.push_back(child);
}

void sframe::add_sbase(sbase* child, unsigned index) {
    if (!child) return;
    child->add_ref();
    // An index at or past the end appends; scomponent::add without an index relies on this by
    // passing unsigned(-1).
    if (index >= children_.size())
        children_.push_back(child);
    else
        children_.insert(children_.begin() + index, child);
}

void sframe::remove_sbase(sbase* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end()) return;
    // The pointer leaves the list before its reference is dropped, so the list does not hold a
    // child that del_ref destroys.
    children_.erase(it);
    child->del_ref();
}

bool sframe::remove_at(unsigned index) {
    if (index >= children_.size()) return false;
    sbase* child = children_[index];
    children_.erase(children_.begin() + index);
    child->del_ref();
    return true;
}

sbase* sframe::replace(sbase* new_child, sbase* old_child) {
    auto it = std::find(children_.begin(), children_.end(), old_child);
    if (!old_child || it == children_.end()) return nullptr;
    if (new_child) {
        // The new reference comes before the old one is released, so replacing a child by itself
        // cannot destroy it.
        new_child->add_ref();
        *it = new_child;
    } else {
        children_.erase(it);
    }
    old_child->del_ref();
    return nullptr;
}

sbase* sframe::find(const char* name) const {
    if (!name || !*name) return nullptr;
    for (sbase* c : children_)
        if (std::strcmp(c->get_name(), name) == 0) return c;
    return nullptr;
}

bool sframe::contains(const sbase* child) const {
    return std::find(children_.begin(), children_.end(), child) != children_.end();
}

void sframe::clear() {
    // The list is emptied first, so code reached from a child's destruction finds no half-released
    // entries here.
    clib::vector<sbase*> gone;
    gone.swap(children_);
    for (sbase* c : gone) c->del_ref();
}

// --- scomponent ---

scomponent::scomponent(sui_type type) : sbase(type) {}

scomponent::~scomponent() {
    clib::vector<sbase*> shown;
    shown.swap(show_list_);
    for (sbase* c : shown) {
        c->stop_run();
        c->del_ref();
    }
    clib::vector<sframe*> frames;
    frames.swap(frames_);
    for (sframe* f : frames) f->del_ref();
    touch_child_.reset();
}

clib::vector<clib::ref_ptr<sbase>> scomponent::snapshot() const {
    clib::vector<clib::ref_ptr<sbase>> out;
    out.reserve(show_list_.size());
    for (sbase* c : show_list_) out.emplace_back(c);
    return out;
}

// A child can sit in several frames, or more than once in one, so leaving a single list does not
// mean that it has left the component.
bool scomponent::holds(const sbase* child) const {
    if (std::find(show_list_.begin(), show_list_.end(), child) != show_list_.end()) return true;
    for (const sframe* f : frames_)
        if (f->contains(child)) return true;
    return false;
}

void scomponent::detach_if_gone(sbase* child) {
    if (child->get_parent() == this && !holds(child)) child->set_parent(nullptr, false);
}

void scomponent::add_frame(sframe* f) {
    if (!f) return;
    f->add_ref();
    frames_.push_back(f);
}

bool scomponent::add(unsigned frame, sbase* child) {
    return add(frame, unsigned(-1), child);
}

bool scomponent::add(unsigned frame, unsigned index, sbase* child) {
    if (!child) return false;
    // The loop below creates the frames up to this index, so the limit also bounds how many one
    // call can make.
    if (frame >= max_frames) {
        clib::log::print_error("scomponent add: frame %u past the limit of %u frames\n", frame, max_frames);
        return false;
    }
    if (refuses_child(child)) return false;
    clib::ref_ptr<sbase> keep(child);
    if (child->get_parent() != this) child->set_parent(this, true);
    // Missing frames are filled in empty: adding to frame 3 of a component with one frame creates
    // three. frames_ takes over the reference each is created with, hence no add_ref.
    while (frames_.size() <= frame) {
        sframe* f = new sframe();
        frames_.push_back(f);
    }
    sframe* f = frames_[frame];
    // This must be worked out before the insertion, which raises the count.
    bool append = index >= f->get_element_count();
    f->add_sbase(child, index);
    if (int(frame) == cur_frame_) {
        if (append) {
            child->add_ref();
            z_dirty_ = true;
            show_list_.push_back(child);
            child->start_run();
        } else {
            // The show list may be sorted by z, so a frame index is no position in it; an
            // insertion before the end therefore rebuilds the whole list.
            clear_cur_frame();
            add_show(unsigned(cur_frame_));
        }
    }
    if (frames_.size() == 1) _frame(0);
    return true;
}

unsigned scomponent::get_frame_element(unsigned frame) {
    sframe* f = get_frame(frame);
    return f ? f->get_element_count() : 0;
}

bool scomponent::clear_frame(unsigned frame) {
    sframe* f = get_frame(frame);
    if (!f) return false;
    // These references keep the children alive after the frame lets go of them, so that
    // detach_if_gone can still examine each one.
    clib::vector<clib::ref_ptr<sbase>> held;
    for (sbase* c : f->children()) held.emplace_back(c);
    f->clear();
    if (int(frame) == cur_frame_) clear_cur_frame();
    for (auto& c : held) detach_if_gone(c.get());
    return false;
}

void scomponent::remove_child(sbase* child) {
    if (!child || child->get_parent() != this) return;
    // The lists may hold the last references, and the child is still used after the frames have
    // dropped theirs.
    clib::ref_ptr<sbase> keep(child);
    child->set_parent(nullptr, false);
    for (sframe* f : frames_)
        while (f->contains(child)) f->remove_sbase(child);
    remove_show_list(child);
}

bool scomponent::remove_child(unsigned frame, unsigned index) {
    sframe* f = get_frame(frame);
    sbase* child = f ? f->get_child(index) : nullptr;
    if (!child || child->get_parent() != this) return false;
    clib::ref_ptr<sbase> keep(child);
    child->set_parent(nullptr, false);
    f->remove_at(index);
    remove_show_list(child);
    return true;
}

void scomponent::replace(sbase* new_child, sbase* old_child) {
    if (!new_child || !old_child || new_child == old_child || refuses_child(new_child)) return;
    clib::ref_ptr<sbase> keep_new(new_child), keep_old(old_child);
    if (new_child->get_parent() != this) new_child->set_parent(this, true);
    for (sframe* f : frames_)
        while (f->contains(old_child)) f->replace(new_child, old_child);
    replace_show_list(new_child, old_child);
    detach_if_gone(old_child);
}

sbase* scomponent::_find(const char* name) {
    if (!name || !*name) return nullptr;
    for (sframe* f : frames_)
        if (sbase* c = f->find(name)) return c;
    return nullptr;
}

void scomponent::_frame(unsigned n) {
    if (frames_.empty()) return;
    // Numbers wrap: with 4 frames, the step from frame 3 asks for 4 and shows 0.
    n %= unsigned(frames_.size());
    if (int(n) == cur_frame_) return;
    clear_cur_frame();
    // The script is told while cur_frame_ still has the old number and the show list is already
    // empty.
    call_script_frame_change(int(n));
    cur_frame_ = int(n);
    add_show(n);
}

void scomponent::add_show(unsigned n) {
    sframe* f = get_frame(n);
    if (!f) return;
    // start_run can reach scripts that change the frame's own list, so the loop runs over a
    // counted copy.
    clib::vector<clib::ref_ptr<sbase>> children(f->children().begin(), f->children().end());
    for (auto& c : children) {
        c->add_ref();
        c->set_parent(this, false);
        c->start_run();
        z_dirty_ = true;
        show_list_.push_back(c.get());
    }
}

void scomponent::clear_cur_frame() {
    clib::vector<sbase*> shown;
    shown.swap(show_list_);
    z_dirty_ = true;
    for (sbase* c : shown) {
        c->stop_run();
        // The qualified name selects the engine node's set_parent with one argument; add_show sets
        // the widget's parent again when the child returns to the screen.
        c->engine::node::set_parent(nullptr);
        c->del_ref();
    }
}

void scomponent::remove_show_list(sbase* child) {
    auto it = std::find(show_list_.begin(), show_list_.end(), child);
    if (!child || it == show_list_.end()) return;
    show_list_.erase(it);
    z_dirty_ = true;
    // Adopting takes over the show list's reference without adding one, so it is released on
    // return, after the child was stopped and detached.
    clib::ref_ptr<sbase> gone = clib::ref_ptr<sbase>::adopt(child);
    child->stop_run();
    child->engine::node::set_parent(nullptr);
}

void scomponent::replace_show_list(sbase* new_child, sbase* old_child) {
    auto it = std::find(show_list_.begin(), show_list_.end(), old_child);
    if (!old_child || it == show_list_.end()) return;
    clib::ref_ptr<sbase> gone = clib::ref_ptr<sbase>::adopt(old_child);
    if (new_child) {
        // The new child inherits the z settings and so keeps the old one's place in the drawing
        // order.
        new_child->set_z(old_child->get_z());
        new_child->set_zsort(old_child->is_zsort());
        new_child->add_ref();
        *it = new_child;
    } else {
        show_list_.erase(it);
    }
    z_dirty_ = true;
    old_child->stop_run();
    old_child->engine::node::set_parent(nullptr);
    if (new_child) {
        new_child->engine::node::set_parent(this);
        new_child->start_run();
    }
}

bool scomponent::next_frame() {
    _frame(unsigned(cur_frame_ + 1));
    return true;
}

bool scomponent::next_frame(unsigned int n) {
    if (!frames_.empty()) _frame(unsigned(cur_frame_) + n);
    return true;
}

bool scomponent::frame(unsigned int n) {
    // The pin makes the next start_run that chooses a frame keep this one instead of going to
    // start_frame_ or 0.
    frame_pinned_ = true;
    first_run_ = false;
    _frame(n);
    return true;
}

// Moves f one frame on, or returns false with f unchanged when the play is over. With 3 frames and
// rep_count_ 2, f runs 0, 1, 2, 0, 1, 2 and the next call ends it on frame 2; -1 repeats without
// end.
bool scomponent::step(int& f) {
    int next = f + 1;
    int count = int(frames_.size());
    if (rep_count_ == -1 || rep_done_ < rep_count_) {
        if (next != count) {
            f = next;
            return true;
        }
        if (rep_count_ != -1 && ++rep_done_ >= rep_count_) return false;
        f = 0;
        return true;
    }
    // With rep_count_ 0 the frames run on to the last one and stop there without wrapping.
    if (next == count) return false;
    f = next;
    return true;
}

bool scomponent::update(unsigned int) {
    unsigned long long now = clib::time_ex::get_tick();
    // The first update has no earlier tick to measure from, so it only records one.
    if (!ticked_) {
        ticked_ = true;
        last_tick_ = now;
        return true;
    }
    clib::ref_ptr<scomponent> keep(this);
    elapsed_ += (long long)(now - last_tick_);
    last_tick_ = now;
    int f = cur_frame_;
    bool ended = false;
    if (delay_ <= 0) {
        // No whole number of steps: one frame per update.
        elapsed_ = 0;
        ended = !step(f);
    } else {
        // A late update catches up: with delay_ 100 and 250 elapsed, f moves two frames and 50 is
        // kept for next time. _frame is called once after the loop, so frames passed over are not
        // shown.
        while (elapsed_ >= delay_) {
            elapsed_ -= delay_;
            if (!step(f)) {
                ended = true;
                break;
            }
        }
    }
    if (ended) {
        call_script_play_end();
        stop_run();
    }
    _frame(unsigned(f));
    return true;
}

bool scomponent::start_run() {
    if (!shown_) return false;
    clib::ref_ptr<scomponent> keep(this);
    if (!running_) {
        // A component with fewer than two frames, or with loop off, is not registered for updates,
        // but its children are still started.
        if (frames_.size() >= 2 && loop_) {
            if (rep_count_ > 0) rep_done_ = 0;
            smanager::get_instance().add_update(this);
            running_ = true;
        }
        // The opening frame is chosen once per run, until stop_run clears started_: a pinned frame
        // wins, then start_frame_ if restarting is on, then frame 0 on the first run.
        if (!started_) {
            if (frame_pinned_) {
                frame_pinned_ = false;
            } else if (restart_on_run_) {
                _frame(start_frame_);
            } else if (first_run_) {
                first_run_ = false;
                _frame(0);
            }
            started_ = true;
        }
    }
    for (auto& c : snapshot()) c->start_run();
    return true;
}

bool scomponent::stop_run() {
    started_ = false;
    for (auto& c : snapshot()) c->stop_run();
    if (running_) {
        running_ = false;
        smanager::get_instance().remove_update(this);
    }
    return true;
}

void scomponent::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    child_space c(*this, x, y, alpha, sx, sy, gray);
    frame_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
}

void scomponent::frame_visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    sort_element();
    // The size is read again on each pass, so the index stays within the list even if a child's
    // visit changes it.
    for (std::size_t i = 0; i < show_list_.size(); ++i) show_list_[i]->visit(x, y, alpha, sx, sy, gray);
}

void scomponent::sort_element() {
    if (z_dirty_ && zsort_) std::sort(show_list_.begin(), show_list_.end(), _compare_zorder);
    z_dirty_ = false;
}

clib::ref_ptr<sbase> scomponent::choose_event_child(touch_list& touches) {
    auto shown = snapshot();
    // Later entries are drawn on top, so going backwards offers the touch to the topmost child
    // first.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if ((*it)->on_touch_begin(touches)) return *it;
    return {};
}

void scomponent::canel_current_item(touch_list& touches) {
    clib::ref_ptr<sbase> child;
    // Taking the child out of touch_child_ first means that a nested cancel finds nothing to
    // cancel twice, while the local reference keeps the child alive through the call.
    child.swap(touch_child_);
    if (child) child->on_touch_canel(touches);
}

bool scomponent::end_current_item(touch_list& touches) {
    clib::ref_ptr<sbase> child;
    child.swap(touch_child_);
    return child && child->on_touch_end(touches);
}

bool scomponent::on_touch_begin(touch_list& touches) {
    if (!check_touch(touches)) return false;
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return true;
    touch_child_.reset();
    touch_child_ = choose_event_child(touches);
    if (touch_child_) return true;
    // With no child taking the touch, the component accepts it only if it has a move or end script
    // to use it.
    return !script_move_.empty() || !script_end_.empty();
}

bool scomponent::on_touch_move(touch_list& touches) {
    bool handled = false;
    if (call_script_move(touches, handled) && handled) {
        // A move handled by the script takes the touch away from the child, which must hear a
        // cancel because no end will reach it.
        canel_current_item(touches);
        return true;
    }
    if (!touch_child_) return false;
    clib::ref_ptr<sbase> child = touch_child_;
    child->on_touch_move(touches);
    return true;
}

bool scomponent::on_touch_canel(touch_list& touches) {
    canel_current_item(touches);
    bool handled = false;
    call_script_canel(touches, handled);
    return true;
}

bool scomponent::on_touch_end(touch_list& touches) {
    // A child that refuses the end lets the component's own end script answer.
    if (touch_child_ && end_current_item(touches)) return true;
    bool handled = false;
    call_script_end(touches, handled);
    return handled;
}

clib::ref_ptr<sbase> scomponent::choose_drop_child(sbase* item, touch_list& touches) {
    auto shown = snapshot();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        bool accepted = false;
        if ((*it)->on_drag_enter(item, touches, accepted) && accepted) return *it;
    }
    return {};
}

bool scomponent::on_drag_enter(sbase* item, touch_list& touches, bool& accepted) {
    if (!drag_event_ || !check_touch(touches)) return false;
    clib::ref_ptr<scomponent> keep(this);
    // hover_ without hover_child_ means that the component itself accepted the item, and it goes
    // on accepting without asking the script again. With a child, that child is asked each time;
    // once it refuses, it gets on_drag_out and the search below looks for another in the same
    // call.
    if (hover_) {
        if (!hover_child_) {
            accepted = true;
            return true;
        }
        clib::ref_ptr<sbase> child(hover_child_);
        bool child_accepted = false;
        if (child->on_drag_enter(item, touches, child_accepted) && child_accepted) {
            accepted = true;
            return true;
        }
        child->on_drag_out(item);
        set_hover_child(nullptr);
        hover_ = false;
    } else if (call_script_drag_enter(item, touches, accepted) && accepted) {
        hover_ = true;
        return true;
    }
    clib::ref_ptr<sbase> found = choose_drop_child(item, touches);
    if (!found) {
        accepted = false;
        return false;
    }
    set_hover_child(found.get());
    hover_ = true;
    accepted = true;
    return true;
}

}  // namespace sui

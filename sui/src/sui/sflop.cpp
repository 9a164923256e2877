/*
 * Keeps an ordered list of items and lays a window of them, starting at first_, out in a row, each
 * scaled and stacked by the depth its place gives it. Inserting an item or paging only sets
 * flop_dirty_; the next child_visit calls layout, which drops the old window and builds a new one.
 * A drag sums the finger's sideways travel and turns it into whole steps of first_. List and
 * window hold separate references, so a shown item is released twice on its way out.
 */
#include "sui/sflop.h"

#include <algorithm>
#include <cmath>

#include "sui/sdata.h"

namespace sui {

bool _sbase_zorder_compare(sbase* a, sbase* b) {
    if (!a || !b) return false;
    return a->get_z_order_in_map() < b->get_z_order_in_map();
}

sflop::sflop(sui_type type) : sdrag(type) {}

sflop::~sflop() {
    clear_window();
    for (sbase* item : items_) {
        // An item that outlives the flop must not keep a parent pointer to it; one that already
        // belongs elsewhere is left alone.
        if (item->get_parent() == this) item->set_parent(nullptr, false);
        item->del_ref();
    }
    items_.clear();
}

void sflop::clear_window() {
    clib::vector<sbase*> shown;
    // The window is emptied before stop_run and del_ref run, so a call that leads back into the
    // flop finds no half-released entries.
    shown.swap(flop_show_list_);
    for (sbase* item : shown) {
        item->stop_run();
        item->del_ref();
    }
    flop_dirty_ = true;
}

bool sflop::insert(sbase* item) {
    return insert(item, unsigned(-1));
}

bool sflop::insert(sbase* item, unsigned index) {
    if (!item || refuses_child(item)) return false;
    // Taken before set_parent, because the earlier parent may give up the last other reference.
    item->add_ref();
    item->set_parent(this, true);  // leaves an earlier parent, this flop included
    // The size is read after set_parent, which may have shortened this very list: moving A of A,
    // B, C to index 2 leaves B, C, and 2 is no longer inside, so A is appended.
    if (index < items_.size())
        items_.insert(items_.begin() + index, item);
    else
        items_.push_back(item);
    flop_dirty_ = true;
    return true;
}

bool sflop::remove(sbase* item) {
    if (!item) return true;
    auto it = std::find(items_.begin(), items_.end(), item);
    auto shown = std::find(flop_show_list_.begin(), flop_show_list_.end(), item);
    // Keeps the item usable to the end, since both the window's and the list's reference may be
    // dropped below.
    clib::ref_ptr<sbase> keep(item);
    if (shown != flop_show_list_.end()) {
        flop_show_list_.erase(shown);
        item->stop_run();
        item->del_ref();
        flop_dirty_ = true;
    }
    if (it == items_.end()) return false;
    items_.erase(it);
    if (item->get_parent() == this) item->set_parent(nullptr, false);
    item->del_ref();
    flop_dirty_ = true;
    return true;
}

bool sflop::remove(unsigned index) {
    if (index < items_.size()) remove(items_[index]);
    return true;
}

bool sflop::remove_all() {
    clear_window();
    clib::vector<sbase*> gone;
    gone.swap(items_);
    for (sbase* item : gone) {
        if (item->get_parent() == this) item->set_parent(nullptr, false);
        item->del_ref();
    }
    return true;
}

void sflop::remove_child(sbase* child) {
    if (!child || child->get_parent() != this) return;
    // Listed items go through remove so that both references and the window are dealt with; other
    // children belong to the component.
    if (std::find(items_.begin(), items_.end(), child) != items_.end()) {
        remove(child);
        return;
    }
    scomponent::remove_child(child);
}

void sflop::layout() {
    if (!flop_dirty_) return;
    clear_window();
    // Must follow clear_window, which sets the flag again.
    flop_dirty_ = false;
    // A refill with fewer items than before still shows its last ones.
    if (first_ < 0) first_ = 0;
    if (!items_.empty() && unsigned(first_) >= items_.size()) first_ = int(items_.size() - 1);
    int c = int((show_count_ + 1) / 2);
    int z = layout_mode_ == 4 ? 1 : 0, d = layout_mode_ == 4 ? -1 : 1;
    int top = 1, k = 0;
    clib::vector<sbase*> placed;
    // This pass only assigns depths, because the scales below need the final top. Mode 1 with five
    // items gives z 2 to 6 and top 6, so a scale step of 0.25 yields scales 0, 0.25, 0.5, 0.75 and
    // 1.
    for (std::size_t i = std::size_t(first_); i < items_.size() && unsigned(k) < show_count_; ++i) {
        sbase* item = items_[i];
        if (!item) continue;
        ++k;
        switch (layout_mode_) {
            case 1:
                z = k + 1;
                top = z;
                break;
            case 2:
                z = int(show_count_) + 1 - k;
                break;
            case 3:
            case 4:
                z += d;
                if (k == c - 1) d = -d;
                top = std::max(top, z);
                break;
            default:
                z = 1;
                break;
        }
        item->set_z_order_in_map(z);
        placed.push_back(item);
    }
    int x = 0;
    for (sbase* item : placed) {
        item->add_ref();
        flop_show_list_.push_back(item);
        if (item->get_parent() != this) item->set_parent(this, true);
        float depth = float(top - item->get_z_order_in_map());
        float scale_x = 1 - depth * interval_scale_x_, scale_y = 1 - depth * interval_scale_y_;
        item->set_scale(scale_x, scale_y);
        // Centres the scaled item vertically: height 100 at scale_y 0.75 gives 12.5, cut to 12.
        item->set_position(x, int(std::trunc(item->get_height() * (1 - scale_y) * 0.5f)));
        item->start_run();
        x += item->get_width() + interval_x_;
    }
    // Sorted only after the x positions were handed out in list order; being stable, it draws
    // items of equal depth in that order.
    std::stable_sort(flop_show_list_.begin(), flop_show_list_.end(), _sbase_zorder_compare);
}

void sflop::child_visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    layout();
    for (std::size_t i = 0; i < flop_show_list_.size(); ++i)
        flop_show_list_[i]->visit(x, y, alpha, sx, sy, gray);
}

void sflop::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    clib::ref_ptr<sflop> keep(this);
    child_space c(*this, x, y, alpha, sx, sy, gray);
    frame_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
    child_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
}

bool sflop::init(sdata* record) {
    if (!scomponent::init(record)) return false;
    auto* f = dynamic_cast<sdata_flop*>(record);
    if (!f) return true;
    // The record's first item, count, intervals and scale steps sit under keys the component takes
    // first, so no file carries them: only the mode, the lock and the step apply.
    layout_mode_ = f->layout_mode;
    drag_locked_ = f->locked;
    drag_step_ = f->turn_distance;
    flop_dirty_ = true;
    return true;
}

// ---- touch

void sflop::clear_drag_state() {
    sdrag::clear_drag_state();
    drag_sum_ = 0;
}

bool sflop::check_move_process(touch_list& touches) {
    if (drag_locked_ != 0) return false;
    if (const stouch* t = find_followed(touches)) {
        drag_sum_ += t->x - drag_touch_.x;
        drag_touch_ = *t;
    }
    int last = int(items_.size()) - 1;
    // With a step of 15 and a sum of 40, first_ advances by two and 10 stays for the next move.
    // The bound on first_ also ends the loop when the step is 0. An empty list has last -1 and
    // returns at once.
    if (drag_sum_ > drag_step_) {
        if (first_ >= last) return false;
        while (drag_sum_ > drag_step_ && first_ < last) {
            drag_sum_ -= drag_step_;
            ++first_;
        }
    } else if (drag_sum_ < -drag_step_) {
        if (first_ <= 0) return false;
        while (std::fabs(drag_sum_) > drag_step_ && first_ > 0) {
            drag_sum_ += drag_step_;
            --first_;
        }
    } else {
        return false;
    }
    flop_dirty_ = true;
    return true;
}

bool sflop::on_touch_begin(touch_list& touches) {
    if (!check_touch(touches)) return false;
    clib::ref_ptr<sflop> keep(this);
    clear_drag_state();
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return true;
    if (!touches.empty()) drag_touch_ = touches.front();
    touch_child_.reset();
    touch_child_ = choose_event_child(touches);
    return true;
}

bool sflop::on_touch_end(touch_list& touches) {
    if (!check_touch(touches)) return on_touch_canel(touches);
    clib::ref_ptr<sflop> keep(this);
    return touch_child_ && end_current_item(touches);
}

}  // namespace sui

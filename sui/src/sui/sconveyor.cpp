/*
 * Places the items end to end on a strip and works out the strip's x from the elapsed time at each
 * draw. sconveyor::visit picks the model; the model asks pass_time how long the pass has run, then
 * moves and draws the strip. Once the travel is complete, sub_item_loop_count lets the strip drop
 * its finished entries, and pass_ended_ carries the news of an emptied strip to end_of_pass, after
 * the drawing. Both models share pass_start_, where 0 means that no pass has begun.
 */
#include "sui/sconveyor.h"

#include <algorithm>

#include "sui/sdata.h"
#include "sui/smanager.h"
#include "sui/sui_script.h"
#include "sui/ui_clip.h"

namespace sui {

// ---- strip

sconveyor_view::sconveyor_view() : sbase(sui_type_conveyor) {}

sconveyor_view::~sconveyor_view() {
    clib::vector<entry> gone;
    gone.swap(items_);
    for (entry& e : gone) let_go(e.item);
}

void sconveyor_view::let_go(sbase* item) {
    // An item that has meanwhile gone to another parent keeps that parent; only the strip's
    // reference is dropped.
    if (item->get_parent() == this) item->set_parent(nullptr, false);
    item->del_ref();
}

void sconveyor_view::add(sbase* item, int gap, int passes) {
    if (!item || passes == 0 || refuses_child(item)) return;
    // The reference is taken first, so the item stays held while its parent changes.
    item->add_ref();
    item->set_parent(this, true);
    items_.push_back(entry{item, gap, passes});
    update_item_position();
}

bool sconveyor_view::remove(sbase* item) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const entry& e) { return e.item == item; });
    if (!item || it == items_.end()) return false;
    items_.erase(it);
    let_go(item);
    update_item_position();
    return true;
}

void sconveyor_view::remove_child(sbase* child) {
    if (child && child->get_parent() == this) remove(child);
}

bool sconveyor_view::end_pass() {
    clib::vector<sbase*> gone;
    for (auto it = items_.begin(); it != items_.end();) {
        // Endless entries are negative and skip the countdown; an entry with 2 passes drops to 1,
        // then leaves after the second pass.
        if (it->passes > 0 && --it->passes == 0) {
            gone.push_back(it->item);
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    update_item_position();
    for (sbase* item : gone) let_go(item);
    return items_.empty() && !gone.empty();
}

void sconveyor_view::update_item_position() {
    long long total = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Widths 100 and 50 with a gap of 10 before the second give x 0 and 110 and a total of
        // 160.
        long long x = total + (i > 0 ? items_[i].gap : 0);
        items_[i].item->set_position(int(x), items_[i].item->get_y());
        total = x + items_[i].item->get_width();
    }
    total_width_ = int(std::clamp<long long>(total, INT_MIN, INT_MAX));
}

void sconveyor_view::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    child_space c(*this, x, y, alpha, sx, sy, gray);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i].item->visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
}

// ---- conveyor

sconveyor::sconveyor(sui_type type) : sbase(type), view_(new sconveyor_view()) {
    view_->set_parent(this, true);
}

sconveyor::~sconveyor() {
    view_->set_parent(nullptr, false);
    view_->del_ref();
}

void sconveyor::set_convey_model(int model) {
    if (model == convey_model_) return;
    convey_model_ = model;
    pass_start_ = 0;
}

bool sconveyor::init(sdata* record) {
    if (!sbase::init(record)) return false;
    if (auto* c = dynamic_cast<sdata_conveyor*>(record)) {
        speed_ = c->speed;
        convey_model_ = c->mode;
    }
    return true;
}

void sconveyor::sub_item_loop_count() {
    if (view_->end_pass()) pass_ended_ = true;
}

bool sconveyor::pass_time(unsigned now, long long& t) {
    if (pass_start_ == 0) {
        pass_start_ = now;
        return false;
    }
    // Unsigned subtraction survives a 32-bit clock wrap: start 4294967290 and now 10 give 16 ms.
    t = (long long)(unsigned)(now - pass_start_);
    return true;
}

void sconveyor::roll_model(float x, float y, float alpha, float sx, float sy, bool gray) {
    unsigned now = smanager::get_cur_time();
    long long t = 0;
    if (!pass_time(now, t)) return;
    long long d = (long long)speed_ * t / 1000;
    long long T = view_->get_total_width(), W = width_;
    // Speed 150, box 300, strip 200: at 2000 ms d is 300 and x is 0; at 3340 ms d is 501, past
    // 500, so the pass ends and this draw already opens the next one at x 300.
    if (T + W < d) {
        pass_start_ = now;
        sub_item_loop_count();
        d = 0;
    }
    view_->set_position(int(W - d), 0);
    view_->visit(x, y, alpha, sx, sy, gray);
}

void sconveyor::loop_model(float x, float y, float alpha, float sx, float sy, bool gray) {
    unsigned now = smanager::get_cur_time();
    long long t = 0;
    if (!pass_time(now, t)) return;
    long long h = -((long long)speed_ * t) / 1000;
    long long T = view_->get_total_width(), W = width_, D = W - T, pos;
    bool ended;
    if (D < 0) {
        // A strip wider than the box: box 300, strip 500, D -200. Travel 150 gives x -150, travel
        // 250 gives -150 on the way back, and travel 401 gives 1, which ends the pass.
        pos = h >= D ? h : 2 * D - h;
        ended = h < D && 2 * D - h > 0;
    } else {
        pos = h + D >= 0 ? h + D : -h - D;
        ended = h + D < 0 && -h - D > D;
    }
    if (ended) {
        // With 0 here, the next draw only records its start time in pass_time and shows no strip.
        pass_start_ = 0;
        sub_item_loop_count();
    }
    view_->set_position(int(std::clamp<long long>(pos, INT_MIN, INT_MAX)), 0);
    view_->visit(x, y, alpha, sx, sy, gray);
}

void sconveyor::end_of_pass() {
    if (!pass_ended_) return;
    // Cleared before the script runs, so a draw made from the script does not call it again.
    pass_ended_ = false;
    if (!conveyed_script_.empty()) script_conveyed(this, conveyed_script_.c_str());
}

void sconveyor::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_ || view_->get_total_width() < 1) return;
    // The conveyed script may drop or refill the conveyor: it runs after the drawing, with this held.
    clib::ref_ptr<sconveyor> keep(this);
    {
        // The conveyor's own scale is not applied to the matrix: its children get it in their space.
        child_space c(*this, x, y, alpha, sx, sy, gray, false);
        ui_clip clip(engine::rect{{draw_rect_.x, draw_rect_.y}, {draw_rect_.width, draw_rect_.height}});
        if (clip.visible()) {
            if (convey_model_ == sui_convey_model_roll)
                roll_model(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
            else if (convey_model_ == sui_convey_model_loop)
                loop_model(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
        }
    }
    end_of_pass();
}

}  // namespace sui

/*
 * Keeps a value within a range, draws the component's artwork clipped to that value's share of the
 * width, and places a separately held track widget to match. Values enter through change_value or
 * set_min_max, share turns them into a fraction, and draw uses it for both clip and track. The
 * track bar draws unclipped and positions its thumb itself, when the value is set, at init or
 * during a drag. A drag runs from grab through on_touch_move to on_touch_end or on_touch_canel,
 * which clear the drag state.
 */
#include "sui/sprogress.h"

#include <algorithm>
#include <cmath>

#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/spainter.h"
#include "sui/ui_clip.h"

namespace sui {

namespace {

// The track leaves the bar: no parent link, no node parent.
void let_go(sbase* w) {
    // The parent link goes first, while the bar's reference still keeps the widget alive; del_ref
    // may destroy it.
    w->set_parent(nullptr, false);
    w->del_ref();
}

}  // namespace

sprogress::sprogress(sui_type type) : scomponent(type) {}

sprogress::~sprogress() {
    // Another holder may keep the track alive after the bar, so it must not keep a parent pointer
    // to it.
    if (track_) let_go(track_);
}

void sprogress::change_value(int v) {
    value_ = v < min_ ? min_ : v > max_ ? max_ : v;
}

void sprogress::set_min_max(int a, int b) {
    // Bounds may come in either order: (100, 0) gives 0 to 100. The value is written directly, so
    // a track bar's thumb is not moved here.
    min_ = std::min(a, b);
    max_ = std::max(a, b);
    value_ = min_;
}

void sprogress::set_track(sbase* w) {
    if (w == track_) return;
    if (w) {
        // A refused widget leaves the old track in place.
        if (refuses_child(w)) return;
        w->add_ref();
        w->set_parent(this, true);
    }
    sbase* old = track_;
    track_ = w;
    if (old && old != w) let_go(old);
}

void sprogress::remove_child(sbase* child) {
    if (child && child == track_ && child->get_parent() == this) {
        track_ = nullptr;
        let_go(child);
        return;
    }
    scomponent::remove_child(child);
}

double sprogress::share() const {
    // Subtracting as doubles avoids int overflow on wide ranges. With 20 to 120 and value 45 the
    // share is 0.25.
    double range = double(max_) - double(min_);
    if (range <= 0) return 0;
    return std::clamp((double(value_) - double(min_)) / range, 0.0, 1.0);
}

clib::ref_ptr<sbase> sprogress::choose_drop_child(sbase* item, touch_list& touches) {
    // The track is offered the item before the other children, and is held so that it survives
    // being removed during the call.
    if (track_) {
        clib::ref_ptr<sbase> t(track_);
        bool accepted = false;
        if (t->on_drag_enter(item, touches, accepted) && accepted) return t;
    }
    return scomponent::choose_drop_child(item, touches);
}

bool sprogress::init(sdata* record) {
    if (!scomponent::init(record)) return false;
    auto* p = dynamic_cast<sdata_process*>(record);
    if (!p) return true;
    track_x_ = p->thumb_x;
    track_y_ = p->thumb_y;
    if (p->thumb) {
        if (sbase* w = sbase_factory::create_sbase(p->thumb)) {
            set_track(w);
            // set_track took its own reference, so the one from creation is given back.
            w->del_ref();
        }
    }
    return true;
}

bool sprogress::init(spainter* painter) {
    if (!scomponent::init(painter)) return false;
    if (auto* p = dynamic_cast<spainter_progress*>(painter)) set_min_max(p->minimum, p->maximum);
    return true;
}

bool sprogress::start_run() {
    bool r = scomponent::start_run();
    if (track_) track_->start_run();
    return r;
}

bool sprogress::stop_run() {
    bool r = scomponent::stop_run();
    if (track_) track_->stop_run();
    return r;
}

void sprogress::draw(float x, float y, float alpha, float sx, float sy, bool gray, bool clip) {
    clib::ref_ptr<sprogress> keep(this);
    child_space c(*this, x, y, alpha, sx, sy, gray);
    bool empty = max_ == min_;
    if (!clip) {
        frame_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
    } else {
        // Whole units only: width 200 at share 0.25 gives 50, and a mirrored bar then starts 150
        // scaled units further right.
        double fill = std::trunc(share() * std::max(width_, 0));
        if (fill > 0) {
            // The artwork's box on screen: the node's corner, the fill's share of the width.
            float left = draw_rect_.x - origin_x_ * c.sx, top = draw_rect_.y - origin_y_ * c.sy;
            if (show_mirror_) left += float((width_ - fill) * c.sx);
            // The clip's scope ends with this block, so the track below is drawn outside it.
            ui_clip fill_clip(engine::rect{{left, top}, {float(fill * c.sx), draw_rect_.height}});
            if (!fill_clip.visible()) return;
            frame_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
        }
        if (track_ && !empty) track_->set_position(int(std::trunc(track_x_ + share() * width_)), track_y_);
    }
    if (track_ && !empty) track_->visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
}

void sprogress::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    draw(x, y, alpha, sx, sy, gray, true);
}

// ---- track bar

strackbar::strackbar() : sprogress(sui_type_trackbar) {}

void strackbar::change_value(int v) {
    sprogress::change_value(v);
    init_track();
}

double strackbar::travel() const {
    if (!track_) return 0;
    // A bar 200 wide with a thumb 40 wide at scale 0.5 leaves 180.
    return double(width_) - double(track_->get_width()) * track_->get_scale_x();
}

void strackbar::init_track() {
    if (!track_ || max_ == min_) return;
    // With travel 180, share 0.25 and offset 10 the thumb lands at 55.
    track_->set_position(int(std::trunc(share() * travel() + track_x_)), track_y_);
}

bool strackbar::init(sdata* record) {
    if (!sprogress::init(record)) return false;
    if (auto* t = dynamic_cast<sdata_trackbar*>(record)) unused_30_ = t->unused_30;
    init_track();
    return true;
}

bool strackbar::init(spainter* painter) {
    if (!sprogress::init(painter)) return false;
    // The painter's range reset the value to the minimum without moving the thumb.
    init_track();
    return true;
}

// Needs a track. Saves the position and value that a cancel restores.
void strackbar::grab(touch_list& touches) {
    thumb_dragging_ = true;
    drag_touch_id_ = touches.empty() ? 0 : touches.front().id;
    grab_x_ = track_->get_x();
    grab_value_ = value_;
}

bool strackbar::on_touch_begin(touch_list& touches) {
    clib::ref_ptr<strackbar> keep(this);
    if (track_ && track_->check_touch(touches)) {
        grab(touches);
        return true;
    }
    if (!check_touch(touches)) return false;
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return true;
    if (!track_) return false;
    // The first test missed, so this succeeds only if something changed since, such as the script
    // moving the thumb.
    if (track_->check_touch(touches)) grab(touches);
    return true;
}

bool strackbar::on_touch_move(touch_list& touches) {
    if (!check_touch(touches)) return true;
    clib::ref_ptr<strackbar> keep(this);
    const stouch* t = nullptr;
    for (const stouch& p : touches)
        if (p.id == drag_touch_id_) t = &p;
    double span = travel();
    // Only the touch that grabbed the thumb moves it; the drag inverts the thumb's placement.
    if (thumb_dragging_ && track_ && t && span != 0 && max_ != min_) {
        double n = double(track_->get_x()) + (t->x - t->pre_x);
        n = std::clamp(n, double(track_x_), track_x_ + span);
        // With offset 10, span 180 and range 0 to 100, a thumb dragged from 55 to 100 gives 50.
        double c = std::trunc((n - track_x_) / span * (double(max_) - min_)) + min_;
        value_ = int(std::clamp(c, double(min_), double(max_)));
        // Placed from the finger, not through change_value, which would snap the thumb to the
        // truncated value.
        track_->set_position(int(std::trunc(n)), track_y_);
    }
    bool handled = false;
    call_script_move(touches, handled);
    return true;
}

bool strackbar::on_touch_end(touch_list& touches) {
    if (!thumb_dragging_ || !track_) return false;
    clib::ref_ptr<strackbar> keep(this);
    // Cleared before the script runs, so the script sees the drag as finished.
    thumb_dragging_ = false;
    grab_x_ = 0;
    drag_touch_id_ = 0;
    bool handled = false;
    call_script_end(touches, handled);
    return true;
}

bool strackbar::on_touch_canel(touch_list& touches) {
    clib::ref_ptr<strackbar> keep(this);
    bool handled = false;
    call_script_canel(touches, handled);
    // Tested after the script call, which could have removed the track.
    if (!thumb_dragging_ || !track_) return false;
    // Back to the grab: the thumb where it was, the value it had.
    track_->set_position(grab_x_, track_y_);
    value_ = grab_value_;
    thumb_dragging_ = false;
    grab_x_ = 0;
    drag_touch_id_ = 0;
    // The end callback follows a cancelled drag too, and finds the restored value.
    call_script_end(touches, handled);
    return true;
}

void strackbar::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    draw(x, y, alpha, sx, sy, gray, false);
}

}  // namespace sui

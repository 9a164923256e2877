/*
 * Takes top-level widgets and ticking objects through each frame and turns engine touches into
 * lists for the router. Show, hide, add and remove calls only append to a queue; visit drains the
 * show and hide requests before drawing, and update drains the list changes before and after its
 * walk. As an entry is applied, the layer or list takes or drops a reference of its own, then the
 * entry's goes. clear() empties everything at once, so walk_guard counts running walks and what
 * clear() lets go meanwhile waits in parked_.
 */
#include "sui/smanager.h"

#include <algorithm>

#include "core/time_ex.h"
#include "platform/engine/director.h"
#include "platform/engine/matrix.h"
#include "sui/held_list.h"

namespace sui {

unsigned smanager::cur_time_ = 0;

smanager::walk_guard::walk_guard(smanager* m) : m_(m) {
    ++m_->walking_;
}

// Walks may nest: the count then goes 1, 2, 1, 0, and only that last step releases the parked
// objects.
smanager::walk_guard::~walk_guard() {
    if (--m_->walking_ == 0) release_all(m_->parked_);
}

smanager& smanager::get_instance() {
    static smanager* instance = new smanager();
    return *instance;
}

smanager::smanager() {
    filter_by_screen_ = false;
    filter_by_scene_ = true;
}

void smanager::init_event() {
    engine::director::get_instance().get_touch_dispatcher().add_standard_delegate(this, 9);
}

bool smanager::show_sui(sbase* w, unsigned index) {
    if (!w) return false;
    w->add_ref();
    visit_opers_.push_back({w, oper_data::show, index, false});
    return true;
}

void smanager::show_sui_top(sbase* w, unsigned index) {
    if (!w) return;
    w->add_ref();
    visit_opers_.push_back({w, oper_data::show, index, true});
}

bool smanager::hide_sui(sbase* w) {
    if (!w) return false;
    w->add_ref();
    visit_opers_.push_back({w, oper_data::hide, 0, false});
    return true;
}

void smanager::hide_all() {
    // hide() only queues, so the layers do not change under the walk.
    for (size_t i = 0; i < normal_layer_.size(); ++i) normal_layer_[i]->hide();
    for (size_t i = 0; i < top_layer_.size(); ++i) top_layer_[i]->hide();
}

bool smanager::add_update(sui_object* o) {
    if (!o) return false;
    o->add_ref();
    update_opers_.push_back({oper::add, o});
    return true;
}

void smanager::remove_update(sui_object* o) {
    if (!o) return;
    o->add_ref();
    update_opers_.push_back({oper::remove, o});
}

void smanager::apply_update_opers() {
    // Entries queued while applying are applied in the same pass.
    for (size_t i = 0; i < update_opers_.size(); ++i) {
        // Copied, because code run by a release below may queue another change and the growing
        // vector would move its entries. A second add finds the object listed and only drops the
        // entry's reference.
        oper op = update_opers_[i];
        bool listed = std::find(update_list_.begin(), update_list_.end(), op.object) != update_list_.end();
        if (op.kind == oper::add && !listed) {
            op.object->add_ref();
            update_list_.push_back(op.object);
        } else if (op.kind == oper::remove && listed) {
            erase_one(update_list_, op.object);
            op.object->del_ref();
        }
        op.object->del_ref();
    }
    update_opers_.clear();
}

void smanager::apply_visit_opers() {
    for (size_t i = 0; i < visit_opers_.size(); ++i) {
        oper_data op = visit_opers_[i];
        sbase* w = op.widget;
        if (op.kind == oper_data::show) {
            // The layer's reference. For a widget already in a layer the old place and its
            // reference go, so a second show moves the widget and leaves its count unchanged.
            w->add_ref();
            if (erase_one(normal_layer_, w) || erase_one(top_layer_, w)) w->del_ref();
            clib::vector<sbase*>& layer = op.top ? top_layer_ : normal_layer_;
            // The size is taken after the erase: in [A, B, C], showing A at 2 first leaves [B, C],
            // then gives [B, C, A]. An index of -1 is the largest unsigned value and clamps to the
            // end.
            size_t at = std::min<size_t>(op.index, layer.size());
            layer.insert(layer.begin() + at, w);
            w->engine::node::set_parent(this);
            w->start_run();
        } else {
            bool in_normal = std::find(normal_layer_.begin(), normal_layer_.end(), w) != normal_layer_.end();
            bool in_top =
                !in_normal && std::find(top_layer_.begin(), top_layer_.end(), w) != top_layer_.end();
            if (in_normal || in_top) {
                // A widget that has a parent by now keeps running and is only dropped from the
                // layer.
                if (!w->get_parent()) w->stop_run();
                erase_one(in_normal ? normal_layer_ : top_layer_, w);
                w->del_ref();
            }
        }
        w->del_ref();
    }
    visit_opers_.clear();
}

// An object added during the walk is listed by the second pass but first updated in the next
// frame; one removed during the walk is still updated in this frame if its turn has not come.
bool smanager::update(unsigned int elapsed_ms) {
    if (definitions_) definitions_->update();
    cur_time_ = unsigned(clib::time_ex::get_tick());
    apply_update_opers();
    {
        // The list holds every object across the walk: changes are queued, and a clear() meanwhile
        // parks what it lets go until the walk ends.
        walk_guard walking(this);
        for (size_t i = 0; i < update_list_.size(); ++i) update_list_[i]->update(elapsed_ms);
    }
    apply_update_opers();
    return true;
}

void smanager::visit() {
    engine::node* p = engine::node::get_parent();
    if (p) {
        const engine::point& w = p->get_win_position();
        visit(w.x, w.y, 1.0f, p->get_scale_x(), p->get_scale_y(), enable_gray_);
    } else {
        visit(0, 0, 1.0f, 1, 1, enable_gray_);
    }
}

void smanager::visit(float x0, float y0, float alpha, float sx, float sy, bool gray) {
    const engine::point& w = engine::node::get_win_position();
    // Only the incoming scale moves the manager's origin: x0 10, sx 2 and w.x 5 give 20. Its own
    // scale enters at tx and ty, for the widgets.
    float x = x0 + sx * w.x, y = y0 + sy * w.y;
    float a = combine_alpha(alpha);
    float tx = sx * own_scale_x_, ty = sy * own_scale_y_;
    // Done before the walk, so a widget queued since the last draw appears now, while a show
    // queued by a widget's draw waits for the next one.
    apply_visit_opers();
    engine::matrix_stack::push();
    transform();
    {
        walk_guard walking(this);
        if (draw_only_) {
            draw_only_->visit(x, y, a, tx, ty, gray);
        } else {
            for (clib::vector<sbase*>* layer : {&normal_layer_, &top_layer_})
                for (size_t i = 0; i < layer->size(); ++i) (*layer)[i]->visit(x, y, a, tx, ty, gray);
        }
    }
    engine::matrix_stack::pop();
}

void smanager::set_position(int x, int y) {
    x_ = x;
    y_ = y;
    engine::node::set_win_position({float(x), float(y)});
}

void smanager::set_rotation(float degrees) {
    engine::node::set_rotation(degrees);
}

float smanager::get_rotation() {
    return engine::node::get_rotation();
}

void smanager::set_curr_focus(sfocusable* box) {
    // Taken before the old reference goes, so setting the same box again cannot bring its count to
    // zero in between.
    if (box) box->add_ref();
    sfocusable* old = std::exchange(focus_, box);
    if (old) old->del_ref();
}

void smanager::set_draw_only(sbase* w) {
    if (w) w->add_ref();
    sbase* old = std::exchange(draw_only_, w);
    if (w) w->engine::node::set_parent(this);
    if (old) {
        // Setting the same element again must keep the parent pointer set just above.
        if (old != w) old->engine::node::set_parent(nullptr);
        old->del_ref();
    }
}

void smanager::clear_event() {
    touch_list none;
    on_touch_canel(none);
}

void smanager::set_default_ui_path(const char* path) {
    if (!path) return;
    default_ui_path_ = path;
    if (definitions_) definitions_->set_default_path(path);
}

sdata_library* smanager::get_liberary(const char* name) {
    if (!name || !definitions_) return nullptr;
    return definitions_->get_library(name);
}

bool smanager::unload_lib(const char* name) {
    if (!name) return false;
    if (definitions_) definitions_->unload(name);
    return true;
}

void smanager::clear() {
    hide_status();
    router_.clear();
    // What the layers, the draw-only slot and the update list let go of. Inside a walk of them (a clear
    // from an object's update or a widget's draw) it stays alive until the walk ends.
    clib::vector<clib::refobject*> gone;
    if (sbase* d = std::exchange(draw_only_, nullptr)) gone.push_back(d);
    park_all(normal_layer_, gone);
    park_all(top_layer_, gone);
    park_all(update_list_, gone);
    // gone gets one entry per reference, so a widget in a layer with a hide still queued is there
    // twice. Queued requests are dropped, not applied.
    for (oper& op : update_opers_) gone.push_back(op.object);
    update_opers_.clear();
    for (oper_data& op : visit_opers_) gone.push_back(op.widget);
    visit_opers_.clear();
    if (walking_)
        parked_.insert(parked_.end(), gone.begin(), gone.end());
    else
        release_all(gone);
    if (click_) click_->release();
}

// Appends to out without clearing it. With a factor of 2 a touch at (100, 50) becomes (200, 100).
void smanager::preprocess(const engine::touch_set* touches, touch_list& out) {
    if (!touches) return;
    float k = engine::director::get_instance().get_content_scale_factor();
    for (const engine::touch& t : *touches) {
        const engine::point& at = t.get_location_in_view();
        const engine::point& pre = t.get_previous_location_in_view();
        out.push_back({t.get_id(), at.x * k, at.y * k, pre.x * k, pre.y * k, 0});
    }
}

void smanager::touches_began(const engine::touch_set* touches) {
    if (!touches) return;
    touch_list list;
    preprocess(touches, list);
    router_.on_touch_begin(list);
}

void smanager::touches_moved(const engine::touch_set* touches) {
    if (!touches) return;
    touch_list list;
    preprocess(touches, list);
    router_.on_touch_move(list);
}

// A null set still reaches the router as an empty list, here and in touches_cancelled.
void smanager::touches_ended(const engine::touch_set* touches) {
    touch_list list;
    preprocess(touches, list);
    router_.on_touch_end(list);
}

void smanager::touches_cancelled(const engine::touch_set* touches) {
    touch_list list;
    preprocess(touches, list);
    router_.on_touch_canel(list);
}

}  // namespace sui

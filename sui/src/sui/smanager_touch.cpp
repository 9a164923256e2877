// The UI manager as the engine's touch delegate: touch batches to the layers, the touch target, the
// global hooks, focus and the click animation at touch end, and drag-and-drop.
//
// Scripts run from every handler here may release widgets, start a drag or clear the manager's fields,
// so a widget is always taken out of its field (or held by a local reference) before it is called.
#include <utility>

#include "platform/engine/director.h"
#include "sui/smanager.h"
#include "sui/sui_script.h"

namespace sui {

namespace {

using held = clib::ref_ptr<sbase>;

// Takes the field's reference over into a local holder and clears the field.
held take(sbase*& field) {
    return held::adopt(std::exchange(field, nullptr));
}

// Stores w in the field with a reference of its own, releasing what was there.
void hold(sbase*& field, sbase* w) {
    if (w) w->add_ref();
    if (sbase* old = std::exchange(field, w)) old->del_ref();
}

}  // namespace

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
    on_touch_begin(list);
}

void smanager::touches_moved(const engine::touch_set* touches) {
    if (!touches) return;
    touch_list list;
    preprocess(touches, list);
    on_touch_move(list);
}

void smanager::touches_ended(const engine::touch_set* touches) {
    touch_list list;
    preprocess(touches, list);
    on_touch_end(list);
}

void smanager::touches_cancelled(const engine::touch_set* touches) {
    touch_list list;
    preprocess(touches, list);
    on_touch_canel(list);
}

void smanager::set_touch_target(sbase* w, touch_list& touches) {
    if (w == touch_target_) return;
    held keep(w);
    // The widget that had the touch is told it lost it, so that it does not stay pressed.
    if (held old = take(touch_target_)) old->on_touch_canel(touches);
    hold(touch_target_, w);
}

bool smanager::offer_begin(clib::vector<sbase*>& layer, touch_list& touches) {
    for (size_t i = layer.size(); i-- > 0;) {
        if (i >= layer.size()) continue;
        held w(layer[i]);
        if (w->on_touch_begin(touches)) {
            set_touch_target(w.get(), touches);
            return true;
        }
    }
    return false;
}

bool smanager::on_touch_begin(touch_list& touches) {
    if (draw_only_) {
        held only(draw_only_);
        if (!only->on_touch_begin(touches)) return true;
        set_touch_target(only.get(), touches);
        return true;
    }
    if (!event_begin_.empty() && script_touch_begin(touches, nullptr, event_begin_.c_str())) {
        send_canel(touches);
        return true;
    }
    if (offer_begin(top_layer_, touches)) return true;
    return offer_begin(normal_layer_, touches);
}

bool smanager::on_touch_move(touch_list& touches) {
    if (drag_item_) {
        send_canel(touches);
        if (!event_canel_.empty()) script_touch_canel(touches, nullptr, event_canel_.c_str());
        drag_item_move(touches);
        return true;
    }
    if (!event_move_.empty() && script_touch_move(touches, nullptr, event_move_.c_str())) {
        send_canel(touches);
        return true;
    }
    if (!touch_target_) return true;
    held target(touch_target_);
    return target->on_touch_move(touches);
}

bool smanager::on_touch_end(touch_list& touches) {
    if (focus_) {
        // unfocus() may clear the focus itself; clear it here only if it still names that box.
        clib::ref_ptr<sfocusable> box(focus_);
        box->unfocus();
        if (focus_ == box.get()) set_curr_focus(nullptr);
    }
    if (!drag_item_) {
        if (click_ && !touches.empty()) click_->restart(int(touches.front().x), int(touches.front().y));
        send_end(touches);
        if (!event_end_.empty()) return script_touch_end(touches, nullptr, event_end_.c_str());
        return true;
    }
    send_canel(touches);
    if (!event_canel_.empty()) script_touch_canel(touches, nullptr, event_canel_.c_str());
    held item = take(drag_item_);
    held source = take(drag_source_);
    if (held target = take(drag_target_))
        target->on_drag_end(item.get());
    else if (source)
        source->on_drag_canel(item.get());
    if (!source) item->hide();
    return true;
}

bool smanager::on_touch_canel(touch_list& touches) {
    if (!drag_item_) {
        send_canel(touches);
        if (!event_canel_.empty()) return script_touch_canel(touches, nullptr, event_canel_.c_str());
        return true;
    }
    held item = take(drag_item_);
    if (held target = take(drag_target_)) target->on_drag_out(item.get());
    if (held source = take(drag_source_)) source->on_drag_canel(item.get());
    return true;
}

void smanager::send_canel(touch_list& touches) {
    if (held target = take(touch_target_)) target->on_touch_canel(touches);
}

void smanager::send_end(touch_list& touches) {
    if (held target = take(touch_target_)) target->on_touch_end(touches);
}

void smanager::end_drag_for_new_one() {
    // The hovered target lets go of the old item; the old source is not told (no drag cancel).
    cancel_current_drag_item();
    held item = take(drag_item_);
    held source = take(drag_source_);
    if (item && !source) item->hide();
}

bool smanager::drag_start(sbase* item, sbase* source) {
    if (!item) return false;
    held keep_item(item), keep_source(source);
    if (drag_item_) end_drag_for_new_one();
    hold(drag_item_, item);
    if (source)
        hold(drag_source_, source);
    else
        item->show();
    drag_touch_ = {0, 0, 0, 0, 0, 1};
    return true;
}

void smanager::cancel_current_drag_item() {
    if (held target = take(drag_target_)) {
        held item(drag_item_);
        target->on_drag_out(item.get());
    }
}

void smanager::clear_drag_enter_item() {
    take(drag_target_);
}

int smanager::offer_drop(clib::vector<sbase*>& layer, touch_list& touches, const stouch& at) {
    held item(drag_item_);
    for (size_t i = layer.size(); i-- > 0;) {
        if (i >= layer.size()) continue;
        held w(layer[i]);
        if (w.get() == item.get()) continue;
        bool accepted = false;
        if (w->on_drag_enter(item.get(), touches, accepted) && accepted) {
            if (w.get() == drag_target_) return 1;
            if (drag_target_) cancel_current_drag_item();
            hold(drag_target_, w.get());
            return 1;
        }
        if (w->contain_point({at.x, at.y})) return -1;
    }
    return 0;
}

bool smanager::drag_item_move(touch_list& touches) {
    if (touches.empty() || !drag_item_) return false;
    if (drag_touch_.flag) drag_touch_ = touches.front();
    const stouch* now = nullptr;
    for (const stouch& t : touches)
        if (t.id == drag_touch_.id) {
            now = &t;
            break;
        }
    if (!now) return false;
    float dx = now->x - drag_touch_.x, dy = now->y - drag_touch_.y;
    drag_touch_ = *now;
    held item(drag_item_);
    item->set_position(item->get_x() + int(dx), item->get_y() + int(dy));

    if (drag_target_) {
        held target(drag_target_);
        bool accepted = false;
        if (!target->on_drag_enter(item.get(), touches, accepted) || !accepted) {
            if (drag_target_ == target.get()) cancel_current_drag_item();
        }
    }
    stouch at = drag_touch_;
    if (!drag_item_) return true;
    // A widget of the top layer under the drag point ends only the top layer's walk.
    if (offer_drop(top_layer_, touches, at) == 1 || !drag_item_) return true;
    offer_drop(normal_layer_, touches, at);
    return true;
}

}  // namespace sui

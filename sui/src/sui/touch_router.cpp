/*
 * Routes touch batches to widgets and to script hooks, and switches to dragging while an item is
 * set. A begin picks the touch target; moves and the end go to that target until a hook, a cancel
 * or a drag takes it away. During a drag, moves shift the item and look for a drop target, and the
 * end hands the item over. Handlers can re-enter the router, so state is emptied or re-checked
 * around calls.
 */
#include "sui/touch_router.h"

#include <utility>

#include "sui/held_list.h"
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
    // The new reference comes first, so storing the widget already held cannot drop its last
    // reference.
    if (w) w->add_ref();
    if (sbase* old = std::exchange(field, w)) old->del_ref();
}

}  // namespace

// Setting the same widget again sends no cancel. For another one, keep holds w while the old
// target's cancel handler runs, since that handler may release it.
void touch_router::set_touch_target(sbase* w, touch_list& touches) {
    if (w == touch_target_) return;
    held keep(w);
    // The widget that had the touch is told it lost it, so that it does not stay pressed.
    if (held old = take(touch_target_)) old->on_touch_canel(touches);
    hold(touch_target_, w);
}

bool touch_router::offer_begin(const clib::vector<sbase*>& layer, touch_list& touches) {
    for (size_t i = layer.size(); i-- > 0;) {
        // A handler may have shortened the layer. If the call at index 4 leaves two widgets, 3 and
        // 2 are skipped and the walk goes on at 1.
        if (i >= layer.size()) continue;
        held w(layer[i]);
        if (w->on_touch_begin(touches)) {
            set_touch_target(w.get(), touches);
            return true;
        }
    }
    return false;
}

bool touch_router::on_touch_begin(touch_list& touches) {
    stamp(touches);
    if (sbase* draw_only = owner_.get_draw_only()) {
        held only(draw_only);
        // The batch counts as handled even when the draw-only element refuses it, so neither the
        // begin hook nor the layers hear of it.
        if (!only->on_touch_begin(touches)) return true;
        set_touch_target(only.get(), touches);
        return true;
    }
    // A hook that returns true consumes the touch: a target left from an earlier begin is
    // cancelled and the layers are not asked.
    if (!event_begin_.empty() && script_touch_begin(touches, nullptr, event_begin_.c_str())) {
        send_canel(touches);
        return true;
    }
    if (offer_begin(owner_.get_top_layer(), touches)) return true;
    return offer_begin(owner_.get_normal_layer(), touches);
}

bool touch_router::on_touch_move(touch_list& touches) {
    stamp(touches);
    // The touch target is cancelled by the first move of a drag; on later moves send_canel finds
    // none. The hook may end the drag, which drag_item_move checks for.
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

bool touch_router::on_touch_end(touch_list& touches) {
    stamp(touches);
    if (sfocusable* focus = owner_.get_curr_focus()) {
        // unfocus() may clear the focus itself; clear it here only if it still names that box.
        clib::ref_ptr<sfocusable> box(focus);
        box->unfocus();
        if (owner_.get_curr_focus() == box.get()) owner_.set_curr_focus(nullptr);
    }
    // Without a drag the target hears the end before the hook runs, and the hook's answer becomes
    // the result.
    if (!drag_item_) {
        click_animation* click = owner_.get_click_animation();
        if (click && !touches.empty()) click->restart(int(touches.front().x), int(touches.front().y));
        send_end(touches);
        if (!event_end_.empty()) return script_touch_end(touches, nullptr, event_end_.c_str());
        return true;
    }
    send_canel(touches);
    if (!event_canel_.empty()) script_touch_canel(touches, nullptr, event_canel_.c_str());
    // Item, source and target leave their fields before the drop is reported, so a handler may
    // start a new drag. The source hears a drag cancel only when there was no target.
    held item = take(drag_item_);
    held source = take(drag_source_);
    if (held target = take(drag_target_))
        target->on_drag_end(item.get());
    else if (source)
        source->on_drag_canel(item.get());
    // drag_start showed an item that has no source, so it is hidden here whether or not a target
    // took it.
    if (!source) item->hide();
    return true;
}

bool touch_router::on_touch_canel(touch_list& touches) {
    stamp(touches);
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

void touch_router::send_canel(touch_list& touches) {
    stamp(touches);
    // The field is already empty when the handler runs, so a nested call cannot cancel the same
    // target twice.
    if (held target = take(touch_target_)) target->on_touch_canel(touches);
}

void touch_router::send_end(touch_list& touches) {
    stamp(touches);
    if (held target = take(touch_target_)) target->on_touch_end(touches);
}

void touch_router::end_drag_for_new_one() {
    // The hovered target lets go of the old item; the old source is not told (no drag cancel).
    cancel_current_drag_item();
    held item = take(drag_item_);
    held source = take(drag_source_);
    // The drag out sent above may have cleared the drag, so item can be null.
    if (item && !source) item->hide();
}

bool touch_router::drag_start(sbase* item, sbase* source) {
    if (!item) return false;
    // Ending the old drag may drop the last other reference to either widget, for instance when
    // the same item is dragged again.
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

void touch_router::cancel_current_drag_item() {
    if (held target = take(drag_target_)) {
        held item(drag_item_);
        target->on_drag_out(item.get());
    }
}

void touch_router::clear_drag_enter_item() {
    // The returned holder is a temporary, so the reference is released at the end of this
    // statement.
    take(drag_target_);
}

int touch_router::offer_drop(const clib::vector<sbase*>& layer, touch_list& touches, const stouch& at) {
    held item(drag_item_);
    for (size_t i = layer.size(); i-- > 0;) {
        if (i >= layer.size()) continue;
        held w(layer[i]);
        // The dragged item may be in the layer itself and must not become its own drop target.
        if (w.get() == item.get()) continue;
        bool accepted = false;
        // Widgets are asked wherever the point is; both the return value and accepted must be
        // true.
        if (w->on_drag_enter(item.get(), touches, accepted) && accepted) {
            if (w.get() == drag_target_) return 1;
            // The old target hears drag out before the new one is stored.
            if (drag_target_) cancel_current_drag_item();
            hold(drag_target_, w.get());
            return 1;
        }
        if (w->contain_point({at.x, at.y})) return -1;
    }
    return 0;
}

bool touch_router::drag_item_move(touch_list& touches) {
    stamp(touches);
    if (touches.empty() || !drag_item_) return false;
    // While flag is set, the batch's first touch becomes the one followed. Its first delta is
    // zero, so the item does not jump.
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
    // The step is cut to whole units: from x 10.0 to 12.7 the item moves by 2, and the next step
    // is measured from 12.7.
    item->set_position(item->get_x() + int(dx), item->get_y() + int(dy));

    if (drag_target_) {
        held target(drag_target_);
        bool accepted = false;
        if (!target->on_drag_enter(item.get(), touches, accepted) || !accepted) {
            // The handler may have changed the target already; only the one that refused is let
            // go.
            if (drag_target_ == target.get()) cancel_current_drag_item();
        }
    }
    stouch at = drag_touch_;
    if (!drag_item_) return true;
    // A widget of the top layer under the drag point ends only the top layer's walk.
    if (offer_drop(owner_.get_top_layer(), touches, at) == 1 || !drag_item_) return true;
    offer_drop(owner_.get_normal_layer(), touches, at);
    return true;
}

void touch_router::set_script_touch_only(sabstract* e) {
    if (!e) return;
    e->add_ref();
    // Removes an older entry of e, so a stack of a, b becomes b, a when a is set again. The
    // reference taken above keeps e alive meanwhile.
    clear_script_touch_only(e);
    script_touch_only_.push_back(e);
}

sabstract* touch_router::get_script_touch_only() const {
    return script_touch_only_.empty() ? nullptr : script_touch_only_.back();
}

void touch_router::clear_script_touch_only(sabstract* e) {
    if (e && erase_one(script_touch_only_, e)) e->del_ref();
}

void touch_router::clear_all_script_touch_only() {
    release_all(script_touch_only_);
}

bool touch_router::bars(const sbase* w) const {
    const sabstract* only = get_script_touch_only();
    // Both sides are converted to sabstract so that the addresses compared belong to the same
    // base.
    const sabstract* self = w ? static_cast<const sabstract*>(w) : static_cast<const sabstract*>(&owner_);
    return only && only != self;
}

void touch_router::set_event_script(const char* begin, const char* move, const char* cancel,
                                    const char* end) {
    // An empty name turns the hook off, because the callers test for empty; null leaves it as it
    // was.
    if (begin) event_begin_ = begin;
    if (move) event_move_ = move;
    if (cancel) event_canel_ = cancel;
    if (end) event_end_ = end;
}

void touch_router::clear() {
    if (sbase* item = std::exchange(drag_item_, nullptr)) {
        held keep = held::adopt(item);
        // drag_start stores a source only together with an item, so releasing it inside this
        // branch is enough.
        if (sbase* source = std::exchange(drag_source_, nullptr))
            source->del_ref();
        else
            item->hide();
    }
    if (sbase* t = std::exchange(drag_target_, nullptr)) t->del_ref();
    clear_all_script_touch_only();
}

}  // namespace sui

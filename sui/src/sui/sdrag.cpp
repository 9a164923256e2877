/*
 * Decides who gets a finger's move, in the order script, drag, touched child, and winds a drag
 * down on cancel, holding a reference on the widget across the scripts and hooks.
 */
#include "sui/sdrag.h"

namespace sui {

bool sdrag::on_touch_move(touch_list& touches) {
    if (!check_touch(touches)) return false;
    clib::ref_ptr<sdrag> keep(this);
    bool handled = false;
    if (call_script_move(touches, handled) && handled) {
        canel_current_item(touches);
        return true;
    }
    if (drag_step(touches)) {
        canel_current_item(touches);
        drag_moved();
        return true;
    }
    if (!touch_child_) return false;
    move_touch_child(touches);
    return true;
}

void sdrag::move_touch_child(touch_list& touches) {
    // Held locally because the child's handler may lead to touch_child_ being cleared.
    clib::ref_ptr<sbase> child = touch_child_;
    child->on_touch_move(touches);
}

bool sdrag::on_touch_canel(touch_list& touches) {
    clib::ref_ptr<sdrag> keep(this);
    // Before clear_drag_state, so the hook can still read dragging_ and drag_touch_.
    drag_released();
    bool handled = false;
    call_script_canel(touches, handled);
    canel_current_item(touches);
    clear_drag_state();
    return true;
}

void sdrag::clear_drag_state() {
    dragging_ = false;
    drag_touch_ = stouch{0, 0, 0, 0, 0, 1};
}

const stouch* sdrag::find_followed(const touch_list& touches) const {
    for (const stouch& t : touches)
        if (t.id == drag_touch_.id) return &t;
    return nullptr;
}

}  // namespace sui

/*
 * Steps a component's frames by touch: a begin that passes check_touch is accepted even when no
 * child takes it, and the end changes the frame before the child and the script are told.
 */
#include "sui/scheckbox.h"

#include "sui/smanager.h"

namespace sui {

scheckbox::scheckbox(sui_type type) : scomponent(type) {
    loop_ = false;
}

bool scheckbox::on_touch_begin(touch_list& touches) {
    if (!check_touch(touches)) return false;
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return true;
    touch_child_.reset();
    touch_child_ = choose_event_child(touches);
    return true;
}

bool scheckbox::on_touch_end(touch_list& touches) {
    if (!check_touch(touches)) return on_touch_canel(touches);
    // The frame change and the end script can drop outside references to this box, so one is held
    // until the return.
    clib::ref_ptr<scheckbox> keep(this);
    sabstract* only = smanager::get_instance().get_script_touch_only();
    if (!only || only == static_cast<sabstract*>(this)) next_frame();
    if (touch_child_) end_current_item(touches);
    // While another widget holds the touches, the end script's call turns into this box's cancel.
    bool handled = false;
    call_script_end(touches, handled);
    return handled;
}

}  // namespace sui

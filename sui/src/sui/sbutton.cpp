/*
 * Turns touches into the press look: a begin that passes check_touch and is not claimed by the
 * script applies the look before the children are asked, while end and cancel remove it before the
 * children and the script are told. The flag pressed_ pairs press with release, so a repeated call
 * of either changes nothing.
 */
#include "sui/sbutton.h"

namespace sui {

sbutton::sbutton() : scomponent(sui_type_button) {
    loop_ = false;
}

void sbutton::press() {
    if (pressed_) return;
    pressed_ = true;
    held_scale_x_ = own_scale_x_;
    held_scale_y_ = own_scale_y_;
    // A twentieth of each side is half of the 10% growth: at scale 1 a button 200 wide gains 20
    // and moves 10 to the left. release adds back the stored shift, whatever the size is by then.
    press_dx_ = width_ / 20;
    press_dy_ = height_ / 20;
    set_scale(1.1f, 1.1f);
    set_position(x_ - press_dx_, y_ - press_dy_);
}

void sbutton::release() {
    if (!pressed_) return;
    pressed_ = false;
    set_scale(held_scale_x_, held_scale_y_);
    set_position(x_ + press_dx_, y_ + press_dy_);
    press_dx_ = press_dy_ = 0;
}

bool sbutton::on_touch_begin(touch_list& touches) {
    if (cur_frame_ == disabled_frame || !check_touch(touches)) return false;
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return true;
    press();
    touch_child_.reset();
    touch_child_ = choose_event_child(touches);
    return true;
}

bool sbutton::on_touch_move(touch_list& touches) {
    bool handled = false;
    if (check_touch(touches) && call_script_move(touches, handled)) return handled;
    return true;
}

bool sbutton::on_touch_end(touch_list& touches) {
    if (cur_frame_ == disabled_frame) {
        release();
        canel_current_item(touches);
        return false;
    }
    if (!check_touch(touches)) {
        on_touch_canel(touches);
        return false;
    }
    release();
    end_current_item(touches);
    bool handled = false;
    call_script_end(touches, handled);
    return handled;
}

bool sbutton::on_touch_canel(touch_list& touches) {
    release();
    canel_current_item(touches);
    bool handled = false;
    if (call_script_canel(touches, handled)) return handled;
    return true;
}

}  // namespace sui

// sui::sbutton: a component that shows a press by growing to 1.1 times its size about its centre while
// it is held, and whose frame 3 is the disabled look in which it ignores touches. Created with loop off,
// so that its frames change only when a script chooses one. The press look is applied once per press
// and always removed at its end (also on frame 3); the release restores the scale held at the press.
//
// Main (GL) thread only.
#pragma once

#include "sui/scomponent.h"

namespace sui {

class sbutton : public scomponent {
public:
    sbutton();

    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_move(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    bool on_touch_canel(touch_list& touches) override;

    bool is_pressed() const { return pressed_; }

private:
    // The frame that shows the disabled look.
    static constexpr int disabled_frame = 3;

    void press();
    void release();

    int press_dx_ = 0;
    int press_dy_ = 0;
    bool pressed_ = false;
    float held_scale_x_ = 1;
    float held_scale_y_ = 1;
};

}  // namespace sui

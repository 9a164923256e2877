// sui::scheckbox: a component whose frames are its states; a touch that ends on it steps to the next
// frame (wrapping), unless the UI manager restricts touches to another script-chosen widget. Created
// with loop off.
//
// Main (GL) thread only.
#pragma once

#include "sui/scomponent.h"

namespace sui {

class scheckbox : public scomponent {
public:
    explicit scheckbox(sui_type type = sui_type_checkbox);

    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
};

}  // namespace sui

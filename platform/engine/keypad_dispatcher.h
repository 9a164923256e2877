// engine::keypad_delegate and engine::keypad_dispatcher: the device's back and menu keys. Every
// registered delegate is told, in order of registration; one removed during a dispatch is not called
// again, one added is called from the next key on. No reference is held on delegates. GL thread only.
#pragma once

#include "core/memory_allocator.h"

namespace engine {

class keypad_delegate {
public:
    virtual ~keypad_delegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

enum keypad_msg_type { keypad_msg_back_clicked = 1, keypad_msg_menu_clicked = 2 };

class keypad_dispatcher {
public:
    void add_delegate(keypad_delegate* delegate);
    void remove_delegate(keypad_delegate* delegate);
    void remove_all_delegates() { delegates_.clear(); }
    // True when some delegate was told.
    bool dispatch_keypad_msg(keypad_msg_type type);

private:
    clib::vector<keypad_delegate*> delegates_;
};

}  // namespace engine

/*
 * Keeps an ordered list of delegates without duplicates and passes each back or menu key to those
 * on it, reporting whether a handler was called.
 */
#include "platform/engine/keypad_dispatcher.h"

#include <algorithm>

namespace engine {

void keypad_dispatcher::add_delegate(keypad_delegate* delegate) {
    if (!delegate || std::find(delegates_.begin(), delegates_.end(), delegate) != delegates_.end()) return;
    delegates_.push_back(delegate);
}

void keypad_dispatcher::remove_delegate(keypad_delegate* delegate) {
    std::erase(delegates_, delegate);
}

bool keypad_dispatcher::dispatch_keypad_msg(keypad_msg_type type) {
    // A handler may add or remove delegates, which would invalidate iteration over the list
    // itself.
    clib::vector<keypad_delegate*> snapshot = delegates_;
    bool told = false;
    for (keypad_delegate* d : snapshot) {
        if (std::find(delegates_.begin(), delegates_.end(), d) == delegates_.end()) continue;
        if (type == keypad_msg_back_clicked) {
            d->keyBackClicked();
        } else if (type == keypad_msg_menu_clicked) {
            d->keyMenuClicked();
        } else {
            // An unknown key type calls nobody, so the result stays false.
            continue;
        }
        told = true;
    }
    return told;
}

}  // namespace engine

/*
 * Routes input method events to delegates that register themselves on construction and leave on
 * destruction. Text, deletions and content queries go to the one current delegate, while keyboard
 * notifications go through the whole list. Attaching and detaching first ask the delegates
 * concerned, then change the current one and call their hooks.
 */
#include "platform/engine/ime_dispatcher.h"

#include <algorithm>

#include "core/singleton.h"
#include "platform/engine/gl_view.h"

namespace engine {

ime_delegate::ime_delegate() {
    ime_dispatcher::shared_dispatcher().add_delegate(this);
}

ime_delegate::~ime_delegate() {
    ime_dispatcher::shared_dispatcher().remove_delegate(this);
}

bool ime_delegate::attach_with_ime() {
    return ime_dispatcher::shared_dispatcher().attach_delegate_with_ime(this);
}

bool ime_delegate::detach_with_ime() {
    return ime_dispatcher::shared_dispatcher().detach_delegate_with_ime(this);
}

ime_dispatcher& ime_dispatcher::shared_dispatcher() {
    return clib::singleton<ime_dispatcher>::get_instance();
}

void ime_dispatcher::add_delegate(ime_delegate* d) {
    delegates_.push_back(d);
}

void ime_dispatcher::remove_delegate(ime_delegate* d) {
    // Runs from the base destructor, when the derived part is already gone, so virtual calls on d
    // would no longer reach its overrides.
    delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), d), delegates_.end());
    if (current_ == d) {
        // The delegate is being destroyed: its own detach hooks are not called any more.
        current_ = nullptr;
        gl_view::shared_open_gl_view().set_ime_keyboard_state(false);
    }
}

bool ime_dispatcher::is_registered(const ime_delegate* d) const {
    return d && std::find(delegates_.begin(), delegates_.end(), d) != delegates_.end();
}

bool ime_dispatcher::attach_delegate_with_ime(ime_delegate* d) {
    if (!is_registered(d)) return false;
    // Attaching the current delegate again succeeds without asking it or calling its hooks.
    if (d == current_) return true;
    // The new delegate is asked before the old one is disturbed, so a refusal by either leaves the
    // current attachment as it was.
    if (!d->can_attach_with_ime()) return false;
    if (current_) {
        if (!current_->can_detach_with_ime()) return false;
        ime_delegate* old = current_;
        // Cleared before the hook, so during it no delegate is current and a detach request from
        // inside it just returns false.
        current_ = nullptr;
        old->did_detach_with_ime();
    }
    current_ = d;
    d->did_attach_with_ime();
    return true;
}

bool ime_dispatcher::detach_delegate_with_ime(ime_delegate* d) {
    if (!d || d != current_ || !d->can_detach_with_ime()) return false;
    current_ = nullptr;
    d->did_detach_with_ime();
    return true;
}

void ime_dispatcher::dispatch_insert_text(const char* text, int length) {
    if (!current_ || !text || length < 1) return;
    // The caller's text need not be terminated; the length passed on counts bytes, without the
    // added zero.
    clib::string copy(text, std::size_t(length));
    current_->insert_text(copy.c_str(), length);
}

void ime_dispatcher::dispatch_delete_backward() {
    if (current_) current_->delete_backward();
}

const char* ime_dispatcher::get_content_text() {
    const char* text = current_ ? current_->get_content_text() : nullptr;
    return text ? text : "";
}

void ime_dispatcher::dispatch_keyboard(ime_keyboard_event event, ime_keyboard_notification_info& info) {
    // Handlers may create or destroy delegates, which changes the list; iterating over a copy
    // keeps the loop valid, and newcomers wait for the next notification.
    const clib::vector<ime_delegate*> snapshot = delegates_;
    for (ime_delegate* d : snapshot) {
        // Compares the pointer value without dereferencing it, since the delegate may be gone.
        if (!is_registered(d)) continue;
        switch (event) {
            case ime_keyboard_will_show:
                d->keyboard_will_show(info);
                break;
            case ime_keyboard_did_show:
                d->keyboard_did_show(info);
                break;
            case ime_keyboard_will_hide:
                d->keyboard_will_hide(info);
                break;
            case ime_keyboard_did_hide:
                d->keyboard_did_hide(info);
                break;
        }
    }
}

}  // namespace engine

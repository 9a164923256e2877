// engine::ime_delegate and engine::ime_dispatcher: the input method as the engine offers it. A delegate
// (a text box) is registered with the dispatcher for as long as it lives. At most one delegate is
// attached (the current one): it alone receives typed text and backward deletions and answers the
// content text. The keyboard notifications (will show, did show, will hide, did hide, each with the
// keyboard's begin and end rectangles in points, origin bottom-left, and the animation's duration in
// seconds) reach every registered delegate; each decides for itself whether it cares.
//
// Rules: attaching asks the current delegate, if another, whether it may detach, and fails when it
// declines or when the new one may not attach; detaching needs the delegate to be current and to agree.
// A delegate destroyed while current is detached and the keyboard is switched off (gl_view). A
// notification walks a snapshot of the delegates and skips any that a handler destroyed on the way.
// Typed text is passed on as a zero-terminated copy of exactly the bytes given, and is never logged.
//
// GL thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/types.h"

namespace engine {

struct ime_keyboard_notification_info {
    rect begin;
    rect end;
    float duration = 0;  // seconds
};

class ime_dispatcher;

class ime_delegate {
public:
    ime_delegate();
    virtual ~ime_delegate();
    ime_delegate(const ime_delegate&) = delete;
    ime_delegate& operator=(const ime_delegate&) = delete;

    // Through the dispatcher (see the rules above).
    virtual bool attach_with_ime();
    virtual bool detach_with_ime();

protected:
    virtual bool can_attach_with_ime() { return false; }
    virtual void did_attach_with_ime() {}
    virtual bool can_detach_with_ime() { return false; }
    virtual void did_detach_with_ime() {}
    // text holds length bytes and a terminating zero.
    virtual void insert_text(const char* text, int length) {
        (void)text;
        (void)length;
    }
    virtual void delete_backward() {}
    virtual const char* get_content_text() { return ""; }
    virtual void keyboard_will_show(ime_keyboard_notification_info& info) { (void)info; }
    virtual void keyboard_did_show(ime_keyboard_notification_info& info) { (void)info; }
    virtual void keyboard_will_hide(ime_keyboard_notification_info& info) { (void)info; }
    virtual void keyboard_did_hide(ime_keyboard_notification_info& info) { (void)info; }

    friend class ime_dispatcher;
};

enum ime_keyboard_event {
    ime_keyboard_will_show,
    ime_keyboard_did_show,
    ime_keyboard_will_hide,
    ime_keyboard_did_hide
};

class ime_dispatcher {
public:
    static ime_dispatcher& shared_dispatcher();

    // To the current delegate: a terminated copy of the length bytes of text (nothing for a null text,
    // a length below 1 or no current delegate).
    void dispatch_insert_text(const char* text, int length);
    void dispatch_delete_backward();
    // The current delegate's content text, "" without one.
    const char* get_content_text();
    // To every registered delegate.
    void dispatch_keyboard(ime_keyboard_event event, ime_keyboard_notification_info& info);
    void dispatch_keyboard_will_show(ime_keyboard_notification_info& info) {
        dispatch_keyboard(ime_keyboard_will_show, info);
    }
    void dispatch_keyboard_did_show(ime_keyboard_notification_info& info) {
        dispatch_keyboard(ime_keyboard_did_show, info);
    }
    void dispatch_keyboard_will_hide(ime_keyboard_notification_info& info) {
        dispatch_keyboard(ime_keyboard_will_hide, info);
    }
    void dispatch_keyboard_did_hide(ime_keyboard_notification_info& info) {
        dispatch_keyboard(ime_keyboard_did_hide, info);
    }

    bool attach_delegate_with_ime(ime_delegate* d);
    bool detach_delegate_with_ime(ime_delegate* d);
    ime_delegate* get_current_delegate() const { return current_; }
    bool is_registered(const ime_delegate* d) const;

private:
    friend class ime_delegate;
    void add_delegate(ime_delegate* d);
    void remove_delegate(ime_delegate* d);

    clib::vector<ime_delegate*> delegates_;
    ime_delegate* current_ = nullptr;
};

}  // namespace engine

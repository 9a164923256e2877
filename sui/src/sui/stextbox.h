// sui::stextbox: a one-line or multi-line text input. It is a label that keeps the typed text apart
// from what it shows (the mask repeated per character in password mode), limits the typed text by
// display width (one-byte characters 1, others 2), keeps the end of a long text visible, draws a
// blinking cursor, slides the whole UI up so the keyboard does not cover it, and reports each event to
// a named script function. While focused it is the input method's delegate and in the UI manager's
// update list (the cursor's clock), and the manager holds it as the text focus.
//
// Events (sui::script_textbox_*) hold a reference on the box for the call only; focus and unfocus hold
// one for their run, since a script or set_curr_focus(nullptr) may drop the last.
//
// Typed text is never logged. Main (GL) thread only.
#pragma once

#include "platform/engine/ime_dispatcher.h"
#include "sui/slabel.h"
#include "sui/sui_seams.h"

namespace sui {

class stextbox : public slabel, public sfocusable, public engine::ime_delegate {
public:
    explicit stextbox(sui_type type = sui_type_textbox);
    ~stextbox() override;

    // The input method's hooks (the engine's dispatcher calls them).
    void insert_text(const char* text, int length) override;
    void delete_backward() override;
    const char* get_content_text() override { return get_text_utf8(); }
    bool can_attach_with_ime() override { return true; }
    bool can_detach_with_ime() override { return true; }
    void keyboard_will_show(engine::ime_keyboard_notification_info& info) override;
    void keyboard_did_show(engine::ime_keyboard_notification_info& info) override;
    void keyboard_will_hide(engine::ime_keyboard_notification_info& info) override;
    void keyboard_did_hide(engine::ime_keyboard_notification_info& info) override;

    // The mask applies from the next text change.
    virtual void set_is_password(bool on, const char* mask);
    virtual bool get_is_password() { return password_; }
    // Applies to later changes only.
    virtual void set_max_length(unsigned n) { max_length_ = n; }
    virtual unsigned get_max_length() { return max_length_; }
    // Slides the UI manager up so the cursor's bottom is 40 points above keyboard_top.
    virtual void update_keyboard_will_show(float keyboard_top, unsigned duration_ms);
    virtual bool focus();
    void unfocus() override;

    // The label's, then a text box record's password switch (mask "*"), maximum length and multi-line
    // switch.
    bool init(sdata* record) override;
    using slabel::init;
    // Blink clock: the milliseconds the UI manager's update passes.
    bool update(unsigned ms) override;
    // The typed text (in both modes); get_text() is what is shown.
    void set_text_utf8(const char* text) override;
    const char* get_text_utf8() override { return typed_.c_str(); }
    void update_view() override;
    void update_font_color() override;
    void draw() override;
    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    bool on_touch_canel(touch_list& touches) override;

    bool is_focused() const { return focused_; }
    int get_shown_width() const { return shown_width_; }
    unsigned get_blink_time() const { return blink_time_; }
    float get_keyboard_top() const { return keyboard_top_; }
    // The cursor line (x0, y0, x1, y1) in the label's space.
    const float* get_cursor() const { return cursor_; }

    // Set while any text box was last told that the keyboard will show.
    static bool keyboard_is_show_;

    clib::string script_focus;
    clib::string script_unfocus;
    clib::string script_onenter;
    clib::string script_ondelete;
    clib::string script_onchange;
    clib::string script_oninsert;
    clib::string script_keyboard_will_show;
    clib::string script_keyboard_did_show;
    clib::string script_keyboard_will_hide;
    clib::string script_keyboard_did_hide;

private:
    void show_text();
    void update_cursor_position();
    bool is_current_focus();

    clib::string typed_;
    bool password_ = false;
    unsigned max_length_ = 20;
    int shown_width_ = 0;
    clib::string mask_{"*"};
    float cursor_[4] = {};
    float cursor_color_[4] = {1, 1, 1, 1};
    bool focused_ = false;
    float keyboard_top_ = 0;
    unsigned blink_time_ = 0;
};

// The text box's events. fn(id of t, kind[, text]) through the script callback routine; the boolean.
bool script_textbox(stextbox* t, const char* fn, const char* kind, const char* text);
bool script_textbox_ondelete(stextbox* t, const char* fn, const char* text);
bool script_textbox_oninsert(stextbox* t, const char* fn, const char* text);
bool script_textbox_onchange(stextbox* t, const char* fn);
bool script_textbox_onenter(stextbox* t, const char* fn);
bool script_textbox_unfocus(stextbox* t, const char* fn);
bool script_textbox_focus(stextbox* t, const char* fn);
// fn({id, type = kind, tary = the UI's vertical shift, duration = milliseconds}).
bool script_textbox_keyboard_event(stextbox* t, const char* fn, const char* kind, int tary,
                                   unsigned duration);
bool script_textbox_keyboard_did_hide(stextbox* t, const char* fn, int tary, unsigned duration);
bool script_textbox_keyboard_will_hide(stextbox* t, const char* fn, int tary, unsigned duration);
bool script_textbox_keyboard_did_show(stextbox* t, const char* fn, int tary, unsigned duration);
bool script_textbox_keyboard_will_show(stextbox* t, const char* fn, int tary, unsigned duration);

}  // namespace sui

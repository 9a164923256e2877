/*
 * Edits a line or block of text on top of a label. The typed text is kept apart from what the
 * label shows, and each edit changes the typed text first, then has show_text() derive the shown
 * one, masked for a password. Focus ties the box to the input method, the manager's update list
 * that drives the cursor's blinking, and the on-screen keyboard, for which the whole interface is
 * shifted so the cursor stays in view. Scripts are told of edits, focus and keyboard changes, and
 * since they may release the box, it holds a reference to itself around such calls.
 */
#include "sui/stextbox.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/number_cast.h"
#include "core/script_engine_callback.h"
#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/scene.h"
#include "platform/engine/shader_cache.h"
#include "sui/font_util.h"
#include "sui/sdata.h"
#include "sui/smanager.h"
#include "sui/view_scale.h"

namespace sui {

// Shared by all text boxes and set by the keyboard notifications, whichever box receives them.
bool stextbox::keyboard_is_show_ = false;

namespace {

constexpr clib::script_callback_endings endings_textbox{" ", " ", ""};
constexpr clib::script_callback_endings endings_keyboard{"", "", ""};

// Characters by the boundary rule.
int char_count(const clib::string& s) {
    int n = 0;
    const char* ch;
    int len;
    for (char_walker w(s.data(), s.size()); w.next(ch, len);) ++n;
    return n;
}

engine::gl_view* open_view() {
    return engine::director::get_instance().get_open_gl_view();
}

// A notification's duration in whole milliseconds (a negative or absurd one is cut to the range).
unsigned keyboard_ms(const engine::ime_keyboard_notification_info& info) {
    // 0.25 seconds gives 250. The upper cut keeps the value inside a signed int, which the
    // manager's move takes.
    return std::min(clib::to_uint32(double(info.duration) * 1000.0), 0x7FFFFFFFu);
}

}  // namespace

stextbox::stextbox(sui_type type) : slabel(type) {
    touch_event_ = true;
    set_layout(sui_text_layout_left | sui_text_layout_top);
    // Run here so that the cursor has the label's font colour from the start.
    update_font_color();
}

stextbox::~stextbox() = default;

// A null mask becomes an empty one, with which a password shows nothing at all. The text on show
// is not rebuilt here; that happens at the next edit or set.
void stextbox::set_is_password(bool on, const char* mask) {
    password_ = on;
    mask_ = mask ? mask : "";
}

bool stextbox::init(sdata* record) {
    if (!slabel::init(record)) return false;
    // A record of another type leaves the password, length and multi-line settings untouched.
    if (auto* d = dynamic_cast<sdata_textbox*>(record)) {
        set_is_password(d->password != 0, "*");
        set_max_length(d->max_length);
        set_is_multiline(d->textbox_multi_line != 0);
    }
    return true;
}

// Driven by the manager only between focus() and unfocus(), which add and remove the box; the sum
// sets the blink phase in draw().
bool stextbox::update(unsigned ms) {
    blink_time_ += ms;
    return true;
}

// Replaces the typed text, cutting it to the maximum width, where an ASCII character counts 1 and
// any other 2. With a maximum of 5, two letters followed by two Chinese characters reach 1, 2, 4
// and 6, so the last one is dropped and the width ends at 4. The cut falls between characters,
// never inside one.
void stextbox::set_text_utf8(const char* text) {
    typed_ = text ? text : "";
    if (unsigned(font_util::get_character_len(typed_.c_str())) > max_length_) {
        // The longest head of whole characters within the maximum width.
        unsigned width = 0;
        std::size_t keep = 0;
        const char* ch;
        int len;
        for (char_walker w(typed_.data(), typed_.size()); w.next(ch, len);) {
            width += static_cast<unsigned char>(*ch) < 0x80 ? 1 : 2;
            if (width > max_length_) break;
            keep = std::size_t(w.position() - typed_.data());
        }
        typed_.resize(keep);
    }
    show_text();
}

// Rebuilds the label's text from the typed one; a password of three characters with the mask "*"
// shows "***". The onchange script runs for text set by code as well as for typing, so a handler
// that sets the text again comes back here.
void stextbox::show_text() {
    clib::string shown;
    if (password_) {
        for (int i = char_count(typed_); i > 0; --i) shown += mask_;
    } else {
        shown = typed_;
    }
    set_text(shown.c_str());
    // Text that fits is aligned left; once it fills the box it is aligned right, so its end, where
    // typing goes on, stays visible. The width is read after set_text(), which it depends on. The
    // mask 0xF0 keeps the vertical part of the layout.
    int horizontal = text_width_ < width_ ? sui_text_layout_left : sui_text_layout_right;
    set_layout((layout_ & 0xF0) | horizontal);
    shown_width_ = font_util::get_character_len(text_.c_str());
    if (!script_onchange.empty()) script_textbox_onchange(this, script_onchange.c_str());
}

// Adds typed or pasted text at the end. In a single-line box a lone line feed is only the enter
// key, and longer text is cut at its first line feed: "ab" and "cd" with a feed between them
// insert "ab", then run onenter, and "cd" is dropped.
void stextbox::insert_text(const char* text, int length) {
    if (!text || length <= 0) return;
    // Nothing past length bytes is read, even without a terminating zero there.
    std::size_t n = strnlen(text, std::size_t(length));
    if (n == 1 && text[0] == '\n' && !multiline_) {
        if (!script_onenter.empty()) script_textbox_onenter(this, script_onenter.c_str());
        return;
    }
    const char* feed = static_cast<const char*>(std::memchr(text, '\n', n));
    for (const char* p = feed; p;
         p = static_cast<const char*>(std::memchr(p + 1, '\n', n - std::size_t(p + 1 - text))))
        clib::log::print_error("[textbox]insertText: len:%d, all len:%d is end", int(p - text), length);
    bool enter = false;
    std::size_t part = n;
    if (!multiline_ && feed) {
        part = std::size_t(feed - text);
        enter = true;
    }
    clib::string piece(text, part);
    // The limit counts the typed text, not the mask shown for it.
    unsigned typed_width = unsigned(font_util::get_character_len(typed_.c_str()));
    // Text that would pass the limit is refused whole, not cut. The script then gets oninsert
    // without a text, which is how it can tell a refusal, and a pending enter is dropped too.
    if (typed_width + unsigned(font_util::get_character_len(piece.c_str())) > max_length_) {
        if (!script_oninsert.empty()) script_textbox_oninsert(this, script_oninsert.c_str(), nullptr);
        return;
    }
    clib::ref_ptr<stextbox> keep(this);
    typed_ += piece;
    // The script hears of the piece when the typed text already holds it but the label does not
    // show it yet.
    if (!script_oninsert.empty()) script_textbox_oninsert(this, script_oninsert.c_str(), piece.c_str());
    show_text();
    if (enter && !script_onenter.empty()) script_textbox_onenter(this, script_onenter.c_str());
}

void stextbox::delete_backward() {
    if (typed_.empty()) return;
    // The last character: the trailing continuation bytes and the byte before them (a text of only
    // continuation bytes loses them all).
    std::size_t start = typed_.size();
    while (start > 0 && is_utf8_continuation(static_cast<unsigned char>(typed_[start - 1]))) --start;
    // Steps over the lead byte: for "a" followed by a three-byte character the size is 4, the loop
    // stops at 2 and this gives 1, so all three bytes go together.
    if (start > 0) --start;
    clib::string deleted = typed_.substr(start);
    clib::ref_ptr<stextbox> keep(this);
    // Runs before the text is shortened, so the character is still part of the typed text during
    // the call.
    if (!script_ondelete.empty()) script_textbox_ondelete(this, script_ondelete.c_str(), deleted.c_str());
    typed_.resize(start);
    show_text();
}

// The cursor is placed from the label's measured text, so the label's update has to come first.
void stextbox::update_view() {
    slabel::update_view();
    update_cursor_position();
}

// The cursor takes the font's red, green and blue but stays opaque, whatever alpha the font colour
// has.
void stextbox::update_font_color() {
    slabel::update_font_color();
    cursor_color_[0] = float(font_color_ >> 16 & 0xFF) / 255;
    cursor_color_[1] = float(font_color_ >> 8 & 0xFF) / 255;
    cursor_color_[2] = float(font_color_ & 0xFF) / 255;
    cursor_color_[3] = 1;
}

// The cursor is a vertical line stored as x, y of one end, then x, y of the other, in pixels
// divided by the content scale: text 100 wide with no end offset and a scale of 2 gives x 50.5.
// With line breaks the text width is left out and only the end offset counts.
void stextbox::update_cursor_position() {
    float sy = engine::node::get_scale_y(), csf = content_scale_factor();
    float x = float(line_breaks_.empty() ? text_width_ : 0) + end_x_ + 1;
    float old_y0 = cursor_[1];
    cursor_[0] = x / csf;
    cursor_[1] = end_y_ / csf;
    cursor_[2] = x / csf;
    cursor_[3] = (end_y_ + float(line_height_) * sy) / csf;
    // When typing moves the cursor to another height while the keyboard is up, the shift is worked
    // out anew, with no animation time. A keyboard top of 0 means there is no keyboard to avoid.
    if (cursor_[1] != old_y0 && keyboard_top_ != 0 && is_current_focus())
        update_keyboard_will_show(keyboard_top_, 0);
}

void stextbox::draw() {
    if (!shown_) return;
    slabel::draw();
    // The cursor shows during the first 400 ms of each 800 ms: at 399 it is drawn, at 400 hidden,
    // at 800 drawn again. A time of 0 means no update since the focus changed, so nothing is
    // drawn.
    if (blink_time_ == 0 || blink_time_ % 800 >= 400) return;
    engine::gl_program* program =
        engine::shader_cache::get_instance().get_program(engine::shader_position_ucolor);
    if (!program) return;
    engine::gl_state::set_line_width(1);
    engine::draw_primitives::draw_line(
        program, engine::color4f{cursor_color_[0], cursor_color_[1], cursor_color_[2], 1},
        engine::point{cursor_[0], cursor_[1]}, engine::point{cursor_[2], cursor_[3]});
}

// When a script ran, its answer decides, even a refusal; without one the touch is accepted.
bool stextbox::on_touch_begin(touch_list& touches) {
    if (!touch_event_ || !check_touch(touches)) return false;
    bool handled = false;
    if (call_script_begin(touches, handled)) return handled;
    return true;
}

// A finger lifted outside the box goes the cancel way, which takes the focus away. Inside, the
// base and its script finish first, then the box takes the focus.
bool stextbox::on_touch_end(touch_list& touches) {
    if (!check_touch(touches)) return on_touch_canel(touches);
    clib::ref_ptr<stextbox> keep(this);
    bool result = sbase::on_touch_end(touches);
    focus();
    return result;
}

bool stextbox::on_touch_canel(touch_list&) {
    unfocus();
    return true;
}

bool stextbox::is_current_focus() {
    return smanager::get_instance().get_curr_focus() == static_cast<sfocusable*>(this);
}

// The box counts as focused only when the input method attached and a GL view is open. The focus
// script runs after the attempt even if it failed, and the result tells whether the input method
// attached.
bool stextbox::focus() {
    if (focused_) return true;
    clib::ref_ptr<stextbox> keep(this);
    smanager& m = smanager::get_instance();
    // Another box loses the focus first, with its own event.
    if (sfocusable* other = m.get_curr_focus(); other && other != static_cast<sfocusable*>(this)) {
        clib::ref_ptr<sfocusable> hold(other);
        // Has to come before attaching: a text box losing the focus switches the keyboard off,
        // which would undo the switching on below if it came later.
        other->unfocus();
    }
    bool attached = attach_with_ime();
    if (attached) {
        if (engine::gl_view* view = open_view()) {
            m.set_curr_focus(this);
            m.add_update(this);
            blink_time_ = 0;
            focused_ = true;
            view->set_ime_keyboard_state(true);
        }
    }
    if (!script_focus.empty()) script_textbox_focus(this, script_focus.c_str());
    return attached;
}

void stextbox::unfocus() {
    if (!focused_) return;
    clib::ref_ptr<stextbox> keep(this);
    // Cleared first, so that a call coming back into unfocus() during the steps below returns at
    // once.
    focused_ = false;
    if (detach_with_ime()) {
        if (engine::gl_view* view = open_view()) view->set_ime_keyboard_state(false);
    }
    // The box leaves the focus whatever the input method answered.
    smanager& m = smanager::get_instance();
    m.remove_update(this);
    if (is_current_focus()) m.set_curr_focus(nullptr);
    blink_time_ = 0;
    if (!script_unfocus.empty()) script_textbox_unfocus(this, script_unfocus.c_str());
}

// Lifts the interface when the cursor, less 40, is not above the keyboard's top. With both scales
// 1, the manager at y 0, the keyboard top at 300, the box at world y 200 and the cursor at 0, the
// position is 160 and the shift 140, so the manager moves to y -140. A negative position counts as
// 0, which limits the shift to the keyboard's top.
void stextbox::update_keyboard_will_show(float keyboard_top, unsigned duration_ms) {
    engine::director& d = engine::director::get_instance();
    float csf = content_scale_factor();
    float scene_sy = 1;
    if (engine::scene* s = d.get_running_scene()) scene_sy = s->get_scale_y();
    float k = csf * keyboard_top / scene_sy;
    smanager& m = smanager::get_instance();
    // Element 13 of the column-major matrix is the vertical translation, here the height of the
    // box's origin in the world.
    float world_y = node_to_world_transform().m[13];
    float cursor_bottom = world_y + float(m.get_y()) + csf * cursor_[1] - 40;
    float shift = cursor_bottom > k ? 0 : k - std::max(cursor_bottom, 0.0f);
    m.move_to(0, 0, int(-shift), int(std::min(duration_ms, 0x7FFFFFFFu)));
    if (!script_keyboard_will_show.empty())
        script_textbox_keyboard_will_show(this, script_keyboard_will_show.c_str(), int(-shift), duration_ms);
}

void stextbox::keyboard_will_show(engine::ime_keyboard_notification_info& info) {
    // Set before the focus test, so the shared flag is right even if the box notified is not the
    // focused one.
    keyboard_is_show_ = true;
    if (!is_current_focus()) return;
    // The upper edge of the keyboard's final frame, with y growing upwards: origin 0 and height
    // 300 give 300. It is kept for later cursor moves.
    keyboard_top_ = info.end.origin.y + info.end.extent.height;
    update_keyboard_will_show(keyboard_top_, keyboard_ms(info));
}

void stextbox::keyboard_did_show(engine::ime_keyboard_notification_info& info) {
    if (!is_current_focus() || script_keyboard_did_show.empty()) return;
    script_textbox_keyboard_did_show(this, script_keyboard_did_show.c_str(), 0, keyboard_ms(info));
}

void stextbox::keyboard_will_hide(engine::ime_keyboard_notification_info& info) {
    keyboard_is_show_ = false;
    if (!is_current_focus()) return;
    // Cleared so that later cursor moves do not shift the interface again; the move below brings
    // it back to its place in the keyboard's own time.
    keyboard_top_ = 0;
    unsigned ms = keyboard_ms(info);
    smanager::get_instance().move_to(0, 0, 0, int(ms));
    if (!script_keyboard_will_hide.empty())
        script_textbox_keyboard_will_hide(this, script_keyboard_will_hide.c_str(), 0, ms);
}

void stextbox::keyboard_did_hide(engine::ime_keyboard_notification_info& info) {
    if (!is_current_focus() || script_keyboard_did_hide.empty()) return;
    script_textbox_keyboard_did_hide(this, script_keyboard_did_hide.c_str(), 0, keyboard_ms(info));
}

// ---- events

bool script_textbox(stextbox* t, const char* fn, const char* kind, const char* text) {
    // The box lives through the call: the script may release it.
    clib::ref_ptr<stextbox> keep(t);
    // A null box is reported to the script as id 0.
    double id = t ? double(t->get_pid()) : 0;
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, id);
            lua_pushstring(L, kind);
            // The returned number is the count of arguments pushed: id and kind alone without a
            // text, and the text as a third when there is one, even an empty one.
            if (!text) return 2;
            lua_pushstring(L, text);
            return 3;
        },
        clib::script_result_boolean, endings_textbox);
}

bool script_textbox_ondelete(stextbox* t, const char* fn, const char* text) {
    return script_textbox(t, fn, "ondelete", text);
}
bool script_textbox_oninsert(stextbox* t, const char* fn, const char* text) {
    return script_textbox(t, fn, "oninsert", text);
}
bool script_textbox_onchange(stextbox* t, const char* fn) {
    return script_textbox(t, fn, "onchange", nullptr);
}
bool script_textbox_onenter(stextbox* t, const char* fn) {
    return script_textbox(t, fn, "onenter", nullptr);
}
bool script_textbox_unfocus(stextbox* t, const char* fn) {
    return script_textbox(t, fn, "unfocus", nullptr);
}
bool script_textbox_focus(stextbox* t, const char* fn) {
    return script_textbox(t, fn, "foucs", nullptr);
}

// Unlike the text events, the script gets a single table with the fields id, type, tary and
// duration. Each lua_setfield() takes the value off the stack, which leaves the table on top for
// the next field.
bool script_textbox_keyboard_event(stextbox* t, const char* fn, const char* kind, int tary,
                                   unsigned duration) {
    clib::ref_ptr<stextbox> keep(t);
    double id = t ? double(t->get_pid()) : 0;
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            lua_pushnumber(L, id);
            lua_setfield(L, -2, "id");
            lua_pushstring(L, kind);
            lua_setfield(L, -2, "type");
            lua_pushnumber(L, tary);
            lua_setfield(L, -2, "tary");
            lua_pushnumber(L, duration);
            lua_setfield(L, -2, "duration");
            return 1;
        },
        clib::script_result_boolean, endings_keyboard);
}

bool script_textbox_keyboard_did_hide(stextbox* t, const char* fn, int tary, unsigned duration) {
    return script_textbox_keyboard_event(t, fn, "did_hide", tary, duration);
}
bool script_textbox_keyboard_will_hide(stextbox* t, const char* fn, int tary, unsigned duration) {
    return script_textbox_keyboard_event(t, fn, "will_hide", tary, duration);
}
bool script_textbox_keyboard_did_show(stextbox* t, const char* fn, int tary, unsigned duration) {
    return script_textbox_keyboard_event(t, fn, "did_show", tary, duration);
}
bool script_textbox_keyboard_will_show(stextbox* t, const char* fn, int tary, unsigned duration) {
    return script_textbox_keyboard_event(t, fn, "will_show", tary, duration);
}

}  // namespace sui

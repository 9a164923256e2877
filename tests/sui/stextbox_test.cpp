// test-labels: gl
// The text box driven through the engine's input-method dispatcher, with its events recorded by a Lua
// function on the script engine: the width limit and the cut, password mode, line feeds, deleting,
// the layout flip, the cursor's blink (pixels), the keyboard shift, focus moving between boxes, the
// log without typed text and the box's reference count across events.
#include "sui/stextbox.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/android/android_log.h"
#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/ime_dispatcher.h"
#include "platform/engine/matrix.h"
#include "platform/engine/shader_cache.h"
#include "sui/font_resources_manager.h"
#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using sui::stextbox;
using rgba = std::array<std::uint8_t, 4>;

constexpr int W = 80;
constexpr int H = 80;

// Written as UTF-8 bytes, so the byte counts checked below don't depend on how the source is
// encoded.
const char* const zhong = "\xE4\xB8\xAD";  // a three-byte character
const char* const e_acute = "\xC3\xA9";    // a two-byte character

// The script host base supplies open, run, close and the engine whose Lua state keeps the recorded
// events.
class textbox_test : public ::testing::Test, protected test_support::script_host {
protected:
    // Members are destroyed in reverse order, so the GL context outlives the scene, the fake
    // renderer and whatever they release.
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer fake{10, 12};
    engine::node* root = nullptr;  // the running scene
    engine::ime_dispatcher& ime = engine::ime_dispatcher::shared_dispatcher();

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        root = scene.root();
        sui::font_resources_manager::get_instance().clear();
        open({});
        // An event without text is recorded as its bare kind, one with text as kind|text; that is
        // how the tests tell a refused insert from an accepted one. Keyboard events become
        // type|shift|milliseconds.
        ASSERT_EQ(run(R"(
            events = {}
            function rec(id, kind, text) events[#events + 1] = kind .. (text and ('|' .. text) or '') end
            function krec(t) events[#events + 1] = t.type .. '|' .. t.tary .. '|' .. t.duration end
        )"),
                  "");
    }

    void TearDown() override {
        // The manager is a singleton that outlives the test. Focus is dropped and one update run
        // while the script is still open, so the next test doesn't inherit this one's focus.
        sui::smanager::get_instance().set_curr_focus(nullptr);
        sui::smanager::get_instance().update(0);
        close();
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
        // Static, thus shared by all boxes: a test that leaves the keyboard up would change the
        // next one's start.
        stextbox::keyboard_is_show_ = false;
    }

    // A box with one reference for the test, every event recorded.
    clib::ref_ptr<stextbox> make(int x = 10, int y = 10) {
        auto* raw = new stextbox();
        raw->engine::node::set_parent(root);
        raw->set_position(x, y);
        // Pointers to the box's own fields, so the loop sets the names in place.
        for (clib::string* name : {&raw->script_focus, &raw->script_unfocus, &raw->script_onenter,
                                   &raw->script_ondelete, &raw->script_onchange, &raw->script_oninsert})
            *name = "rec";
        for (clib::string* name : {&raw->script_keyboard_will_show, &raw->script_keyboard_did_show,
                                   &raw->script_keyboard_will_hide, &raw->script_keyboard_did_hide})
            *name = "krec";
        // The new box starts with one reference and held adds its own; dropping the first leaves
        // the test as the single owner.
        clib::ref_ptr<stextbox> held(raw);
        raw->del_ref();
        return held;
    }

    // The recorded events since the last call.
    std::vector<std::string> events() {
        // Walks the Lua table from index 1 to the first nil. The stack is balanced on each path:
        // every value is popped, then the table itself.
        lua_State* L = engine->get_vm();
        std::vector<std::string> out;
        lua_getglobal(L, "events");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            // The string is copied before the pop, because Lua guarantees the pointer only while
            // the value is on the stack.
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // A fresh table, so each call returns only what happened since the one before. Tests also
        // call this just to discard the events of their setup.
        run("events = {}");
        return out;
    }

    // Goes to whichever delegate holds the input method, not to a given box, so a box must have
    // focus to receive it.
    void type(const std::string& text) { ime.dispatch_insert_text(text.data(), int(text.size())); }

    // Draws the box alone, outside the frame loop. The matrix is pushed and popped so repeated
    // draws don't add up, and glFinish completes the drawing before pixels are read.
    void draw(stextbox* t) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::matrix_stack::push();
        t->visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }
};

using ev = std::vector<std::string>;

// The default limit is 20 columns. Width goes by character and not by byte: the two-byte and the
// three-byte character both count 2, so ten of either fill the box.
TEST_F(textbox_test, the_width_limit_counts_one_byte_characters_1_and_others_2) {
    struct row {
        const char* ch;
        int fit;
    } rows[] = {{"a", 20}, {e_acute, 10}, {zhong, 10}};
    for (const row& r : rows) {
        auto t = make();
        ASSERT_TRUE(t->focus());
        events();
        for (int i = 0; i < r.fit; ++i) type(r.ch);
        EXPECT_EQ(t->get_shown_width(), 20) << r.ch;
        EXPECT_EQ(events().size(), std::size_t(2 * r.fit));  // insert and change each
        // One character too many is refused whole: an insert event without text is sent, and no
        // change event follows.
        type(r.ch);
        EXPECT_EQ(events(), ev{"oninsert"}) << r.ch;  // refused: no text
        EXPECT_EQ(std::string(t->get_text_utf8()).size(), std::strlen(r.ch) * r.fit);
        // Gives up the input method before this row's box is released and the next one asks for
        // it.
        t->unfocus();
    }
}

TEST_F(textbox_test, set_text_cuts_to_whole_characters_within_the_limit) {
    // A character that would pass the limit ends the text, even if a column stays free: with limit
    // 3, two wide characters need 4, so one is kept and a column is left over. In the last row 1 +
    // 2 + 1 fills the limit of 4 exactly.
    struct row {
        unsigned max;
        std::string text;
        std::string kept;
    } rows[] = {
        {2, "abc", "ab"},
        {2, std::string("a") + zhong, "a"},
        {3, std::string(zhong) + zhong, zhong},
        {1, zhong, ""},
        {4, std::string("a") + e_acute + "b", std::string("a") + e_acute + "b"},
    };
    for (const row& r : rows) {
        auto t = make();
        t->set_max_length(r.max);
        t->set_text_utf8(r.text.c_str());
        EXPECT_EQ(std::string(t->get_text_utf8()), r.kept) << r.text;
    }
}

TEST_F(textbox_test, password_mode_shows_the_mask_and_limits_the_typed_width) {
    auto t = make();
    t->set_is_password(true, "*");
    t->set_max_length(6);
    ASSERT_TRUE(t->focus());
    // Three characters of width 2 use up the limit of 6.
    for (int i = 0; i < 3; ++i) type(zhong);
    EXPECT_STREQ(t->get_text(), "***");
    // The shown width measures the mask, one column per asterisk, while the limit is checked
    // against the real text.
    EXPECT_EQ(t->get_shown_width(), 3);
    EXPECT_EQ(std::string(t->get_text_utf8()).size(), 9u);
    events();
    type("a");  // typed width 6 + 1 > 6, though only 3 asterisks show
    EXPECT_EQ(events(), ev{"oninsert"});
    // The input method is given the real text of three 3-byte characters, not the mask.
    EXPECT_EQ(std::string(ime.get_content_text()).size(), 9u);
}

TEST_F(textbox_test, line_feeds_end_a_single_line_and_stay_in_a_multi_line_box) {
    // Must exist before the typing, or the lines checked below would be missed.
    platform::scoped_log_capture log;
    auto t = make();
    ASSERT_TRUE(t->focus());
    events();
    type("ab\ncd");
    EXPECT_STREQ(t->get_text_utf8(), "ab");
    // Only the part before the line feed is inserted, then enter is reported; "cd" is dropped.
    EXPECT_EQ(events(), (ev{"oninsert|ab", "onchange", "onenter"}));
    // Nothing stands before this line feed, so there is no insert or change event, just enter.
    type("\n");
    EXPECT_EQ(events(), ev{"onenter"});
    EXPECT_STREQ(t->get_text_utf8(), "ab");
    // The log names the line feed's place, never the typed text.
    EXPECT_TRUE(log.contains("[textbox]"));
    // The line feed is at byte 2 of the 5 bytes in "ab\ncd".
    EXPECT_TRUE(log.contains("len:2, all len:5"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("cd"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("ab"), std::string::npos) << line.text;
    }

    t->set_is_multiline(true);
    t->set_text_utf8("");
    // Setting the text sends a change event of its own, which is discarded here.
    events();
    type("ab\ncd");
    EXPECT_STREQ(t->get_text_utf8(), "ab\ncd");
    EXPECT_EQ(events(), (ev{"oninsert|ab\ncd", "onchange"}));
}

// The length argument alone bounds the read. The array has no terminator, and its third byte must
// not show up in the text.
TEST_F(textbox_test, insert_reads_only_the_given_length) {
    auto t = make();
    ASSERT_TRUE(t->focus());
    const char bytes[3] = {'x', 'y', 'z'};  // no terminating zero
    t->insert_text(bytes, 2);
    EXPECT_STREQ(t->get_text_utf8(), "xy");
    // A null pointer or a zero length changes nothing, whatever the other argument says.
    t->insert_text(nullptr, 3);
    t->insert_text("q", 0);
    EXPECT_STREQ(t->get_text_utf8(), "xy");
}

TEST_F(textbox_test, delete_backward_removes_one_whole_character) {
    auto t = make();
    ASSERT_TRUE(t->focus());
    type(std::string("a") + zhong);
    events();
    ime.dispatch_delete_backward();
    EXPECT_STREQ(t->get_text_utf8(), "a");
    // All three bytes go in one step, and the delete event carries the removed character.
    EXPECT_EQ(events(), (ev{std::string("ondelete|") + zhong, "onchange"}));
    ime.dispatch_delete_backward();
    ime.dispatch_delete_backward();  // empty: nothing
    EXPECT_EQ(events(), (ev{"ondelete|a", "onchange"}));

    // No lead byte stops the backward search, so it runs to the start of the text and both bytes
    // are removed together.
    t->set_text_utf8("\x80\x81");  // only continuation bytes: one run
    ime.dispatch_delete_backward();
    EXPECT_STREQ(t->get_text_utf8(), "");
}

// Glyphs are 10 wide, so "ab" takes 20 of the 30 and stays left, while "abcd" takes 40 and flips
// right. The low four bits of the layout hold the horizontal side and the high four the vertical
// one, which the flip must leave alone.
TEST_F(textbox_test, a_text_wider_than_the_box_aligns_right) {
    auto t = make();
    t->set_width_height(30, 20);
    ASSERT_TRUE(t->focus());
    type("ab");
    EXPECT_EQ(t->get_layout() & 0x0F, sui::sui_text_layout_left);
    type("cd");  // 40 > 30
    EXPECT_EQ(t->get_layout() & 0x0F, sui::sui_text_layout_right);
    EXPECT_EQ(t->get_layout() & 0xF0, sui::sui_text_layout_top);
    // The box's 30 less the text's 40.
    EXPECT_EQ(t->get_end_x(), -10);  // the end stays visible
    // Back to two glyphs, 20 wide, which fit again and restore the left side.
    ime.dispatch_delete_backward();
    ime.dispatch_delete_backward();
    EXPECT_EQ(t->get_layout() & 0x0F, sui::sui_text_layout_left);
}

TEST_F(textbox_test, the_cursor_blinks_from_the_first_update_for_400_of_every_800_ms) {
    // Makes the glyphs solid, so the text pixel read at the end has the full font colour.
    fake.value = 255;
    auto t = make();
    t->set_width_height(60, 20);
    t->set_font_color(0xFF00FF00);
    ASSERT_TRUE(t->focus());
    type("ab");
    // Cursor at x = 20 + 1 in the box: screen column 31, rows 10..29.
    int cx = 10 + int(t->get_cursor()[0]);
    // The advances add up to 0, 1, 399, 400 and 800 ms. The cursor is hidden at 0 because the
    // blink hasn't started, shown up to 399, hidden from 400, and shown again as the second period
    // begins at 800.
    struct row {
        unsigned advance;
        bool shown;
    } rows[] = {{0, false}, {1, true}, {398, true}, {1, false}, {400, true}};
    for (const row& r : rows) {
        t->update(r.advance);
        draw(t.get());
        // A thin line may land on either side of its coordinate, so the neighbouring columns count
        // too.
        bool lit =
            ctx.pixel(cx, 20)[1] > 200 || ctx.pixel(cx - 1, 20)[1] > 200 || ctx.pixel(cx + 1, 20)[1] > 200;
        EXPECT_EQ(lit, r.shown) << "at " << t->get_blink_time() << " ms";
    }
    EXPECT_EQ(ctx.pixel(14, 24), (rgba{0, 255, 0, 255}));  // the text itself
    // Losing focus sets the blink time back to zero, so the next focus starts with a hidden cursor
    // again.
    t->unfocus();
    EXPECT_EQ(t->get_blink_time(), 0u);
}

TEST_F(textbox_test, the_keyboard_slides_the_ui_up_to_40_points_below_the_cursor) {
    auto low = make(10, 60);  // node origin at y = 20 (GL), cursor bottom at 0
    ASSERT_TRUE(low->focus());
    events();
    // The start and end rectangles of the keyboard, then the seconds it takes. The end height of
    // 30 becomes the keyboard top, and 0.25 s is reported to the script as 250 ms.
    engine::ime_keyboard_notification_info info{{{0, 0}, {80, 0}}, {{0, 0}, {80, 30}}, 0.25f};
    ime.dispatch_keyboard_will_show(info);
    EXPECT_TRUE(stextbox::keyboard_is_show_);
    EXPECT_EQ(low->get_keyboard_top(), 30);
    // m = 20 - 20 - 40 < 30: shift = 30 - max(m, 0) = 30.
    EXPECT_EQ(events(), ev{"will_show|-30|250"});
    ime.dispatch_keyboard_did_show(info);
    ime.dispatch_keyboard_will_hide(info);
    ime.dispatch_keyboard_did_hide(info);
    EXPECT_FALSE(stextbox::keyboard_is_show_);
    // Only the will-show event carries a shift; the other three report 0 with the same duration.
    EXPECT_EQ(events(), (ev{"did_show|0|250", "will_hide|0|250", "did_hide|0|250"}));
    // With this box out of focus, the next keyboard events are reported by the other box alone.
    low->unfocus();

    auto high = make(10, 0);  // m = 80 - 20 - 40 = 20 > 10: no shift
    ASSERT_TRUE(high->focus());
    events();
    engine::ime_keyboard_notification_info small{{{0, 0}, {80, 0}}, {{0, 0}, {80, 10}}, 0.5f};
    ime.dispatch_keyboard_will_show(small);
    small.duration = -3;  // a nonsense duration: no time
    ime.dispatch_keyboard_will_show(small);
    EXPECT_EQ(events(), (ev{"will_show|0|500", "will_show|0|0"}));
}

TEST_F(textbox_test, focus_moves_from_a_to_b_with_one_unfocus_for_a) {
    auto a = make();
    auto b = make();
    a->script_focus = a->script_unfocus = "";
    // Both boxes write to the same list, so the first one gets a recorder with a prefix to tell
    // them apart.
    run("function arec(id, kind) events[#events + 1] = 'a:' .. kind end");
    a->script_focus = a->script_unfocus = "arec";
    ASSERT_TRUE(a->focus());
    EXPECT_TRUE(a->focus());  // already: nothing more
    ASSERT_TRUE(b->focus());
    // Taking the input method makes the old holder let go first, hence a's unfocus comes before
    // b's own event. The kind is compared exactly as the box spells it.
    EXPECT_EQ(events(), (ev{"a:foucs", "a:unfocus", "foucs"}));
    auto& m = sui::smanager::get_instance();
    // The manager and the dispatcher know the box through different base classes, so both must
    // agree on who has the focus.
    EXPECT_EQ(m.get_curr_focus(), static_cast<sui::sfocusable*>(b.get()));
    EXPECT_EQ(ime.get_current_delegate(), static_cast<engine::ime_delegate*>(b.get()));
    a->unfocus();  // not focused: no event, B keeps the focus
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(m.get_curr_focus(), static_cast<sui::sfocusable*>(b.get()));
    EXPECT_TRUE(scene.view().is_ime_keyboard_open());
    b->unfocus();
    EXPECT_EQ(m.get_curr_focus(), nullptr);
    EXPECT_FALSE(scene.view().is_ime_keyboard_open());
    // The update list is checked after an update has run, when the unfocused box must be gone from
    // it.
    m.update(0);
    for (sui::sui_object* o : m.get_update_list()) EXPECT_NE(o, static_cast<sui::sui_object*>(b.get()));
}

// A delegate that holds the input method and will not let go.
class stubborn : public engine::ime_delegate {
protected:
    bool can_attach_with_ime() override { return true; }
    // Refusing to detach keeps every other delegate from attaching, which makes the box's focus
    // call fail.
    bool can_detach_with_ime() override { return false; }
};

TEST_F(textbox_test, a_failed_attach_still_sends_the_focus_event) {
    stubborn other;
    ASSERT_TRUE(other.attach_with_ime());
    auto t = make();
    events();
    EXPECT_FALSE(t->focus());
    EXPECT_FALSE(t->is_focused());
    // The event doesn't prove that focus was gained; only the return value or is_focused tells.
    EXPECT_EQ(events(), ev{"foucs"});
    type("x");  // not the current delegate
    EXPECT_STREQ(t->get_text_utf8(), "");
}

TEST_F(textbox_test, events_leave_the_reference_count_as_it_was) {
    auto t = make();
    ASSERT_TRUE(t->focus());
    events();
    // Taken after focusing, so the comparison covers the events alone.
    int before = t->get_ref();
    for (int i = 0; i < 250; ++i) {
        type("a");
        ime.dispatch_delete_backward();
        type("\n");
        // Also keeps the text at one character, so the limit is never reached and each round sends
        // the same six events. The change event comes even when the text was already "b".
        t->set_text_utf8("b");
    }
    EXPECT_EQ(events().size(), 1500u);  // insert, change, delete, change, enter, change: 6 x 250
    EXPECT_EQ(t->get_ref(), before);
}

TEST_F(textbox_test, a_record_sets_password_limit_and_lines) {
    sui::sdata_textbox rec(sui::sui_type_textbox, nullptr);
    rec.font_name = "Arial";
    rec.font_size = 20;
    rec.font_color = 0xFFFFFFFF;
    rec.layout = 0x11;
    rec.multi_line = 0;
    rec.password = 1;
    rec.max_length = 6;
    rec.textbox_multi_line = 1;  // decides over the label's switch
    auto t = make();
    ASSERT_TRUE(t->init(&rec));
    EXPECT_TRUE(t->get_is_password());
    EXPECT_EQ(t->get_max_length(), 6u);
    EXPECT_TRUE(t->get_is_multiline());
    t->set_text_utf8("abcdefgh");
    // The eight characters are first cut to the limit of 6 and then masked. The record names no
    // mask character, so the asterisk is the default.
    EXPECT_STREQ(t->get_text(), "******");
}

TEST_F(textbox_test, a_touch_ending_on_the_box_focuses_it_and_one_ending_elsewhere_unfocuses) {
    auto t = make();
    t->set_width_height(60, 20);
    // Touches are tested against the screen box that drawing works out, so the box must be drawn
    // once first.
    draw(t.get());  // the screen box (10, 10, 60, 20)
    auto at = [](float x, float y) {
        sui::touch_list touches;
        touches.push_back(sui::stouch{1, x, y, x, y, 0});
        return touches;
    };
    // (20, 15) lies within x 10 to 70 and y 10 to 30; (75, 75) is outside both ranges.
    auto on = at(20, 15), off = at(75, 75);
    EXPECT_TRUE(t->on_touch_begin(on));
    EXPECT_FALSE(t->on_touch_begin(off));
    events();
    t->on_touch_end(on);
    EXPECT_TRUE(t->is_focused());
    // The box also acts on a touch that ends outside it, although it refused that touch's
    // beginning.
    t->on_touch_end(off);
    EXPECT_FALSE(t->is_focused());
    EXPECT_EQ(events(), (ev{"foucs", "unfocus"}));
    // With touches switched off, even a point inside the box is refused.
    t->set_touch_event(false);
    EXPECT_FALSE(t->on_touch_begin(on));
}

TEST_F(textbox_test, factory_makes_a_text_box) {
    sui::sbase* made = sui::sbase_factory::create_sbase(sui::sui_type_textbox);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<stextbox*>(made), nullptr);
    EXPECT_EQ(made->get_type(), sui::sui_type_textbox);
    // A text box takes touches from the start, with no call to set_touch_event, as the touch test
    // above relies on.
    EXPECT_TRUE(made->receive_touch_event());
    made->del_ref();
}

}  // namespace

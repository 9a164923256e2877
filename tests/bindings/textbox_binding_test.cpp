// test-labels: gl
// The text box from Lua: start values, the maximum length's cut, the ten callback names set by script
// (nil and "" switch an event off), event sequences through the engine's input-method dispatcher with
// the box's id, the keyboard notices as tables, no typed text in the log, and the box's references
// back after the events.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "bindings/stextbox.h"
#include "bindings/sui.h"
#include "platform/android/android_log.h"
#include "platform/engine/ime_dispatcher.h"
#include "sui/font_resources_manager.h"
#include "sui/smanager.h"
#include "sui/stextbox.h"
#include "tests/bindings/service_script.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using sui::stextbox;

// The box lives in the Lua global t, and the C++ side looks it up through box() when needed. The
// context is declared before the scene, so it is created first and destroyed last.
class textbox_binding_test : public ::testing::Test, protected test_support::script_host {
protected:
    test_support::gl_context ctx{80, 80};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer fake{10, 12};
    engine::ime_dispatcher& ime = engine::ime_dispatcher::shared_dispatcher();

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(80, 80);
        sui::font_resources_manager::get_instance().clear();
        open({&swrap::luaopen_sui});
        // rec checks the id against the box and notes the kind, with "|text" only if a text was
        // passed; krec writes the fields of a keyboard notice. Lua's taken() returns the notes and
        // empties them, so each check sees only new events.
        ASSERT_EQ(run(R"(
            events = ''
            function rec(id, kind, text)
                eq(id, t:get_pid(), 'the box id')
                events = events .. kind .. (text and ('|' .. text) or '') .. ' '
            end
            function krec(k) events = events .. k.type .. '|' .. k.tary .. '|' .. k.duration .. ' ' end
            function taken() local e = events events = '' return e end
            t = stextbox.create_stextbox()
        )"),
                  "");
        // The qualified name calls the node's own set_parent directly, whatever stextbox declares
        // or overrides.
        box()->engine::node::set_parent(scene.root());
    }
    // Order matters. Focus is dropped and update(0) applies queued removals, then the box leaves
    // the scene, and t is cleared and collected while the Lua state is still open. The managers
    // and the scene go last. The keyboard flag is static and would otherwise carry over into the
    // next test.
    void TearDown() override {
        sui::smanager::get_instance().set_curr_focus(nullptr);
        sui::smanager::get_instance().update(0);
        if (stextbox* t = box()) t->engine::node::set_parent(nullptr);
        run("t = nil");
        collect();
        close();
        sui::smanager::get_instance().clear();
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
        stextbox::keyboard_is_show_ = false;
    }
    // Returns a borrowed pointer, kept alive by the userdata in t, or null if t does not convert
    // to a text box.
    stextbox* box() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "t");
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<stextbox>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<stextbox*>(p) : nullptr;
    }
    // Sends the text the way the input method does, with its length in bytes.
    void type(const std::string& text) { ime.dispatch_insert_text(text.data(), int(text.size())); }
    // The events recorded since the last call.
    std::string taken() {
        lua_State* L = engine->get_vm();
        run("last = taken()");
        lua_getglobal(L, "last");
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return out;
    }
};

// The limit of 3 is not a count of letters: the two-byte \195\169 uses two places and a the third,
// so b is cut. keyboard_is_show takes no box, hence the allowed count of 0..0.
TEST_F(textbox_binding_test, start_values_and_the_maximum_length) {
    EXPECT_EQ(run(R"(
        eq(t:get_max_length(), 20, 'max') eq(t:get_layout(), 17, 'layout')
        eq(stextbox.keyboard_is_show(), false, 'keyboard')
        eq(err(t.set_max_length, t, -1), 'number must not be negative', 'negative')
        eq(err(stextbox.keyboard_is_show, 1), 'Error in keyboard_is_show expected 0..0 args, got 1', 'count')
        eq(err(t.set_script_onchange, t, {}),
           "Error in sui::stextbox::set_script_onchange (arg 2), expected 'char const *' got 'table'", 'kind')
        t:set_max_length(3) t:set_text_utf8('abcdef') eq(t:get_text_utf8(), 'abc', 'cut to 3')
        t:set_text_utf8('\195\169ab') eq(t:get_text_utf8(), '\195\169a', 'two and one')
        eq(t:get_max_length(), 3, 'kept')
    )"),
              "");
}

TEST_F(textbox_binding_test, events_reach_the_names_the_script_set) {
    platform::scoped_log_capture log;
    ASSERT_EQ(run(R"(
        for _, e in ipairs({'focus', 'unfocus', 'onenter', 'oninsert', 'ondelete', 'onchange'}) do
            t['set_script_' .. e](t, 'rec')
        end
        for _, e in ipairs({'will_show', 'did_show', 'will_hide', 'did_hide'}) do
            t['set_script_keyboard_' .. e](t, 'krec')
        end
        t:set_max_length(4)
    )"),
              "");
    stextbox* t = box();
    ASSERT_NE(t, nullptr);
    // Read before the first event, to compare with the count after the last one.
    int refs = t->get_ref();
    EXPECT_EQ(run("eq(t:focus(), true, 'focus')"), "");
    EXPECT_EQ(taken(), "foucs ");
    // Focusing a box that already has the focus succeeds but sends no second event.
    EXPECT_EQ(run("eq(t:focus(), true, 'again')"), "");
    EXPECT_EQ(taken(), "");
    type("pw");
    EXPECT_EQ(taken(), "oninsert|pw onchange ");
    ime.dispatch_delete_backward();
    EXPECT_EQ(taken(), "ondelete|w onchange ");
    // The text is p at this point, and 1 + 4 exceeds the limit of 4, so nothing is inserted:
    // oninsert comes without text and onchange does not follow.
    type("xyzq");  // past the maximum: refused, no text passed
    EXPECT_EQ(taken(), "oninsert ");
    // The newline is not stored; it becomes onenter, after the insertion of a has been reported.
    type("a\n");
    EXPECT_EQ(taken(), "oninsert|a onchange onenter ");
    // The keyboard grows from height 0 to 10 in 0.25 seconds, which the script sees as a duration
    // of 250.
    engine::ime_keyboard_notification_info info{{{0, 0}, {80, 0}}, {{0, 0}, {80, 10}}, 0.25f};
    ime.dispatch_keyboard_will_show(info);
    EXPECT_EQ(run("eq(stextbox.keyboard_is_show(), true, 'shown')"), "");
    ime.dispatch_keyboard_did_show(info);
    EXPECT_EQ(taken(), "will_show|-10|250 did_show|0|250 ");  // moved up clear of the keyboard
    // nil and "" switch events off; the others keep calling.
    ASSERT_EQ(run("t:set_script_onchange(nil) t:set_script_oninsert('') t:set_script_keyboard_did_hide(nil)"),
              "");
    // b is still inserted and deleted, but with oninsert and onchange off only ondelete reports
    // it.
    type("b");
    ime.dispatch_delete_backward();
    ime.dispatch_keyboard_will_hide(info);
    ime.dispatch_keyboard_did_hide(info);
    EXPECT_EQ(taken(), "ondelete|b will_hide|0|250 ");
    EXPECT_EQ(run("eq(t:unfocus(), false, 'unfocus') eq(t:unfocus(), false, 'twice')"), "");
    EXPECT_EQ(taken(), "unfocus ");
    // The text went from pw to p, pa, pab and back to pa; the refused xyzq left no trace.
    EXPECT_EQ(run("eq(t:get_text_utf8(), 'pa', 'typed')"), "");
    sui::smanager::get_instance().update(0);  // applies the queued update-list removal
    EXPECT_EQ(t->get_ref(), refs) << "each event held its reference for the call only";
    for (const auto& line : log.lines()) {
        for (const char* typed : {"pw", "xyzq"})
            EXPECT_EQ(line.text.find(typed), std::string::npos) << line.text;
    }
}

}  // namespace

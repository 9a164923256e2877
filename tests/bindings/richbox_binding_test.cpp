// test-labels: gl
// The rich box from Lua over the fixed 10-pixel glyph advances (line height 20 at size 20): text runs
// cut into lines as a table of cases, the four insert forms by count and their refusal, widgets,
// remove_all, the line space applied at the next insertion, and the motion settings.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "bindings/srichbox.h"
#include "bindings/sui.h"
#include "sui/font_resources_manager.h"
#include "sui/smanager.h"
#include "sui/srichbox.h"
#include "tests/bindings/service_script.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

// The fixture joins a small GL setup with the script host, whose open, run, collect and close
// drive the Lua side. The font and UI managers are singletons that outlive a test, so they are
// cleared by hand in SetUp or TearDown, where the context and the doubles come and go as members.
class richbox_binding_test : public ::testing::Test, protected test_support::script_host {
protected:
    // Declared first, so the context is constructed before the scene and the renderer double and
    // destroyed after them.
    test_support::gl_context ctx{120, 120};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer fake{10, 12};

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(120, 120);
        sui::font_resources_manager::get_instance().clear();
        open({&swrap::luaopen_sui});
        // The Lua helper box(w) varies the width and fixes the height at 200, so a line count
        // depends on the width alone. An empty string from run() is what counts as success, here
        // and in the tests below.
        ASSERT_EQ(run("function box(w) local r = srichbox.create_srichbox() r:set_width_height(w, 200) "
                      "return r end"),
                  "");
    }
    // The order matters: the globals r and w are dropped and collected while the Lua state is
    // still open, then the state closes, and the singletons and the scene go after it. Collecting
    // later would leave widgets alive while the managers under them are cleared.
    void TearDown() override {
        run("r, w = nil");
        collect();
        close();
        sui::smanager::get_instance().clear();
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
    }
};

// Each row gets a box of its own, so rows are independent and may be reordered or added freely.
// Line counts follow from the 10-pixel advance: 12 glyphs at width 100 need 120 pixels and so 2
// lines, 21 glyphs need 3.
TEST_F(richbox_binding_test, text_runs_fill_lines) {
    // A row's calls must start with "r:", and that text must not occur inside the last call,
    // because the loop below finds the last call by searching for it.
    struct row {
        const char* calls;  // on a new box r of the given width
        int width;
        // This is the height of the lines the call touched, not of the whole box: 'abc' followed
        // by 'de' on a new line answers 20 while two lines stand.
        int result;  // of the last call
        int lines;
    } rows[] = {
        {"r:insert_utf8('', 'Arial', 20, -1, 0)", 100, 0, 0},
        {"r:insert_utf8(nil, 'Arial', 20, -1, 0)", 100, 0, 0},
        {"r:insert_utf8('abc', 'Arial', 20, -1, 0)", 100, 20, 1},
        {"r:insert_utf8('abcdefghijkl', nil, 20, 0xFFFFFFFF, 0)", 100, 40, 2},
        {"r:insert_utf8('abcdefghijklmnopqrstu', '', 20, -1, 0)", 100, 60, 3},
        {"r:insert_utf8('abc', 'Arial', 20, -1, 0) r:insert_utf8('de', 'Arial', 20, -1, 0)", 100, 20, 1},
        {"r:insert_utf8('abc', 'Arial', 20, -1, 0) r:insert_utf8('de', 'Arial', 20, -1, 0, true)", 100, 20,
         2},
        {"r:insert_utf8('abc', 'Arial', 20, -1, 0, -1, 1.5)", 100, 20, 1},
        {"r:insert_utf8('abc', 'Arial', 20, -1, 0) r:insert_utf8('d', 'Arial', 20, -1, 0, -1, 1.5, true)",
         100, 20, 2},
        {"r:insert_utf8('abcd', 'Arial', 20, -1, 5)", 30, 40, 2},  // 15 per glyph with spacing: two a line
        {"r:insert_utf8('abc', 'Arial', 20, -1, 0)", 4, 60, 3},    // narrower than a glyph: one a line
        {"r:insert_utf8('ab\\ncd', 'Arial', 20, -1, 0)", 100, 40, 2},
        {"r:insert_gbk('abc', 'Arial', 20, -1, 0)", 100, 20, 1},
        {"r:insert_gbk('abc', 'Arial', 20, -1, 0) r:insert_gbk('d', 'Arial', 20, -1, 0, true)", 100, 20, 2},
        {"r:insert_gbk('', 'Arial', 20, -1, 0)", 100, 0, 0},
    };
    for (const row& x : rows) {
        // The last call's result is what is checked; the earlier ones of a row only fill.
        std::string calls = x.calls;
        // Splits the row at its last "r:". With two insertions the first stays a plain statement
        // and the second becomes the value assigned to got; with one insertion the position is 0
        // and the part before it is empty.
        std::size_t last = calls.rfind("r:");
        // r is a global on purpose: the next row replaces it and TearDown can release the last
        // one.
        std::string code = "r = box(" + std::to_string(x.width) + ") " + calls.substr(0, last) +
                           " local got = " + calls.substr(last) + " eq(got, " + std::to_string(x.result) +
                           ", 'height') eq(r:get_line_size(), " + std::to_string(x.lines) + ", 'lines')";
        EXPECT_EQ(run(code), "") << x.calls;
    }
}

// One script carries a single box through all steps, so a step relies on what the earlier ones
// left behind.
TEST_F(richbox_binding_test, widgets_lines_and_settings) {
    // The heights come from lines of 20: three insertions with the new-line flag give 60. Setting
    // the space to 4 changes nothing until 'b' is inserted; it joins the third line, and the
    // result is 3 * 20 + 3 * 4 = 72, so the space counts once per line, the last included. The
    // script keeps w, which is why its parent can still be asked for after remove_all.
    EXPECT_EQ(run(R"(
        r = box(100)
        eq(r:insert(nil), false, 'nil')
        w = srectangle.create_srectangle() w:set_width_height(60, 30)
        eq(r:insert(w), true, 'widget') eq(r:insert(slabel.create_slabel(), true), true, 'on a new line')
        eq(r:get_line_size(), 2, 'two lines')
        eq(swrap_type(sbase.get_parent(w)), 'sui::srichbox *', 'the box is the parent')
        eq(r:remove_all(), true, 'remove_all') eq(r:get_line_size(), 0, 'no lines')
        eq(r:get_all_height(), 0, 'no height after remove_all')
        eq(sbase.get_parent(w), nil, 'let go')
        for i = 1, 3 do r:insert_utf8('a', 'Arial', 20, -1, 0, true) end
        eq(r:get_all_height(), 60, 'three lines')
        r:set_line_space(4) eq(r:get_line_space(), 4, 'space')
        eq(r:get_all_height(), 60, 'not laid out again yet')
        r:insert_utf8('b', 'Arial', 20, -1, 0)
        eq(r:get_all_height(), 72, 'three gaps of 4')
        eq(r:get_move_return_time(), 300, 'return time') eq(r:is_move(), false, 'still')
        r:set_real_distance(-7) eq(r:get_real_distance(), -7, 'distance')
        eq(err(r.set_move_action_length, r, -1), 'number must not be negative', 'negative length')
        r:set_move_end_script('done') r:set_move_end_script(nil)
    )"),
              "");
    lua_State* L = engine->get_vm();
    lua_getglobal(L, "r");
    bool ok = true;
    // A borrowed pointer: the global r still holds the box after the pop. Both the flag and the
    // pointer are checked before use.
    auto* r = static_cast<sui::srichbox*>(swrap::to_object(L, -1, swrap::type_of<sui::srichbox>(), ok));
    lua_pop(L, 1);
    ASSERT_TRUE(ok && r);
    // The script set 'done' just before nil, so an empty name shows the clearing and not merely
    // the initial state.
    EXPECT_STREQ(r->get_move_end_script(), "") << "nil clears the move-end name";
    const char* gbk =
        "Wrong arguments for overloaded function 'srichbox_insert_gbk'\n  Possible C/C++ prototypes are:\n"
        "    sui::srichbox::insert_gbk(char const *,char const *,int,double,int,bool)\n"
        "    sui::srichbox::insert_gbk(char const *,char const *,int,double,int)\n"
        "    sui::srichbox::insert_gbk(char const *,char const *,int,double,int,double,float,bool)\n"
        "    sui::srichbox::insert_gbk(char const *,char const *,int,double,int,double,float)\n";
    const char* insert =
        "Wrong arguments for overloaded function 'srichbox_insert'\n  Possible C/C++ prototypes are:\n"
        "    sui::srichbox::insert(sui::sbase *,bool)\n    sui::srichbox::insert(sui::sbase *)\n";
    const char* move =
        "Wrong arguments for overloaded function 'srichbox_move_effect'\n  Possible C/C++ prototypes are:\n"
        "    sui::srichbox::move_effect(int,int,unsigned int,float)\n"
        "    sui::srichbox::move_effect(int,int,unsigned int)\n";
    // The call text is pasted into err(...), so the function is written with a dot and r is passed
    // as its own first argument. A wrong count, or a 1 where a bool belongs, yields the overload
    // list; the -1 passes the choice of overload and fails at the unsigned conversion with a
    // message of its own.
    struct row {
        const char* call;
        const char* message;
    } rows[] = {
        {"r.insert_gbk, r, 'a', 'Arial', 20, -1", gbk},
        {"r.insert_gbk, r, 'a', 'Arial', 20, -1, 0, 1", gbk},
        {"r.insert, r, w, 1", insert},
        {"r.insert, r", insert},
        {"r.move_effect, r, 0, -50", move},
        {"r.move_effect, r, 0, -50, -1", "number must not be negative"},
    };
    // Lua's long brackets take the message as it is, with its quotes and line breaks, so no
    // escaping is needed.
    for (const row& x : rows)
        EXPECT_EQ(run(std::string("eq(err(") + x.call + "), [[" + x.message + "]], 'message')"), "")
            << x.call;
    std::string utf8 = std::string(gbk);
    // Turns the GBK list into the UTF-8 one, including the function name in the heading. The 10 is
    // the length of "insert_gbk"; the loop ends because the replacement does not contain the
    // searched text.
    for (std::size_t at; (at = utf8.find("insert_gbk")) != std::string::npos;)
        utf8.replace(at, 10, "insert_utf8");
    EXPECT_EQ(run("eq(err(r.insert_utf8, r, 'a'), [[" + utf8 + "]], 'utf8 list')"), "");
}

}  // namespace

// test-labels: gl
// The list and the list view from Lua on the test clock: start values, items by position, identity and
// id, get_at and get_component, the remove and move_effect overload lists, motions as a table (speed,
// no-motion cases, the end callback once), stop_move, pages of a grid (-372) and of a list without
// pages, and the direction switch laying out at once.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "bindings/slist.h"
#include "bindings/sui.h"
#include "platform/engine/matrix.h"
#include "sui/slist.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"

namespace {

// Builds lists from Lua, draws them through their C++ objects and reads the results back in Lua.
// The list under test must be the Lua global l, because both the drawing helper and the end
// callback look it up there. Time moves just when a test advances the manual clock, and a motion's
// new position is read after a draw at that time. The usual order is therefore start, draw,
// advance, draw, check.
class list_binding_test : public ::testing::Test, protected test_support::script_host {
protected:
    // Members are destroyed in reverse order, so the graphics context outlives the scene and the
    // clock declared after it. Its size matches the one given to scene.start.
    test_support::gl_context ctx{120, 120};
    test_support::gl_scene scene;
    test_support::manual_tick tick{5000};

    void SetUp() override {
        // A fatal failure here ends SetUp and skips the test body, so no widget is made without a
        // working context.
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(120, 120);
        open({&swrap::luaopen_sui});
        // These globals stay in the Lua state for the whole test. The end callback is handed to
        // lists by its name, 'on_end', so it has to be global; it also compares the event's id
        // with that of l, so an event from another list would be caught.
        ASSERT_EQ(run(R"(
            ends = 0
            function on_end(e) eq(e.type, 'move_effect_end', 'type') eq(e.id, l:get_pid(), 'id') ends = ends + 1 end
            function item(w, h) local r = srectangle.create_srectangle() r:set_width_height(w, h) return r end
            function filled(n, w, h, view)
                l = view and slistview.create_slistview() or slist.create_slist()
                l:set_width_height(100, 50)
                for i = 1, n do l:add_at_end(item(w, h)) end
                return l
            end
        )"),
                  "");
    }
    // The order matters: the Lua references are dropped and collected while the state is open,
    // then the state closes, and the scene stops last, after the manager has let go of its
    // widgets.
    void TearDown() override {
        run("l, a, b, c = nil");
        collect();
        close();
        sui::smanager::get_instance().clear();
        scene.stop();
    }
    // Returns a borrowed pointer, good only while the Lua global l keeps the list alive. The type
    // check reports through ok, and a mismatch gives null. The pop leaves the Lua stack as it was,
    // so repeated draws do not grow it.
    sui::slist* list() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "l");
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<sui::slist>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<sui::slist*>(p) : nullptr;
    }
    // Visits the list directly, so the tests need not show it through the manager. The push and
    // pop keep whatever the visit does to the matrix from reaching the next draw.
    void draw() {
        engine::matrix_stack::push();
        list()->visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
    }
};

TEST_F(list_binding_test, start_values_items_and_overloads) {
    // Inserting a at 0, b at 0 and c at 7 gives the order b, a, c, because a position beyond the
    // end appends. The removals then go by object, by id in a string and by id as a number, and a
    // second removal of a returns false.
    EXPECT_EQ(run(R"(
        l = slist.create_slist()
        eq(l:get_count(), 0, 'count') eq(l:get_offsetx(), 2, 'x gap') eq(l:get_offsety(), 2, 'y gap')
        eq(l:get_direction_style(), 0, 'style') eq(l:get_real_distance(), 0, 'distance')
        eq(l:need_boundary_detection(), true, 'boundary') eq(l:get_action_boundary(), 100, 'action boundary')
        eq(l:get_move_return_time(), 300, 'return') eq(l:is_move(), false, 'moving') eq(l:get_cur_page(), 1, 'page')
        a = item(10, 10) b = item(10, 10) c = sbutton.create_sbutton()
        eq(l:add_at(a, 0), true, 'a') eq(l:add_at(b, 0), true, 'b first') eq(l:add_at(c, 7), true, 'c appended')
        eq(l:add_at(nil, 0), false, 'nil') eq(l:add_at_end(nil), false, 'nil at the end')
        eq(l:get_at(0):get_pid(), b:get_pid(), 'b first') eq(l:get_at(2):get_pid(), c:get_pid(), 'c last')
        eq(swrap_type(l:get_at(2)), 'sui::sbase *', 'get_at pushes sbase')
        eq(l:get_at(3), nil, 'past the end') eq(l:remove_at(3), false, 'remove past the end')
        eq(swrap_type(l:get_component(2)), 'sui::scomponent *', 'a button as scomponent')
        eq(l:get_component(0), nil, 'a rectangle is no component') eq(l:get_component(9), nil, 'past the end')
        eq(l:remove(b), true, 'by identity') eq(l:remove(tostring(c:get_pid())), true, 'by id in a string')
        eq(l:remove(a:get_pid()), true, 'by id') eq(l:remove(a), false, 'gone') eq(l:get_count(), 0, 'empty')
        eq(sbase.get_parent(a), nil, 'let go')
        eq(swrap_type(slistview.create_slistview()), 'sui::slistview *', 'view')
        eq(l:remove_all(), true, 'remove_all')
    )"),
              "");
    const char* remove_list =
        "Wrong arguments for overloaded function 'slist_remove'\n  Possible C/C++ prototypes are:\n"
        "    sui::slist::remove(sui::sbase *)\n    sui::slist::remove(unsigned int)\n";
    const char* move_list =
        "Wrong arguments for overloaded function 'slist_move_effect'\n  Possible C/C++ prototypes are:\n"
        "    sui::slist::move_effect(int,int,unsigned int,float)\n    "
        "sui::slist::move_effect(int,int,unsigned int)\n";
    // Lua long brackets carry the expected text with its line breaks and single quotes unescaped.
    // A table fits neither remove overload, and a lone number is too short for both move_effect
    // overloads, so each failure must list the candidates.
    EXPECT_EQ(
        run(std::string("eq(err(l.remove, l, {}), [[") + remove_list +
            "]], 'remove') eq(err(l.move_effect, l, 0), [[" + move_list +
            "]], 'move') eq(err(l.set_cur_page, l, -1), 'number must not be negative', 'page') "
            "eq(err(l.set_direction_style, l, 'x'), \"Error in sui::slist::set_direction_style (arg 2), "
            "expected 'sui_direction_style' got 'string'\", 'style text')"),
        "");
}

TEST_F(list_binding_test, motions_on_the_clock) {
    // For the timed move, 300 of 600 ms covers half of -300, which is -150. With a speed the
    // duration is distance over speed: -300 / -0.5 is 600 ms, but -300 / 0.5 is -600 and starts
    // nothing. For move_sat, coming to rest after 200 ms at 0.001 means starting at -0.2, so the
    // distance is -0.2 * 200 / 2 = -20, reached before the first check.
    struct row {
        const char* start;  // with boundary detection off and the end callback set
        int at_300;         // real distance 300 ms later
        bool moving;        // still moving at 300 ms
        int at_end;         // after 700 ms
        int ends;           // callbacks by then
    } rows[] = {
        {"l:move_effect(0, -300, 600)", -150, true, -300, 1},
        {"l:move_effect(0, 0, 600)", 0, false, 0, 0},
        {"l:move_effect(0, -300, 0, 0.5)", 0, false, 0, 0},  // a negative duration: no motion
        {"l:move_effect(0, -300, 0, -0.5)", -150, true, -300, 1},
        {"l:move_sat(0, -100, 0.001, 200)", -20, false, -20, 1},  // -0.2 to rest, whatever the target
        {"l:move_vat(-0.5, 0, 100)", 0, false, 0, 0},             // no acceleration: no motion
        {"l:move_effect(0, -300, 600) l:set_move_end_script(nil)", -150, true, -300, 0},
    };
    for (const row& r : rows) {
        // Each row resets ends and makes a new list, so rows do not affect each other. The clock
        // is not reset, and just the time elapsed since the start counts. Turning boundary
        // detection off keeps the bounce back out of these numbers.
        ASSERT_EQ(run(std::string("ends = 0 filled(30, 20, 20) l:set_need_boundary(false) "
                                  "l:set_move_end_script('on_end') ") +
                      r.start),
                  "")
            << r.start;
        draw();
        tick.advance(300);
        draw();
        EXPECT_EQ(run("eq(l:get_real_distance(), " + std::to_string(r.at_300) +
                      ", 'at 300') eq(l:is_move(), " + (r.moving ? "true" : "false") + ", 'moving')"),
                  "")
            << r.start;
        // This brings the elapsed time to 700 ms, past the 600 ms motions. The second draw at the
        // same time would expose a callback made twice.
        tick.advance(400);
        draw();
        draw();
        EXPECT_EQ(run("eq(l:get_real_distance(), " + std::to_string(r.at_end) + ", 'at the end') eq(ends, " +
                      std::to_string(r.ends) + ", 'callbacks') eq(l:is_move(), false, 'ended')"),
                  "")
            << r.start;
    }
    ASSERT_EQ(run("ends = 0 filled(30, 20, 20) l:set_need_boundary(false) l:set_move_end_script('on_end') "
                  "l:move_effect(0, -300, 600)"),
              "");
    draw();
    // At 100 of 600 ms the list stands at -300 / 6 = -50. Stopping must freeze it there, so the
    // later 600 ms change nothing.
    tick.advance(100);
    draw();
    EXPECT_EQ(run("l:stop_move() eq(l:is_move(), false, 'stopped')"), "");
    tick.advance(600);
    draw();
    EXPECT_EQ(
        run("eq(ends, 0, 'no callback after stop_move') eq(l:get_real_distance(), -50, 'where it stood')"),
        "");
}

TEST_F(list_binding_test, a_motion_past_the_start_bounces_back_then_calls_once) {
    // Boundary detection is left at its default, on, so the target of 50, beyond the start of the
    // list, cannot hold.
    ASSERT_EQ(run("ends = 0 filled(10, 20, 20) l:set_move_end_script('on_end') l:move_effect(0, 50, 100)"),
              "");
    draw();
    tick.advance(100);
    draw();  // past the start: the bounce back begins, no callback yet
    EXPECT_EQ(run("eq(ends, 0, 'not yet') eq(l:is_move(), true, 'bouncing')"), "");
    // The default return time is 300 ms, so 150 ms lies inside the bounce and the distance must be
    // strictly between 0 and 50. The next 200 ms take it past the end.
    tick.advance(150);
    draw();
    EXPECT_EQ(run("local d = l:get_real_distance() assert(d > 0 and d < 50, 'on the way back: ' .. d)"), "");
    tick.advance(200);
    draw();
    draw();
    EXPECT_EQ(run("eq(l:get_real_distance(), 0, 'back at the start') eq(ends, 1, 'once, after the bounce')"),
              "");
}

TEST_F(list_binding_test, pages_and_the_direction_switch) {
    // Twenty items at nine a page make three pages, so page 10 is cut to page 3. Its offset is two
    // pages of three columns, each 60 wide plus a gap of 2: 2 * 3 * 62 = 372, negative because the
    // content moves left.
    EXPECT_EQ(run(R"(
        filled(20, 60, 20, true) l:set_offset(2, 2)
        l:set_cur_page(10) eq(l:get_real_distance(), -372, 'page 3 of a 3 x 3 grid')
        filled(5, 20, 20)
        l:set_cur_page(3) eq(l:get_real_distance(), 0, 'no pages: ignored') eq(l:get_cur_page(), 1, 'page 1')
        l:move_page_effect(2, 100)
    )"),
              "");
    draw();
    tick.advance(200);
    draw();
    draw();
    EXPECT_EQ(run("eq(l:get_real_distance(), 0, 'to the start')"), "");
    // A row laid out at once when the style changes; the same style lays out nothing.
    ASSERT_EQ(run("filled(3, 20, 10) l:child_layout() eq(l:get_all_element_w(), 66, 'a row') "
                  "eq(l:get_all_element_h(), 10, 'one high')"),
              "");
    // The gap counts after each item, the last included: a row is 3 * (20 + 2) = 66 and a column 3
    // * (10 + 2) = 36. The fourth item would make it 48, so a height still at 36 proves that
    // setting the same style again did no layout.
    EXPECT_EQ(
        run("l:set_direction_style(1) eq(l:get_all_element_h(), 36, 'a column at once') "
            "eq(l:get_all_element_w(), 20, 'one wide') eq(l:get_direction_style(), 1, 'style') "
            "l:add_at_end(item(20, 10)) l:set_direction_style(1) eq(l:get_all_element_h(), 36, 'not again')"),
        "");
}

}  // namespace

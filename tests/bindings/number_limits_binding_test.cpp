// test-labels: gl
// Script numbers at the ends of the 32-bit range (-2^31 and 2^31 - 1) given to the effects, the motions,
// the lists and the rich box: each case runs its calls through frames on the test clock and checks where
// the values go. Under the sanitizer build an overflow in the arithmetic between stops the test.
#include <gtest/gtest.h>

#include <string>

#include "bindings/sui.h"
#include "platform/engine/matrix.h"
#include "sui/font_resources_manager.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"

namespace {

// Feeds extreme numbers to widgets from Lua and checks that results stay in range or land on their
// ends, with ordinary cases beside them. Each table row holds Lua text that puts one widget in the
// global w, followed by text that checks it after some frames. Effects advance by the milliseconds
// passed to the manager's update, while motions follow the manual clock, so the frame helper moves
// both by the same amount. Widgets must be shown, since drawing goes through the manager. After
// each row the widget is released before the next one starts.
class number_limits_binding_test : public ::testing::Test, protected test_support::script_host {
protected:
    test_support::gl_context ctx{120, 120};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer fake{10, 12};
    test_support::manual_tick tick{5000};
    // The manager is a singleton that outlives the fixture, so whatever a test leaves in it would
    // be seen by the next one; TearDown clears it for that reason.
    sui::smanager& m = sui::smanager::get_instance();

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(120, 120);
        // Font resources are shared too. Clearing them before the host opens and again after it
        // closes keeps the fonts of one test out of another.
        sui::font_resources_manager::get_instance().clear();
        open({&swrap::luaopen_sui});
        // The between helper accepts its two ends in either order, so a falling motion can be
        // written from MAX to MIN, and both ends count as inside. Error level 2 makes a failure
        // point at the calling line, not at the helper.
        ASSERT_EQ(run(R"(
            MIN, MAX = -2147483648, 2147483647
            function rect(w, h) local r = srectangle.create_srectangle() r:set_width_height(w, h) return r end
            function between(v, a, b, what)
                if v < math.min(a, b) or v > math.max(a, b) then
                    error(what .. ': ' .. v .. ' outside ' .. a .. ' .. ' .. b, 2)
                end
            end
        )"),
                  "");
    }
    void TearDown() override {
        // After a failed check w may still hold a widget with a running effect, while a completed
        // row has already set it to nil, hence the test for w. The effect is cleared first, then
        // the reference goes, and the manager is emptied before collecting so that it no longer
        // holds the widget.
        run("if w then w:clear_effect() end w = nil");
        m.clear();
        collect();
        close();
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
    }
    // One frame: the effects' update, then the shown widgets drawn.
    void frame(unsigned ms) {
        // The clock moves before the update and the drawing, so both see the new time. With 0 ms a
        // frame just updates and draws at the current time.
        tick.advance(ms);
        m.update(ms);
        engine::matrix_stack::push();
        m.visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
    }
};

TEST_F(number_limits_binding_test, effects_and_motions_reach_their_ends) {
    // Midway from MIN to 5 is about -1.07e9, hence the bound of -1e9. For the move by speed,
    // -4294967295 / -1e7 is 429.4967 ms, cut to 429, so it covers -4.29e9 and stops near
    // -2142516353, short of MIN but below -2e9. The move_vat row would travel about 1e7 * 1000 =
    // 1e10, more than the whole range of about 4.3e9, so it must stop at MAX. The ordinary rows
    // pin exact halves: 10 to 200 gives 105, and 20 to -20 gives 0.
    struct row {
        const char* start;  // makes and shows w, starts what runs
        const char* mid;    // checked 500 ms later
        const char* end;    // checked 1000 ms after that
    } rows[] = {
        {"w = rect(10, 10) w:show() w:alpha(0, MIN, 5, 1000) w:start_effect()",
         "between(w:get_alpha(), MIN, 5, 'alpha on the way') assert(w:get_alpha() < -1e9, 'half way')",
         "eq(w:get_alpha(), 5, 'alpha at its end')"},
        {"w = rect(10, 10) w:show() w:alpha(0, MAX, MIN, 1000)",
         "between(w:get_alpha(), MAX, MIN, 'alpha on the way')",
         "eq(w:get_alpha(), MIN, 'alpha at its end')"},
        {"w = rect(10, 10) w:show() w:set_alpha(0) w:alpha(0, 10, 200, 1000)",
         "eq(w:get_alpha(), 105, 'an ordinary fade half way')", "eq(w:get_alpha(), 200, 'its end')"},
        {"w = rect(10, 10) w:show() w:set_position(MIN, MAX) w:move_to(0, MAX, MIN, 1000)",
         "between(w:get_x(), MIN, MAX, 'x on the way') between(w:get_y(), MAX, MIN, 'y on the way')",
         "eq(w:get_x(), MAX, 'x') eq(w:get_y(), MIN, 'y')"},
        {"w = rect(10, 10) w:show() w:set_position(10, 20) w:move_to(0, 30, -20, 1000)",
         "eq(w:get_x(), 20, 'an ordinary move half way') eq(w:get_y(), 0, 'y half way')",
         "eq(w:get_x(), 30, 'x') eq(w:get_y(), -20, 'y')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:add_at_end(rect(20, 20)) w:show() "
         "w:set_need_boundary(false) w:move_effect(MIN, MAX, 1000)",
         "between(w:get_real_distance(), MIN, MAX, 'list on the way')",
         "eq(w:get_real_distance(), MAX, 'list at its end')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:show() w:set_need_boundary(false) "
         "w:move_effect(MAX, MIN, 0, -1e7)",
         "between(w:get_real_distance(), MAX, MIN, 'by speed on the way')",
         "between(w:get_real_distance(), MIN, -2e9, 'by speed at its end, the time cut to whole ms')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:show() w:set_need_boundary(false) "
         "w:move_svt(MAX, MIN, 0, 1000)",
         "between(w:get_real_distance(), MAX, MIN, 'svt on the way')",
         "eq(w:get_real_distance(), MIN, 'svt at its end')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:show() w:set_need_boundary(false) "
         "w:move_sva(MIN, MAX, 0, 1e4)",
         "between(w:get_real_distance(), MIN, MAX, 'sva on the way')",
         "between(w:get_real_distance(), MIN, MAX, 'sva at its end') eq(w:is_move(), false, 'ended')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:show() w:set_need_boundary(false) "
         "w:set_real_distance(MIN) w:move_vat(1e7, 0.5, 1000)",
         "between(w:get_real_distance(), MIN, MAX, 'vat on the way')",
         "eq(w:get_real_distance(), MAX, 'vat stops at the top of the range')"},
        {"w = srichbox.create_srichbox() w:set_width_height(100, 50) w:show() w:set_need_boundary(false) "
         "w:insert(rect(30, 30), false) w:move_effect(MAX, MIN, 1000)",
         "between(w:get_real_distance(), MAX, MIN, 'rich box on the way')",
         "eq(w:get_real_distance(), MIN, 'rich box at its end')"},
        {"w = srichbox.create_srichbox() w:set_width_height(100, 50) w:show() w:set_real_distance(MIN) "
         "w:insert(rect(30, 30), false) w:move_vvt(1e7, 0, 1000)",
         "between(w:get_real_distance(), MIN, MAX, 'rich box vvt on the way')",
         "between(w:get_real_distance(), MIN, MAX, 'rich box vvt at its end')"},
    };
    for (const row& r : rows) {
        // A failed start ends the test, because the following checks would have no proper w. The
        // checks themselves use EXPECT, so one bad value does not hide the remaining rows.
        ASSERT_EQ(run(r.start), "") << r.start;
        // The first frame draws before any time has passed, so the next one shows the state at
        // exactly 500 ms.
        frame(0);
        frame(500);
        EXPECT_EQ(run(r.mid), "") << r.start;
        // The total is now 1500 ms, beyond the 1000 ms durations in the table. The extra frame
        // with no time added draws once more, so the end values must also survive a repeated
        // update.
        frame(1000);
        frame(0);
        EXPECT_EQ(run(r.end), "") << r.start;
        // The effect is stopped and the widget hidden before the last Lua reference goes; the
        // manager is then emptied and the garbage collected, so the next row starts without
        // leftovers.
        ASSERT_EQ(run("w:clear_effect() w:hide() w = nil"), "");
        m.clear();
        collect();
    }
}

TEST_F(number_limits_binding_test, lists_and_rich_boxes_lay_out_at_the_ends) {
    // In the first row the widths 20, MAX and 20 with gaps of MAX exceed the range, and the total
    // must stop at MAX instead of wrapping. Checks from MIN to MAX accept any 32-bit result, so
    // those rows are about getting through layout and drawing. Ordinary rows pin exact sizes: 2 *
    // (20 + 2) = 44 for two items, and 30 for a rich box where two 30-wide items fit on one line
    // of 100.
    struct row {
        const char* calls;  // makes and shows w; it is drawn, then check runs
        const char* check;
    } rows[] = {
        {"w = slist.create_slist() w:set_width_height(100, 50) w:set_offset(MAX, MAX) "
         "w:add_at_end(rect(20, 20)) w:add_at_end(rect(MAX, MAX)) w:add_at_end(rect(20, 20)) w:show() "
         "w:set_cur_page(2)",
         "eq(w:get_all_element_w(), MAX, 'the row is as wide as the range allows') "
         "eq(w:get_cur_page(), 1, 'no pages')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:set_direction_style(1) "
         "w:set_offset(MIN, MIN) w:add_at_end(rect(20, MIN)) w:add_at_end(rect(20, 20)) w:show()",
         "between(w:get_all_element_h(), MIN, MAX, 'a column with negative steps')"},
        {"w = slist.create_slist() w:set_width_height(100, 50) w:set_offset(2, 2) "
         "w:add_at_end(rect(20, 20)) w:add_at_end(rect(20, 20)) w:show() w:set_real_distance(MIN)",
         "eq(w:get_all_element_w(), 44, 'two ordinary items') eq(w:get_real_distance(), MIN, 'far off')"},
        {"w = slistview.create_slistview() w:set_width_height(100, 50) w:set_offset(MAX, MAX) "
         "for i = 1, 12 do w:add_at_end(rect(MAX, MAX)) end w:show() w:set_cur_page(2) "
         "w:move_page_effect(2, 100)",
         "between(w:get_all_element_w(), 0, MAX, 'grid width') between(w:get_all_element_h(), 0, MAX, "
         "'grid height')"},
        {"w = slistview.create_slistview() w:set_width_height(100, 50) w:set_offset(MIN, MIN) "
         "for i = 1, 12 do w:add_at_end(rect(20, 20)) end w:show() w:set_cur_page(2) w:move_page_svt(3, 0, "
         "100)",
         "between(w:get_real_distance(), MIN, MAX, 'grid paged backwards')"},
        {"w = srichbox.create_srichbox() w:set_width_height(MAX, MAX) w:insert(rect(MAX, MAX), false) "
         "w:insert(rect(MAX, MAX), false) w:insert(rect(MAX, 10), true) w:set_line_space(MAX) w:show()",
         "between(w:get_all_height(), MIN, MAX, 'tall lines')"},
        {"w = srichbox.create_srichbox() w:set_width_height(MIN, 50) w:insert(rect(MIN, 10), false) "
         "w:insert(rect(MAX, 10), false) w:insert_gbk('ab', 'f', 20, 0, MAX, false) w:show() "
         "w:set_real_distance(MIN) w:move_effect(MIN, 0, 100)",
         "between(w:get_real_distance(), MIN, 0, 'a narrow box scrolled far')"},
        {"w = srichbox.create_srichbox() w:set_width_height(100, 50) w:insert(rect(30, 30), false) "
         "w:insert(rect(30, 30), false) w:show()",
         "eq(w:get_all_height(), 30, 'an ordinary line')"},
    };
    for (const row& r : rows) {
        ASSERT_EQ(run(r.calls), "") << r.calls;
        // Drawing comes before the check because sizes are read after layout. The frames add up to
        // 150 ms, enough to finish the 100 ms motions that some rows start.
        frame(0);
        frame(50);
        frame(100);
        EXPECT_EQ(run(r.check), "") << r.calls;
        // Cleanup is asserted, since a widget left shown would be drawn again in the frames of the
        // next row.
        ASSERT_EQ(run("w:clear_effect() w:hide() w = nil"), "");
        m.clear();
        collect();
    }
}

}  // namespace

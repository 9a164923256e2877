// test-labels: gl
// The progress bar, slider, conveyor, flop and button from Lua: the filled part read back as pixels
// (left, mirrored, a range not starting at 0), the slider's track place and its removal, the conveyor's
// items (nil adds and removes nothing) and motion with its one call, the flop's insert and remove forms
// with their refusals, and a button pressed and released through the GL view.
#include <gtest/gtest.h>

#include <array>
#include <lua.hpp>
#include <string>

#include "bindings/sui.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"

namespace {

using rgba = std::array<std::uint8_t, 4>;
constexpr int W = 240;
constexpr int H = 40;
// Alpha is 0 as well, so a pixel that matches this value is one where nothing was drawn, not one
// painted black.
constexpr rgba black{0, 0, 0, 0};
constexpr rgba green{0, 255, 0, 255};

// Joins a GL context, a scene, a hand-moved clock and a script host, so a test can build widgets
// in Lua, draw a frame and read pixels back. The widgets reach the screen through the UI manager,
// which SetUp hangs under the scene's root.
class bar_binding_test : public ::testing::Test, protected test_support::script_host {
protected:
    // Declared before the scene, so it is destroyed after it: members go in reverse order of
    // declaration.
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    test_support::manual_tick tick{5000};
    // A reference to the process-wide manager, not an object of this fixture. Whatever a test
    // leaves in it would be there for the next one, hence the clear in TearDown.
    sui::smanager& m = sui::smanager::get_instance();

    // The context is checked first because ASSERT_TRUE returns from SetUp on failure, and the
    // scene must not start without one. The script side is opened last, when the manager already
    // hangs in the scene.
    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        scene.root()->add_child(&m);
        m.set_position(0, 0);
        open({&swrap::luaopen_sui});
        // Defines the helper that the scripts share for visible content: a filled rectangle whose
        // colour reads back as the constant green above.
        ASSERT_EQ(run("function rect(w, h) local r = srectangle.create_srectangle() r:set_width_height(w, h) "
                      "r:set_fill_color(0xFF00FF00) return r end"),
                  "");
    }
    // Runs SetUp backwards. The script's globals are dropped and collected while the Lua state is
    // still open, then the state is closed, and after that the manager is emptied and taken out of
    // the scene before the scene stops.
    void TearDown() override {
        run("p, t, k, c, f, a, b = nil");
        collect();
        close();
        m.clear();
        scene.root()->remove_child(&m);
        scene.stop();
    }
    // One frame at the test clock's time (the UI clock is read by the manager's update).
    void ui_frame() {
        m.update(0);
        scene.frame();
    }
    // Allows a difference of 2 in a channel for rounding in the drawing. EXPECT rather than ASSERT
    // lets the remaining channels and the later pixels of a test be reported too.
    void expect_pixel(int x, int y, rgba want) {
        rgba got = ctx.pixel(x, y);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 2) << "pixel (" << x << ", " << y << ") channel " << i;
    }
};

// The bar covers x 20 to 220. Pixels are sampled 2 to either side of the expected edge of the
// fill: at 25 of 0..100 the edge lies at 20 + 50 = 70, so 68 is filled and 72 is not.
TEST_F(bar_binding_test, the_filled_part_left_mirrored_and_from_the_minimum) {
    ASSERT_EQ(run(R"(
        p = sprogress.create_sprogress() p:set_position(20, 10) p:set_width_height(200, 20)
        p:add(0, rect(200, 20)) p:show()
        eq(p:get_min(), 0, 'min') eq(p:get_max(), 100, 'max') eq(p:get_cur_value(), 0, 'value')
        p:change_value(25)
    )"),
              "");
    scene.frame();
    expect_pixel(25, 20, green);
    expect_pixel(68, 20, green);
    expect_pixel(72, 20, black);  // 50 of 200 filled
    // Mirrored, the same 50 pixels fill from the right end, so the edge moves to 220 - 50 = 170
    // and the left end becomes empty.
    ASSERT_EQ(run("p:set_show_mirror(true)"), "");
    scene.frame();
    expect_pixel(25, 20, black);
    expect_pixel(168, 20, black);
    expect_pixel(172, 20, green);
    expect_pixel(218, 20, green);
    // The bounds are given in the wrong order and come back sorted as 10 and 20. Value 15 then
    // fills 100 of the 200 pixels, which puts the edge at x 120.
    ASSERT_EQ(run("p:set_show_mirror(false) p:set_min_max(20, 10) eq(p:get_min(), 10, 'sorted') "
                  "eq(p:get_cur_value(), 10, 'value at the minimum') p:change_value(15)"),
              "");
    scene.frame();
    expect_pixel(118, 20, green);  // (15 - 10) / (20 - 10): half
    expect_pixel(122, 20, black);
    // With equal bounds the range has no width and so no fraction to fill; the value becomes the
    // one possible number and the bar is drawn empty.
    ASSERT_EQ(run("p:set_min_max(7, 7) eq(p:get_cur_value(), 7, 'one value')"), "");
    scene.frame();
    expect_pixel(25, 20, black);  // nothing shown
    // Values outside the range are cut to the nearer bound, and add_value works from the current
    // value: 0 + 30 + 30 gives 60. Values are whole numbers, so 1.7 is stored as 1.
    EXPECT_EQ(run(R"(
        p:set_min_max(0, 100) p:change_value(150) eq(p:get_cur_value(), 100, 'cut to max')
        p:change_value(-5) eq(p:get_cur_value(), 0, 'cut to min')
        p:add_value(30) p:add_value(30) eq(p:get_cur_value(), 60, 'added') p:change_value(1.7)
        eq(p:get_cur_value(), 1, 'truncated')
        eq(err(p.set_show_mirror, p, 1), "Error in sui::sprogress::set_show_mirror (arg 2), expected 'bool' got 'number'", 'kind')
        eq(err(sprogress.create_sprogress, 1), 'Error in create_sprogress expected 0..0 args, got 1', 'count')
    )"),
              "");
}

// The track can travel the slider's width less its own, 200 - 20 = 180, so value 50 of 0..100 puts
// it at 90, and the offset of 5 is added on top. add_value(0) leaves the value alone but runs
// before the place is read again, so the test does not show whether set_offset by itself moves the
// track.
TEST_F(bar_binding_test, the_slider_places_its_track_and_lets_it_go) {
    EXPECT_EQ(run(R"(
        t = strackbar.create_strackbar() t:set_width_height(200, 20) k = rect(20, 20)
        t:set_track(k) eq(swrap_type(sbase.get_parent(k)), 'sui::strackbar *', 'the track parent')
        t:change_value(50) eq(k:get_x(), 90, 'value 50 of 0..100 on 200 - 20')
        t:set_offset(5, 3) t:add_value(0) eq(k:get_x(), 95, 'offset x') eq(k:get_y(), 3, 'offset y')
        t:set_track(nil) eq(sbase.get_parent(k), nil, 'removed')
        eq(err(t.set_track, t, 5), "Error in sui::sprogress::set_track (arg 2), expected 'sui::sbase *' got 'number'", 'kind')
    )"),
              "");
}

// The third argument of the conveyor's add is the number of passes. The flop goes from a to b, a
// through the insert at position 0, so remove('0') takes out b and a later remove(b) answers
// false. The flop's answers differ by case: an item it does not hold gives false, while nil and a
// position past the end give true.
TEST_F(bar_binding_test, conveyor_items_and_flop_forms) {
    EXPECT_EQ(run(R"(
        c = sconveyor.create_sconveyor() a = rect(10, 10) b = rect(10, 10)
        eq(c:remove(a), false, 'never added') c:add(a, 0, 1) eq(c:remove(a), true, 'added')
        eq(c:remove(a), false, 'gone') c:add(b, 0, 0) eq(c:remove(b), false, 'zero passes: not added')
        c:add(nil, 0, 1) eq(c:remove(nil), false, 'nil') c:set_script_conveyed(nil) c:set_convey_model(1)
        eq(err(c.set_convey_model, c, 'x'),
           "Error in sui::sconveyor::set_convey_model (arg 2), expected 'sui_convey_model' got 'string'", 'model')
        f = sflop.create_sflop()
        eq(f:insert(a), true, 'a') eq(f:insert(b, 0), true, 'b first') eq(f:insert(nil), false, 'nil')
        eq(f:remove('0'), true, 'a numeric string is a position') eq(f:remove(b), false, 'b gone')
        eq(f:remove(a), true, 'a') eq(f:remove(nil), true, 'nil') eq(f:remove(9), true, 'past the end')
        f:set_interval_scale(0.5, 0.25) eq(f:get_interval_scale_x(), 0.5, 'x') eq(f:get_interval_scale_y(), 0.25, 'y')
        f:set_interval_x(4) eq(f:get_interval_x(), 4, 'interval') eq(f:remove_all(), true, 'all')
        eq(err(f.insert, f, a, -1), 'number must not be negative', 'negative')
        eq(err(f.insert, f, a, 'x'), 'Wrong arguments for overloaded function \'sflop_insert\'\n' ..
           '  Possible C/C++ prototypes are:\n    sui::sflop::insert(sui::sbase *)\n' ..
           '    sui::sflop::insert(sui::sbase *,unsigned int)\n', 'insert list')
        eq(err(f.remove, f, {}), 'Wrong arguments for overloaded function \'sflop_remove\'\n' ..
           '  Possible C/C++ prototypes are:\n    sui::sflop::remove(sui::sbase *)\n' ..
           '    sui::sflop::remove(unsigned int)\n', 'remove list')
    )"),
              "");
}

// The strip covers x 20 to 120 and the item is 10 wide. After 200 ms at 150 px/s its left edge is
// at 120 - 30 = 90, so 95 lies on it while 85 and 105 lie on either side. A whole pass is 100 + 10
// = 110 pixels, about 733 ms, which the second advance exceeds with 1000 ms in total.
TEST_F(bar_binding_test, the_conveyor_moves_its_item_and_calls_once_when_empty) {
    ASSERT_EQ(run(R"(
        calls = 0
        function on_conveyed(id) eq(id, c:get_pid(), 'id') calls = calls + 1 end
        c = sconveyor.create_sconveyor() c:set_position(20, 10) c:set_width_height(100, 20) c:show()
        c:add(rect(10, 10), 0, 1) c:set_script_conveyed('on_conveyed')
    )"),
              "");
    // This frame is needed before the clock moves: the 200 ms that follow are measured from the
    // start of the pass.
    ui_frame();  // the pass starts; nothing drawn
    tick.advance(200);
    ui_frame();  // 150 px/s: 30 px in from the right edge
    expect_pixel(95, 15, green);
    expect_pixel(85, 15, black);
    expect_pixel(105, 15, black);
    tick.advance(800);  // past width + strip: the pass is over, the item gone
    ui_frame();
    EXPECT_EQ(run("eq(calls, 1, 'once')"), "");
    // Three more seconds in separate frames, long enough for further passes if an empty strip
    // still ran them.
    for (int i = 0; i < 3; ++i) {
        tick.advance(1000);
        ui_frame();
    }
    EXPECT_EQ(run("eq(calls, 1, 'an empty strip runs no pass')"), "");
}

// The touch at (40, 20) falls inside the button, which covers x 20 to 60 and y 5 to 35. Pressing
// grows it and calls no end callback; letting go restores the scale and calls it once.
TEST_F(bar_binding_test, a_button_pressed_and_released_through_the_view) {
    m.init_event();
    ASSERT_EQ(run(R"(
        ends = 0
        function on_end(e) ends = ends + 1 return true end
        b = sbutton.create_sbutton() b:set_position(20, 5) b:set_width_height(40, 30) b:set_touch_event(true)
        b:add(0, rect(40, 30)) b:set_script_end('on_end') b:show()
    )"),
              "");
    ui_frame();
    int id = 3;
    float x = 40, y = 20;
    scene.view().handle_touches_begin(1, &id, &x, &y);
    // The grown scale is rounded to hundredths before the comparison because 1.1 has no exact
    // binary form. The restored scale of 1 does, so it is compared directly.
    EXPECT_EQ(
        run("eq(math.floor(b:get_scale_x() * 100 + 0.5), 110, 'pressed: grown') eq(ends, 0, 'no end yet')"),
        "");
    scene.view().handle_touches_end(1, &id, &x, &y);
    EXPECT_EQ(run("eq(b:get_scale_x(), 1, 'released') eq(ends, 1, 'one end call')"), "");
    // Pairs with init_event at the start. Both the dispatcher and the manager outlive the test, so
    // the registration would otherwise carry over into the next one.
    engine::director::get_instance().get_touch_dispatcher().remove_delegate(&m);
    run("b = nil");
}

// The track starts at 90 within the slider, on screen x 110 to 130, and the finger lands in its
// middle. Moving the finger from 120 to 80 shifts the track by 40 to place 50, and 50 / 180 of the
// range is 27.7, stored as 27.
TEST_F(bar_binding_test, the_slider_dragged_through_the_view_and_a_cancel_restoring_it) {
    m.init_event();
    ASSERT_EQ(run(R"(
        t = strackbar.create_strackbar() t:set_position(20, 5) t:set_width_height(200, 20)
        t:set_touch_event(true) t:add(0, rect(200, 20)) k = rect(20, 20) k:set_touch_event(true) t:set_track(k) t:show()
        t:change_value(50)
    )"),
              "");
    ui_frame();
    int id = 4;
    float x = 120, y = 15;  // on the track at 20 + 90
    scene.view().handle_touches_begin(1, &id, &x, &y);
    x = 80;
    scene.view().handle_touches_move(1, &id, &x, &y);
    scene.view().handle_touches_end(1, &id, &x, &y);
    EXPECT_EQ(run("eq(k:get_x(), 50, 'dragged to 50') eq(t:get_cur_value(), 27, '50 / 180 of the range')"),
              "");
    ui_frame();
    x = 80;
    // The finger is now on the track's new screen range, 70 to 90. The move by 60 takes it from 50
    // to 110 before the cancel.
    scene.view().handle_touches_begin(1, &id, &x, &y);
    x = 140;
    scene.view().handle_touches_move(1, &id, &x, &y);
    EXPECT_EQ(run("eq(k:get_x(), 110, 'dragging')"), "");
    // The cancel brings back the place itself. Working it out again from the value 27 would give
    // 48.6, not the 50 wanted here.
    scene.view().handle_touches_cancel(1, &id, &x, &y);
    EXPECT_EQ(run("eq(k:get_x(), 50, 'place restored') eq(t:get_cur_value(), 27, 'value restored')"), "");
    engine::director::get_instance().get_touch_dispatcher().remove_delegate(&m);
}

// Items are 20 wide with an interval of 5, so they start 25 apart whatever their scale. Scales are
// compared in thousandths to keep floating-point error out.
TEST_F(bar_binding_test, flop_scales_and_places_its_shown_items) {
    ASSERT_EQ(run(R"(
        f = sflop.create_sflop() f:set_position(0, 10) f:set_width_height(200, 20) f:show()
        f:set_interval_scale(0.1, 0.125) f:set_interval_x(5)
        items = {}
        for i = 1, 6 do items[i] = rect(20, 20) f:insert(items[i]) end
    )"),
              "");
    ui_frame();
    // The default layout: the second item in front, the others smaller by 0.1 a step; the sixth not shown.
    EXPECT_EQ(run(R"(
        local want = {0.9, 1.0, 0.9, 0.8, 0.7}
        for i = 1, 5 do
            eq(math.floor(items[i]:get_scale_x() * 1000 + 0.5), want[i] * 1000, 'scale ' .. i)
            eq(items[i]:get_x(), 25 * (i - 1), 'place ' .. i)
        end
    )"),
              "");
    expect_pixel(35, 20, green);  // the front item, whole
    expect_pixel(26, 20, green);
    expect_pixel(110, 20, green);  // the fifth item's middle
    // An unshrunk item would fill the rows from 10 up to 30, so an empty row 11 shows the vertical
    // shrink.
    expect_pixel(110, 11, black);  // shrunk and centred up and down: its top rows stay empty
    expect_pixel(35, 11, green);   // the front item's top row
    expect_pixel(135, 20, black);  // the sixth is not shown
}

}  // namespace

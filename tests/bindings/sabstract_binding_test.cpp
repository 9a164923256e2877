// test-labels: unit
// The methods every UI object has, driven from Lua on the hand-driven clock: stored values, the timed
// effects and their chains, stop and start, clearing, the two overload lists, and callbacks that clear
// effects or drop their own object.
#include <gtest/gtest.h>

#include <string>

#include "bindings/sui.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/manual_tick.h"

namespace {

// The widget is made in C++ and handed over to Lua, while frame() moves the clock and the UI
// manager together, so effects advance by exact amounts. The deaths counter ties the tests
// together: whatever a test does with effects, layers or references, the widget must have died
// once by the end of TearDown.
class sabstract_binding_test : public test_support::service_script {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    test_support::manual_tick tick{1000};
    test_widgets::box* w = nullptr;
    // The widget receives the address of this counter, so its destruction can be seen after the
    // pointer w no longer points to anything.
    int deaths = 0;

    // The creator's reference is given up after the push, when the script's object already holds
    // the widget; in the other order nothing would hold it in between.
    void SetUp() override {
        open({&swrap::luaopen_sui});
        w = new test_widgets::box(&deaths, sui::sui_type_custom);
        ASSERT_EQ(swrap::lua_push_sbase(engine->get_vm(), w), 1);
        lua_setglobal(engine->get_vm(), "w");
        w->del_ref();  // the script's object holds the widget alone
        ASSERT_EQ(run("function frame(ms) frame_ms = ms end"), "");
    }
    // Everything that can hold the widget lets go before the count is checked: its effects, the
    // script's variable, the layer, and last the Lua object through a collection. The test for nil
    // is needed because a callback may have dropped w already.
    void TearDown() override {
        run("if w then w:clear_effect() end w = nil");
        frame();
        m.clear();  // a shown widget leaves the layer
        collect();
        EXPECT_EQ(deaths, 1) << "the widget dies once the script, its layer and its effects let go";
        service_script::TearDown();
    }
    // The clock moves before the update, so effects see the new time. With 0 the clock stands
    // still but the manager still takes a step, which the tests use to let a new effect begin or a
    // chained one follow.
    void frame(unsigned ms = 0) {
        tick.advance(ms);
        m.update(ms);
    }
};

// The limits of alpha are one-sided: 300 is cut to 255 and 12.9 to 12, but -5 is stored as given.
// Refusals name the argument position with the widget itself as number 1, so the first real
// argument is reported as arg 2.
TEST_F(sabstract_binding_test, stored_values_and_refused_calls) {
    EXPECT_EQ(run(R"(
        w:set_alpha(300) eq(w:get_alpha(), 255, 'above 255')
        w:set_alpha(12.9) eq(w:get_alpha(), 12, 'truncated')
        w:set_alpha(-5) eq(w:get_alpha(), -5, 'negative kept')
        w:set_scale(2, 0.5) eq(w:get_scale_x(), 2, 'sx') eq(w:get_scale_y(), 0.5, 'sy')
        w:set_enable_gray(true) eq(w:get_enable_gray(), true, 'gray')
        w:set_filter_by_scene(true) eq(w:get_filter_by_scene(), true, 'scene')
        w:set_rotation(30) eq(w:get_rotation(), 30, 'rotation')
        eq(err(w.set_alpha, w, 'x'), "Error in sui::sabstract::set_alpha (arg 2), expected 'int' got 'string'")
        eq(err(w.set_alpha, w), 'Error in sui::sabstract::set_alpha expected 2..2 args, got 1')
        eq(err(w.show, w, 1),
           "Wrong arguments for overloaded function 'sabstract_show'\n  Possible C/C++ prototypes are:\n" ..
           "    sui::sabstract::show()\n    sui::sabstract::show(long,int,int,int)\n    sui::sabstract::show(long,int)\n")
        eq(err(w.hide, w, 1, 2, 3),
           "Wrong arguments for overloaded function 'sabstract_hide'\n  Possible C/C++ prototypes are:\n" ..
           "    sui::sabstract::hide()\n    sui::sabstract::hide(long,int)\n")
    )"),
              "");
    // A negative alpha is drawn as nothing.
    EXPECT_EQ(w->combine_alpha(1.0f), 0.0f);
}

// The first argument of an effect is the id of the one it waits for, with 0 for none. The fade
// runs from 255 to 0 in 1000 ms whatever set_alpha(17) stored in between: after 500 ms it stands
// at 127.5, reported as 128.
TEST_F(sabstract_binding_test, effects_run_on_the_ui_clock) {
    ASSERT_EQ(run("id = w:alpha(0, 255, 0, 1000) assert(id ~= 0) w:set_alpha(17)"), "");
    frame();
    frame(500);
    EXPECT_EQ(run("eq(w:get_alpha(), 128, 'halfway from the given start')"), "");
    frame(500);
    EXPECT_EQ(run("eq(w:get_alpha(), 0, 'end')"), "");

    // Shown 500 ms after the call; a negative duration acts as none.
    ASSERT_EQ(run("w:hide() eq(w:is_show(), false, 'hidden') w:show(0, 500) w:alpha(0, 0, 90, -7)"), "");
    // The fade with duration -7 jumps straight to its end value 90, while the show needs its full
    // 500 ms: 400 is too early, and 100 more completes it.
    frame();
    frame(400);
    EXPECT_EQ(run("eq(w:is_show(), false, 'not yet') eq(w:get_alpha(), 90, 'negative duration')"), "");
    frame(100);
    EXPECT_EQ(run("eq(w:is_show(), true, 'shown')"), "");
}

// The move covers 1000 pixels in 1000 ms, so x equals the milliseconds counted.
TEST_F(sabstract_binding_test, a_stopped_move_continues_from_its_start_time) {
    ASSERT_EQ(run("w:move_to(0, 1000, 0, 1000)"), "");
    frame();
    frame(200);
    EXPECT_EQ(run("eq(w:get_x(), 200, 'ran 200')"), "");
    ASSERT_EQ(run("w:stop_effect()"), "");
    frame(300);
    EXPECT_EQ(run("eq(w:get_x(), 200, 'stopped')"), "");
    // Stopping does not shift the start time: after 200 ms of running and 300 ms of standing
    // still, a frame without any added time puts x at 500 at once.
    ASSERT_EQ(run("w:start_effect()"), "");
    frame();
    EXPECT_EQ(run("eq(w:get_x(), 500, '200 run + 300 stopped')"), "");
}

// The three parts share one widget, so x carries over from one to the next: 50, then 70, then 90.
TEST_F(sabstract_binding_test, chains_start_after_their_parent_and_clearing_stops_them) {
    // A move behind a running fade waits for it.
    ASSERT_EQ(run("local f = w:alpha(0, 0, 255, 100) w:move_to(f, 50, 0, 0)"), "");
    frame();
    frame(50);
    EXPECT_EQ(run("eq(w:get_x(), 0, 'waiting')"), "");
    frame(50);
    // The fade ends in the frame before this one; the child move gets this further step to act.
    frame();
    EXPECT_EQ(run("eq(w:get_x(), 50, 'after the fade')"), "");

    // Behind a finished effect (earlier frame, or this frame's update): at once.
    ASSERT_EQ(run("done = w:pause(0, 0)"), "");
    frame();
    ASSERT_EQ(run("w:move_to(done, 70, 0, 0)"), "");
    frame();
    EXPECT_EQ(run("eq(w:get_x(), 70, 'behind a finished one')"), "");
    // execute() calls chain() during the update in which quick, queued ahead of it, has just
    // finished, so the move is attached to an id that ended in the same frame. The second frame
    // below lets that move act.
    ASSERT_EQ(run("function chain(id) w:move_to(quick, 90, 0, 0) end quick = w:pause(0, 0) w:execute(0, "
                  "'chain', 0)"),
              "");
    frame();
    frame();
    EXPECT_EQ(run("eq(w:get_x(), 90, 'behind one finished this frame')"), "");

    // Cleared in the middle: neither the running effect nor its child acts again.
    ASSERT_EQ(run("local a = w:alpha(0, 0, 200, 1000) w:move_to(a, 10, 0, 0)"), "");
    frame();
    frame(500);
    // Halfway through a fade to 200 the alpha is 100. The time added after the clearing would have
    // been enough to finish the fade and start the child, so an unchanged 100 and 90 prove that
    // both are gone.
    ASSERT_EQ(run("eq(w:get_alpha(), 100, 'half') w:clear_effect()"), "");
    frame(1000);
    frame();
    EXPECT_EQ(run("eq(w:get_alpha(), 100, 'kept') eq(w:get_x(), 90, 'child never ran')"), "");
}

// The callback clears the effects, drops the last script reference and forces a collection while
// its own effect is still being carried out, so the widget has to last until the callback returns.
// The id is compared before w becomes nil. An empty function name is accepted and still gets a
// nonzero id.
TEST_F(sabstract_binding_test, execute_calls_with_the_id_and_survives_what_its_callback_does) {
    ASSERT_EQ(run(R"(
        calls = {}
        function rude(id)
            calls[#calls + 1] = id == w:get_pid()
            w:clear_effect()
            w = nil
            collectgarbage('collect')
        end
        w:execute(0, 'rude', 0)
        w:execute(0, 'rude', 0)
        w:move_to(0, 5, 5, 1000)
        assert(w:execute(0, '', 0) ~= 0)
    )"),
              "");
    frame();
    frame(10);
    EXPECT_EQ(run("eq(#calls, 1, 'the cleared second call never came') eq(calls[1], true, 'id')"), "");
    // TearDown expects the same count of 1 again, so a second destruction would also be noticed.
    EXPECT_EQ(deaths, 1) << "dropped by its own callback";
}

}  // namespace

// test-labels: gl
// The animation widget from Lua on written .sad files and the test clock: neutral answers, the spare
// map natives (a non-table is empty), interval overrides, overload lists and argument rules, the
// refused second registration of a file, loop counts ending in removal or a stop with one loop-end
// call per cycle, interval 0, the loaded callback once with (id, 0), the spare map through update_view,
// and no callback once the widget is gone.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "bindings/sanimation.h"
#include "bindings/sui.h"
#include "platform/android/android_log.h"
#include "sui/sanimation.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/animation_fixture.h"

namespace {

using anim_test::solid_animation;
using sui::sanimation;

// Each test works on one animation widget kept in the Lua global a. Callbacks write into a Lua
// log, and the C++ side reads that log between clock steps, so a test sees which calls a given
// step caused.
class sanimation_binding_test : public anim_test::anim_files, protected test_support::script_host {
protected:
    void SetUp() override {
        anim_files::SetUp();
        open({&swrap::luaopen_sui});
        // logged() empties the log as it reads it, so an expectation covers just the calls since
        // the previous one. loaded() compares its id with the current a, which means a must be the
        // widget whose callback is expected.
        ASSERT_EQ(run(R"(
            log = {}
            function loaded(id, n) eq(id, a:get_pid(), 'id') log[#log + 1] = 'loaded ' .. n end
            function loop_end(id, n) log[#log + 1] = 'loop ' .. n end
            function logged() local s = table.concat(log, ',') log = {} return s end
            a = sanimation.create_sanimation()
        )"),
                  "");
    }
    // The widget is released and collected while the Lua state is open, and the manager and the
    // files follow after that.
    void TearDown() override {
        run("a = nil");
        collect();
        close();
        sui::smanager::get_instance().clear();
        anim_files::TearDown();
    }
    // Gives a borrowed pointer, or null if a is not an animation. It stays valid after the pop as
    // long as the global a holds the widget, so a test must not keep it past a = nil.
    sanimation* widget() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "a");
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<sanimation>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<sanimation*>(p) : nullptr;
    }
    std::string logged() { return anim_test::lua_text(engine, "return logged()"); }
};

// A widget without files answers with fixed values instead of errors: 255 for a frame count, 65535
// for the state of a part, and 0 or false elsewhere.
TEST_F(sanimation_binding_test, neutral_answers_maps_intervals_and_argument_rules) {
    // Numbers are cut to the width of their field: 258 becomes 2 in 8 bits, and the key 65539
    // becomes 3 in 16 bits. The first interval set for a state wins until it is cleared, after
    // which 65535 stands for none. Setting the spare map replaces it whole, so three entries
    // become one. select('#', ...) counts results, which separates no result for a nil widget from
    // four zeros for a widget without sprites.
    EXPECT_EQ(run(R"(
        eq(a:get_frame_count(4), 255, 'frame count') eq(a:get_frame_count(4, 0), 255, 'of a state')
        eq(a:get_curr_state(4), 65535, 'part state') eq(a:get_curr_state(), 0, 'common state')
        eq(a:get_stop_by(4), false, 'stop by') eq(a:get_state_count(4), 0, 'states')
        eq(a:get_curr_frame(4), 0, 'part frame') eq(a:get_ani_offset_y(4), 0, 'offset')
        eq(a:get_play_total_time(4, 0), 0, 'total') eq(a:get_interval_time(0, 0), 0, 'interval')
        eq(a:get_type_count(), 0, 'types') eq(a:is_contain_type(4), false, 'contains')
        a:play() eq(a:is_stop(), false, 'playing') a:stop() eq(a:is_stop(), true, 'stopped')
        eq(sanimation.get_play_total_time(nil, 0), 0, 'nil file') eq(sanimation.get_interval_time(nil, 0, 0), 0, 'nil')
        eq(sanimation.get_play_total_time('ani/none.sad', 0), 0, 'missing file')
        a:set_curr_frame(258) eq(a:get_curr_frame(), 2, 'cut to 8 bits')
        a:set_curr_interval(3, 100) a:set_curr_interval(3, 200) eq(a:get_curr_interval(3), 100, 'first kept')
        a:clear_curr_interval(3) eq(a:get_curr_interval(3), 65535, 'cleared')
        local m = sanimation.get_spare_state_map(a) eq(next(m), nil, 'empty map')
        sanimation.set_spare_state_map(a, {[3] = 7, [4] = '8', [5] = 'x'})
        m = sanimation.get_spare_state_map(a)
        eq(a:get_spare_map_size(), 3, 'three') eq(m[3], 7, '3 to 7') eq(m[4], 8, 'numeric string') eq(m[5], 0, 'not a number')
        sanimation.set_spare_state_map(a, {[65539] = 1}) eq(a:get_spare_map_size(), 1, 'replaced whole')
        eq(sanimation.get_spare_state_map(a)[3], 1, 'low 16 bits')
        sanimation.set_spare_state_map(a, 'not a table') eq(a:get_spare_map_size(), 0, 'a non-table is empty')
        eq(select('#', sanimation.get_bounds_by_anchor(nil)), 0, 'nil: no results')
        eq(sanimation.get_spare_state_map(nil), nil, 'nil: the nil')
        local x, y, w, h = sanimation.get_bounds_by_anchor(a)
        eq(x + y + w + h, 0, 'no sprites') eq(select('#', sanimation.get_bounds_by_anchor(a)), 4, 'four')
        x, y, w, h = sanimation.get_bounds_by_anchor2(a, {})
        eq(w, 0, 'empty list') eq(h, 0, 'empty list')
        eq(sanimation.get_view_height_by_anchor2(a, 5), 0, 'a non-table is empty')
    )"),
              "");
    // Overload refusals are compared as whole texts, so the order of the prototypes and the line
    // breaks are part of the check.
    const char* frame_list =
        "Wrong arguments for overloaded function 'sanimation_set_curr_frame'\n  Possible C/C++ prototypes "
        "are:\n"
        "    sui::sanimation::set_curr_frame(int)\n    sui::sanimation::set_curr_frame(unsigned short,int)\n";
    const char* interval_list =
        "Wrong arguments for overloaded function 'sanimation_get_interval_time'\n  Possible C/C++ prototypes "
        "are:\n    sui::sanimation::get_interval_time(unsigned short,unsigned short,unsigned char)\n"
        "    sui::sanimation::get_interval_time(unsigned short,unsigned char)\n";
    // Each call is the argument list for err(), with the widget passed explicitly. The messages
    // name the native in different forms, with the class in front, with an underscore or bare, and
    // each row fixes the form for its native. A wrong count on an overloaded method gives the
    // prototype list, on a plain one the expected range.
    struct row {
        const char* call;
        const char* message;
    } rows[] = {
        {"a.set_curr_frame, a", frame_list},
        {"a.set_curr_frame, a, 1, 2, 3", frame_list},
        {"a.get_interval_time, a, 1", interval_list},
        {"a.remove_part, a, -1", "number must not be negative"},
        {"a.set_curr_interval, a, 1, -5", "number must not be negative"},
        {"a.set_stop_by, a, 1, 1",
         "Error in sui::sanimation::set_stop_by (arg 3), expected 'bool' got 'number'"},
        {"sanimation.get_spare_state_map", "Error in get_spare_state_map expected 1..1 args, got 0"},
        {"sanimation.set_spare_state_map, a", "Error in set_spare_state_map expected 2..2 args, got 1"},
        {"sanimation.get_bounds_by_anchor, 5",
         "Error in get_bounds_by_anchor (arg 1), expected 'sui::sanimation *' "
         "got 'number'"},
        {"sanimation.get_bounds_by_anchor2, slabel.create_slabel(), {}",
         "Error in get_bounds_by_anchor2 (arg 1), expected 'sui::sanimation *' got 'sui::slabel *'"},
        {"a.is_stop, slabel.create_slabel()",
         "Error in sanimation_is_stop (arg 1), expected 'sui::sanimation *' got 'sui::slabel *'"},
    };
    for (const row& x : rows)
        EXPECT_EQ(run(std::string("eq(err(") + x.call + "), [[" + x.message + "]], 'message')"), "")
            << x.call;
}

// Two animations with different cycles run on one widget: four frames of 250 ms and two of 100 ms.
// The last argument of set_loopcount selects what follows the final loop, true for removal and
// false for a stop.
TEST_F(sanimation_binding_test, loops_end_in_removal_or_a_stop_with_one_call_per_cycle) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4, 4, 250));  // a 1000 ms cycle
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4, 2, 100));
    // Set before loading, so that the cycles count from 50000 and the update times below can be
    // read as offsets from it.
    tick.set(50000);
    // The capture has to exist before the script runs, because the refusal of the repeated file is
    // logged during the load.
    platform::scoped_log_capture log;
    ASSERT_EQ(run(R"(
        a:set_script_ani_loop_end('loop_end')
        a:load_file_ex('ani/a.sad', 7, -1, true) a:load_file_ex('ani/b.sad', 8, -1, true)
        a:load_file_ex('ani/a.sad', 9, -1, true)
        eq(a:get_type_count(), 2, 'the same file twice: refused') eq(a:get_res_count(), 2, 'loaded')
        a:set_loopcount(7, 2, true) a:set_loopcount(8, 1, false)
    )"),
              "");
    EXPECT_TRUE(log.contains("error the same file repeated load load_file_ex: ani/a.sad."));
    sanimation* a = widget();
    ASSERT_NE(a, nullptr);
    // At 999 ms the 1000 ms cycle is 1 ms short, so part 7 stays silent. Part 8 reports once
    // although 999 ms would hold four of its cycles, because its count of 1 stopped it at the
    // first end.
    a->update(50999ul);  // b's 200 ms cycle ended: count 1, stopped
    EXPECT_EQ(logged(), "loop 8");
    a->update(51000ul);
    EXPECT_EQ(logged(), "loop 7");
    EXPECT_EQ(run("eq(a:is_contain_type(7), true, 'one cycle left') eq(a:get_stop_by(8), true, 'b stopped')"),
              "");
    // The second of two loops ends here: the loop-end call still comes, and the part is removed
    // along with its resource.
    a->update(52000ul);
    EXPECT_EQ(logged(), "loop 7");
    EXPECT_EQ(run("eq(a:is_contain_type(7), false, 'removed') eq(a:get_res_count(), 1, 'b stays')"), "");
    // Another 8000 ms would hold many cycles of both files, so silence shows that neither the
    // stopped nor the removed part goes on counting.
    a->update(60000ul);
    EXPECT_EQ(logged(), "") << "no further loop-end calls";
}

// The two files serve separate halves of the test: one has a zero interval, the other lacks the
// state that is asked for.
TEST_F(sanimation_binding_test, interval_zero_runs_and_the_spare_map_applies_at_update_view) {
    put("ani/zero.sad", solid_animation({250, 0, 0}, 4, 4, 3, 0));
    sad_writer::animation seven = solid_animation({0, 250, 0}, 4, 4, 5);
    // With its state renumbered to 7 the file has no state 0, the state a new widget starts in, so
    // its frame count is 255 until the spare map is applied.
    seven.states[0].id = 7;
    put("ani/seven.sad", seven);
    tick.set(0);
    ASSERT_EQ(run("a:load_file_ex('ani/zero.sad', 1, -1, true) a:load_file_ex('ani/seven.sad', 2, -1, true) "
                  "a:play()"),
              "");
    sanimation* a = widget();
    ASSERT_NE(a, nullptr);
    // The qualified name calls the base class's update directly, without virtual dispatch. One
    // step at 2 ms moves the zero-interval part on to frame 1, and its total of 3 shows that each
    // of the three frames counts as 1 ms.
    a->animated_base::update(2ul);
    EXPECT_EQ(run("eq(a:get_curr_frame(1), 1, 'interval 0 steps') "
                  "eq(a:get_play_total_time(1, 0), 3, 'three frames of 1 ms')"),
              "");
    // The part has no state 3, and the map sends 3 to 7. Setting the state alone leaves the frame
    // count at 255; update_view() carries out the change and shows the 5 frames of state 7. The
    // total asked for state 3 goes through the map as well: 5 frames of 100 ms make 500.
    EXPECT_EQ(run(R"(
        sanimation.set_spare_state_map(a, {[3] = 7})
        a:set_curr_state(3, false)
        eq(a:get_frame_count(2), 255, 'before update_view: still the missing state 0')
        a:update_view()
        eq(a:get_frame_count(2), 5, 'state 3 missing: 7 shown')
        eq(a:get_play_total_time(3), 500, 'through the spare map')
    )"),
              "");
}

// The callback belongs to the widget and not to a file: with two asynchronous loads it must wait
// for the second. The file ani/c.sad was never written, and its failed load neither delays the
// callback nor adds one.
TEST_F(sanimation_binding_test, the_loaded_callback_comes_once_and_never_after_the_widget_is_gone) {
    anim_test::factory_double factory;
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4));
    ASSERT_EQ(run("a:set_script_loaded('loaded') a:load_async_ex('ani/a.sad', 1, -1, true) "
                  "a:load_async_ex('ani/b.sad', 2, -1, true) a:load_file_ex('ani/c.sad', 3, -1, true) "
                  "a:load_async_start()"),
              "");
    ASSERT_TRUE(factory.complete(true));
    // Reading the log between the two completions proves that the first one alone does not trigger
    // the call.
    EXPECT_EQ(logged(), "");
    ASSERT_TRUE(factory.complete(true));
    EXPECT_EQ(logged(), "loaded 0");
    // A second widget whose loads are pending when the script lets it go.
    ASSERT_EQ(run("a = sanimation.create_sanimation() a:set_script_loaded('loaded') "
                  "a:load_async_ex('ani/d.sad', 1, -1, true) a:set_script_loaded(nil) "
                  "a:set_script_loaded('loaded') a:load_async_ex('ani/e.sad', 2, -1, true)"),
              "");
    put("ani/d.sad", solid_animation({0, 0, 250}, 4, 4));
    put("ani/e.sad", solid_animation({0, 0, 250}, 4, 4));
    // The widget is let go right after its loads were started. The first collection can run its
    // finalizer, and the second can free what the finalized object still held.
    ASSERT_EQ(run("a:load_async_start() a = nil collectgarbage() collectgarbage()"), "");
    // The completions arrive now, after the widget is gone, and must pass without touching it.
    while (factory.complete(true)) {
    }
    EXPECT_EQ(logged(), "") << "no call for a destroyed widget";
}

}  // namespace

// test-labels: unit
// The component, button and check box from Lua: start values, the add dispatch (ten variants, a numeric
// string in third place a position), frames chosen and stepped on the test clock, removal and clearing,
// refused self and ancestor adds, the overload and argument messages, and a child kept after its
// container dies.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "bindings/scomponent.h"
#include "bindings/sui.h"
#include "sui/scomponent.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/support/manual_tick.h"

namespace {

// Builds components in Lua globals and checks them from both sides: scripts read what Lua sees,
// and component() gives the C++ object for calls such as update. The clock is moved by hand, so
// the frame steps are exact.
class component_binding_test : public test_support::service_script {
protected:
    test_support::manual_tick tick{5000};
    sui::smanager& m = sui::smanager::get_instance();

    void SetUp() override { open({&swrap::luaopen_sui}); }
    // The one assignment sets the whole list of names to nil, as Lua fills missing values with
    // nil. Collection then runs before the manager is cleared and the engine goes.
    void TearDown() override {
        run("c, d, a, b, k, x = nil");
        collect();
        m.clear();
        service_script::TearDown();
    }
    // Looks up a Lua global as a C++ component, or gives null if it is of another kind. The stack
    // is left as it was and the pointer is borrowed, so it must be fetched again once a script
    // assigns the global anew.
    sui::scomponent* component(const char* name) {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, name);
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<sui::scomponent>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<sui::scomponent*>(p) : nullptr;
    }
};

// 4294967295 is the largest 32-bit unsigned value, which is -1 seen from Lua: it stands both for
// no chosen frame and for a repeat without end. The button's calls show that it answers methods of
// the component and of the base classes beneath it.
TEST_F(component_binding_test, start_values_of_the_three_kinds) {
    EXPECT_EQ(run(R"(
        c = scomponent.create_scomponent()
        eq(c:get_frame_count(), 0, 'frames') eq(c:get_cur_frame(), 4294967295, 'no frame')
        eq(c:get_delay(), 120, 'delay') eq(c:is_run(), false, 'running')
        eq(c:get_rep_count(), 4294967295, 'endless repeat, unsigned')
        eq(c:get_type(), sbase.sui_type_component, 'kind')
        b = sbutton.create_sbutton() eq(b:get_type(), sbase.sui_type_button, 'button kind')
        k = scheckbox.create_scheckbox() eq(k:get_type(), 13, 'check box kind')
        eq(swrap_type(k), 'sui::scheckbox *', 'created as its class')
        -- the button answers the component's and the base's methods
        eq(b:add(0, slabel.create_slabel()), true, 'button add') eq(b:frame(0), true, 'button frame')
        eq(type(b.show), 'function', 'sabstract') eq(b:get_name(), '', 'sbase')
        eq(err(sbutton.create_sbutton, 1), 'Error in create_sbutton expected 0..0 args, got 1', 'count')
    )"),
              "");
}

TEST_F(component_binding_test, add_picks_its_variant_by_count_and_kinds) {
    // Each call on a new component c (frame 0 holds `a`); the result, and what frame 0 holds after.
    struct row {
        const char* call;
        // Compared as text through tostring, so true and false are told apart from nil or a
        // missing result.
        const char* result;
        int children;
        // When the new child goes in before a, a itself moves to second place, so "a" here proves
        // the position was obeyed. The empty text skips the check, both for refused adds and for
        // placeholders.
        const char* second;  // the name of frame 0's second child, or ""
    } rows[] = {
        {"c:add(0, x)", "true", 2, "x"},
        {"c:add(0, nil)", "false", 1, ""},
        {"c:add(0, 'nolib:e')", "true", 2, ""},     // a placeholder while the library downloads
        {"c:add(0, 0, x)", "true", 2, "a"},         // position 0: before a
        {"c:add(0, '0', x)", "true", 2, "a"},       // a numeric string is a position
        {"c:add(0, 99, x)", "true", 2, "x"},        // past the end: appended
        {"c:add(0, 'nolib:e', x)", "true", 2, ""},  // placeholder showing x
        {"c:add(0, 'nolib:e', nil, false)", "false", 1, ""},
        {"c:add(0, 'nolib:e', x, false)", "true", 2, "x"},  // no download: the replacement itself
        {"c:add(0, 'nolib:e', 'nolib:f')", "true", 2, ""},
        {"c:add(0, 1, 'nolib:e', x)", "true", 2, ""},
        {"c:add(0, 1, 'nolib:e', nil, false)", "false", 1, ""},
        {"c:add(0, 0, 'nolib:e', x, false)", "true", 2, "a"},
        {"c:add(0, 1, 'nolib:e', 'nolib:f')", "true", 2, ""},
        {"c:add(0, 1, nil)", "false", 1, ""},  // (frame, path nil, replacement nil): nothing to add
    };
    // A row's script makes its own c, a and x, so a refused or odd add cannot affect the rows
    // after it. The row's call and wanted values are spliced into the script as text.
    for (const row& r : rows) {
        std::string code = std::string(R"(
            c = scomponent.create_scomponent() a = slabel.create_slabel() a:set_name('a')
            x = slabel.create_slabel() x:set_name('x') c:add(0, a)
            local got = )") +
                           r.call + R"(
            eq(tostring(got), ')" +
                           r.result + R"(', 'result')
            eq(c:get_frame_element(0), )" +
                           std::to_string(r.children) + R"(, 'children')
        )";
        ASSERT_EQ(run(code), "") << r.call;
        // The name of the second child is read on the C++ side. The assertions on the component
        // and on the child come first because the comparison goes through both pointers.
        if (*r.second) {
            sui::scomponent* c = component("c");
            ASSERT_NE(c, nullptr);
            ASSERT_NE(c->get_frame(0)->get_child(1), nullptr) << r.call;
            EXPECT_STREQ(c->get_frame(0)->get_child(1)->get_name(), r.second) << r.call;
        }
    }
    const char* list =
        "Wrong arguments for overloaded function 'scomponent_add'\n  Possible C/C++ prototypes are:\n"
        "    sui::scomponent::add(unsigned int,sui::sbase *)\n"
        "    sui::scomponent::add(unsigned int,unsigned int,sui::sbase *)\n"
        "    sui::scomponent::add(unsigned int,char const *,sui::sbase *,bool)\n"
        "    sui::scomponent::add(unsigned int,char const *,sui::sbase *)\n"
        "    sui::scomponent::add(unsigned int,char const *)\n"
        "    sui::scomponent::add(unsigned int,char const *,char const *)\n"
        "    sui::scomponent::add(unsigned int,unsigned int,char const *,sui::sbase *,bool)\n"
        "    sui::scomponent::add(unsigned int,unsigned int,char const *,sui::sbase *)\n"
        "    sui::scomponent::add(unsigned int,unsigned int,char const *)\n"
        "    sui::scomponent::add(unsigned int,unsigned int,char const *,char const *)\n";
    // None of these fits a variant: too few arguments, a stray fourth argument, a table as the
    // frame, a number where the bool belongs, one argument too many, and nil as the component. The
    // message is put in Lua's long brackets, so its quotes and line breaks need no escapes.
    for (const char* call : {"c.add, c", "c.add, c, 0, x, 1", "c.add, c, {}, x", "c.add, c, 0, 'p', x, 1",
                             "c.add, c, 0, 0, 'p', x, false, 1", "c.add, nil, 0, x"}) {
        EXPECT_EQ(run(std::string("eq(err(") + call + "), [[" + list + "]], 'list')"), "") << call;
    }
    // A negative number is still a number, so a variant is found and the refusal comes from
    // converting the value, with a message of its own instead of the list.
    EXPECT_EQ(run("eq(err(c.add, c, -1, x), 'number must not be negative', 'negative frame')"), "");
}

// Adding to frame 2 creates frames 0 to 2 but chooses none, whereas an add to frame 0 of a new
// component chooses it at once. Frame numbers wrap by the count: 5 mod 3 is 2, and a step of 4
// from 1 also lands on 2. clear_frame empties the frame and keeps it in the count, yet answers
// false. Removing by position answers false when nothing is there, while removing something that
// is not a child returns no value at all, hence the select('#').
TEST_F(component_binding_test, frames_are_chosen_stepped_and_cleared) {
    ASSERT_EQ(run(R"(
        c = scomponent.create_scomponent()
        eq(c:add(2, slabel.create_slabel()), true, 'add to frame 2')
        eq(c:get_frame_count(), 3, 'frames up to 2') eq(c:get_cur_frame(), 4294967295, 'none chosen')
        eq(c:get_frame_element(0), 0, 'frame 0 empty') eq(c:get_frame_element(7), 0, 'missing frame')
        eq(c:frame(5), true, 'frame') eq(c:get_cur_frame(), 2, '5 mod 3')
        eq(c:next_frame(), true, 'next') eq(c:get_cur_frame(), 0, 'wrapped')
        c:frame(1) c:next_frame(4) eq(c:get_cur_frame(), 2, 'step 4 from 1')
        eq(c:clear_frame(2), false, 'clear answers false')
        eq(c:get_frame_count(), 3, 'frames kept') eq(c:get_frame_element(2), 0, 'cleared')
        d = scomponent.create_scomponent() d:add(0, slabel.create_slabel())
        eq(d:get_cur_frame(), 0, 'the first frame is chosen at once')
        eq(d:remove_child(0, 5), false, 'no such position')
        eq(select('#', d:remove_child(c)), 0, 'not a child: no value')
        eq(d:get_frame_element(0), 1, 'unchanged')
        eq(err(c.set_loop, c, 1), "Error in sui::scomponent::set_loop (arg 2), expected 'bool' got 'number'", 'bool')
        eq(err(c.frame, c, -1), 'number must not be negative', 'negative frame')
        eq(err(c.next_frame, c, 'x'), 'Wrong arguments for overloaded function \'scomponent_next_frame\'\n' ..
           '  Possible C/C++ prototypes are:\n    sui::scomponent::next_frame()\n' ..
           '    sui::scomponent::next_frame(unsigned int)\n', 'next list')
        eq(err(c.remove_child, c, 1), 'Wrong arguments for overloaded function \'scomponent_remove_child\'\n' ..
           '  Possible C/C++ prototypes are:\n    sui::scomponent::remove_child(unsigned int,unsigned int)\n' ..
           '    sui::scomponent::remove_child(sui::sbase *)\n', 'remove list')
    )"),
              "");
}

// Calls update directly on the component instead of through the manager. The 16 passed in does not
// set the pace: 250 ms on the test clock give two steps of 100 ms in a single update.
TEST_F(component_binding_test, stepping_on_the_clock) {
    // Four frames at 100 ms; the first update reads the clock, each later one advances by the time.
    ASSERT_EQ(run(R"(
        c = scomponent.create_scomponent() c:set_delay(100)
        for f = 0, 3 do c:add(f, slabel.create_slabel()) end
        c:show()
        eq(c:start_run(), true, 'started') eq(c:is_run(), true, 'running') eq(c:get_cur_frame(), 0, 'frame 0')
    )"),
              "");
    sui::scomponent* c = component("c");
    ASSERT_NE(c, nullptr);
    // Must come before the first advance, because this update merely notes the time; the next one
    // then sees exactly 100 ms.
    c->update(16);
    tick.advance(100);
    c->update(16);
    EXPECT_EQ(run("eq(c:get_cur_frame(), 1, 'one interval')"), "");
    tick.advance(250);
    c->update(16);
    EXPECT_EQ(run("eq(c:get_cur_frame(), 3, 'caught up two')"), "");
    // An interval of 0 steps one frame per update and the update ends.
    ASSERT_EQ(run("c:set_delay(0)"), "");
    tick.advance(5);
    // From frame 3 of four, one step wraps to frame 0. An interval of 0 would fit into the elapsed
    // time without end, so a single step per update is what lets the call return.
    c->update(16);
    EXPECT_EQ(run("eq(c:get_cur_frame(), 0, 'one step, wrapped')"), "");
    // start_run answers whether the call was accepted, not whether the component runs: a hidden
    // one is refused with false, while a shown one with a single frame answers true and still does
    // not run.
    EXPECT_EQ(run("eq(c:stop_run(), true, 'stop') eq(c:is_run(), false, 'stopped') "
                  "c:hide() eq(c:start_run(), false, 'hidden: refused') eq(c:is_run(), false, 'not started') "
                  "d = scomponent.create_scomponent() d:add(0, slabel.create_slabel()) d:show() "
                  "eq(d:start_run(), true, 'one frame') eq(d:is_run(), false, 'one frame does not run')"),
              "");
}

// Two passes over four frames take eight intervals. After seven steps the frame is 7 mod 4 = 3,
// the last of the second pass, and the callback must not have come yet; the eighth interval ends
// the run and calls it once.
TEST_F(component_binding_test, two_repeats_of_four_frames_end_with_one_play_end) {
    ASSERT_EQ(run(R"(
        ends = 0
        function on_play_end(e) eq(e.type, 'play_end', 'type') eq(e.id, c:get_pid(), 'id') ends = ends + 1 end
        c = scomponent.create_scomponent() c:set_delay(100) c:set_script_play_end('on_play_end')
        for f = 0, 3 do c:add(f, slabel.create_slabel()) end
        c:show()
    )"),
              "");
    sui::scomponent* c = component("c");
    ASSERT_NE(c, nullptr);
    c->set_rep_count(2);  // the repeat limit comes from a definition record
    // Stepped by the UI manager's update list, as in a frame.
    ASSERT_EQ(run("eq(c:get_rep_count(), 2, 'limit') eq(c:start_run(), true, 'started')"), "");
    // Notes the starting time before the loop; without this update the seven advances would give
    // one step fewer.
    m.update(16);
    for (int i = 0; i < 7; ++i) {
        tick.advance(100);
        m.update(16);
    }
    EXPECT_EQ(run("eq(c:get_cur_frame(), 3, 'second pass at its last frame') eq(ends, 0, 'not yet')"), "");
    tick.advance(100);
    m.update(16);
    EXPECT_EQ(run("eq(ends, 1, 'one play-end') eq(c:is_run(), false, 'stopped')"), "");
    // Ten more intervals pass after the end, to show that a stopped run neither goes on nor
    // reports its end again.
    tick.advance(1000);
    m.update(16);
    EXPECT_EQ(run("eq(ends, 1, 'no more')"), "");
}

// A container cannot hold itself or something it sits in, since that would close a loop in the
// tree. Both the plain and the positioned add are tried, and the counts afterwards show that the
// refused adds left nothing behind. x stays in a global while c and d are dropped, so the child
// outlives its container and must answer nil for its parent. Two collections are run so that what
// the first one's finalizers let go can be gathered by the second.
TEST_F(component_binding_test, self_and_ancestor_adds_fail_and_a_kept_child_loses_its_parent) {
    EXPECT_EQ(run(R"(
        c = scomponent.create_scomponent() d = scomponent.create_scomponent()
        eq(c:add(0, c), false, 'itself') eq(c:add(0, d), true, 'd into c')
        eq(d:add(0, c), false, 'an ancestor') eq(d:add(0, 0, c), false, 'an ancestor at a position')
        eq(c:get_frame_element(0), 1, 'c holds d') eq(d:get_frame_element(0), 0, 'd holds nothing')
        x = slabel.create_slabel() d:add(0, x)
        eq(swrap_type(sbase.get_parent(x)), 'sui::scomponent *', 'parent pushed as its class')
        c, d = nil
        collectgarbage() collectgarbage()
        eq(sbase.get_parent(x), nil, 'the container died')
        eq(x:get_parent(), nil, 'the method too')
    )"),
              "");
}

}  // namespace

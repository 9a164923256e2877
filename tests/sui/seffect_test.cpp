// Timed effects on the UI clock: each kind's values over time, chains, stop and start, clearing in the
// middle of a chain and from an effect's own script, and the owner's reference count afterwards.
#include "sui/seffect.h"

#include <gtest/gtest.h>

#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/manual_tick.h"

namespace {

using test_widgets::box;

class effects : public test_support::service_script {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    test_support::manual_tick tick{1000};
    box* w = nullptr;
    int deaths = 0;

    void SetUp() override {
        open({});
        w = new box(&deaths);
    }
    void TearDown() override {
        if (deaths == 0) {
            w->clear_effect();
            frame();
            EXPECT_EQ(w->get_ref(), 1) << "every effect's reference on the owner given back";
            w->del_ref();
        }
        m.clear();
        test_support::service_script::TearDown();
    }
    // One UI update after ms of UI clock.
    void frame(unsigned ms = 0) {
        tick.advance(ms);
        m.update(ms);
    }
};

TEST_F(effects, each_kind_moves_its_values_with_the_clock_and_ends_on_the_goal) {
    struct row {
        const char* what;
        std::function<void(box&)> make;
        unsigned after_ms;
        int x, y, alpha;
        float scale_x;
        bool shown;
        bool done;
    } rows[] = {
        {"alpha, no duration", [](box& b) { b.alpha(0, 0, 255, 0); }, 0, 0, 0, 255, 1, true, true},
        {"alpha above 255", [](box& b) { b.alpha(0, 100, 400, 0); }, 0, 0, 0, 255, 1, true, true},
        {"alpha halfway", [](box& b) { b.alpha(0, 0, 101, 1000); }, 500, 0, 0, 50, 1, true, false},
        {"negative duration", [](box& b) { b.alpha(0, 0, 100, -1); }, 0, 0, 0, 100, 1, true, true},
        {"move halfway", [](box& b) { b.move_to(-1, 100, 50, 1000); }, 500, 50, 25, 255, 1, true, false},
        {"move to the end", [](box& b) { b.move_to(-1, 100, 51, 1000); }, 1500, 100, 51, 255, 1, true, true},
        {"scale halfway", [](box& b) { b.scale(0, 1, 1, 3, 2, 1000); }, 500, 0, 0, 255, 2, true, false},
        {"scale to the end", [](box& b) { b.scale(0, 1, 1, 0.3f, 2, 1000); }, 1500, 0, 0, 255, 0.3f, true,
         true},
        {"hide waits", [](box& b) { b.hide(0, 1000); }, 999, 0, 0, 255, 1, true, false},
        {"hide", [](box& b) { b.hide(0, 1000); }, 1000, 0, 0, 255, 1, false, true},
        {"show at a place",
         [](box& b) {
             b.hide();
             b.show(0, 7, 8, 10);
         },
         10, 7, 8, 255, 1, true, true},
        {"pause", [](box& b) { b.pause(0, 10); }, 10, 0, 0, 255, 1, true, true},
        {"execute without a name", [](box& b) { b.execute(0, "", 0); }, 0, 0, 0, 255, 1, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto* one = new box();
        box& b = *one;
        r.make(b);
        frame();  // the first step takes the start values and time
        frame(r.after_ms);
        EXPECT_EQ(b.get_x(), r.x);
        EXPECT_EQ(b.get_y(), r.y);
        EXPECT_EQ(b.get_alpha(), r.alpha);
        EXPECT_FLOAT_EQ(b.get_scale_x(), r.scale_x);
        if (r.done && r.scale_x != 1) {
            EXPECT_FLOAT_EQ(b.get_scale_y(), 2) << "the goal, exactly";
        }
        EXPECT_EQ(b.is_show(), r.shown);
        frame();  // a finished effect goes at the next update
        EXPECT_EQ(b.get_effects()->effect_count() == 0, r.done);
        b.clear_effect();
        frame();
        m.clear();  // queued show and hide requests
        EXPECT_EQ(b.get_ref(), 1);
        b.del_ref();
    }
}

TEST_F(effects, children_start_together_one_update_after_their_parent) {
    long parent = w->pause(0, 100);
    w->move_to(parent, 10, 0, 0);
    w->alpha(parent, 0, 7, 0);
    frame();
    frame(100);  // the parent finishes: its children are queued
    EXPECT_EQ(w->get_x(), 0);
    frame();
    EXPECT_EQ(w->get_x(), 10);
    EXPECT_EQ(w->get_alpha(), 7);

    // A parent id that names an effect already finished (0 ms, one update ago) starts the child at once.
    long quick = w->pause(0, 0);
    frame();
    w->move_to(quick, 30, 0, 0);
    frame();
    EXPECT_EQ(w->get_x(), 30) << "not left waiting on a finished parent";
    frame();
    EXPECT_EQ(w->get_effects()->effect_count(), 0u);
}

TEST_F(effects, stop_keeps_the_clocks_running_and_clear_removes_waiting_children) {
    w->move_to(0, 100, 0, 1000);
    frame();
    w->stop_effect();
    frame(500);
    EXPECT_EQ(w->get_x(), 0) << "stopped: nothing moves";
    EXPECT_FALSE(w->get_effects()->is_registered());
    w->start_effect();
    frame();
    EXPECT_EQ(w->get_x(), 50) << "it jumps to where it would have been";

    long first = w->pause(0, 10);
    w->move_to(first, -5, -5, 0);
    frame();
    w->clear_effect();
    frame(100);
    frame();
    EXPECT_EQ(w->get_x(), 50) << "the waiting child never runs";
    EXPECT_EQ(w->get_effects()->effect_count(), 0u);
    EXPECT_EQ(w->get_ref(), 1);
}

TEST_F(effects, elapsed_time_survives_the_wrap_of_the_32_bit_clock) {
    tick.set(0xFFFF'FFFFull - 99);  // 100 ms before the UI clock wraps
    w->move_to(0, 100, 0, 1000);
    frame();
    frame(500);
    EXPECT_EQ(sui::smanager::get_cur_time(), 400u);
    EXPECT_EQ(w->get_x(), 50);
}

// Native functions a script uses to act on the widget held in an upvalue.
int clear_create_and_drop(lua_State* L) {
    auto* target = static_cast<box*>(lua_touserdata(L, lua_upvalueindex(1)));
    target->clear_effect();
    target->alpha(0, 0, 9, 0);  // made after the clear: it survives it
    target->del_ref();          // the script's last reference
    return 0;
}

TEST_F(effects, an_execute_script_clears_creates_and_drops_its_last_reference) {
    lua_State* L = engine->get_vm();
    lua_pushlightuserdata(L, w);
    lua_pushcclosure(L, &clear_create_and_drop, 1);
    lua_setglobal(L, "act");
    ASSERT_EQ(run("seen = 0\n"
                  "ui = {}\n"
                  "function ui.fire(id) seen = id; act() end\n"),
              "");
    long waiting = w->pause(0, 1000);
    w->move_to(waiting, 77, 0, 0);
    w->execute(0, "ui.fire", 0);
    frame();
    EXPECT_EQ(run("assert(seen == " + std::to_string(w->get_pid()) + ")"), "")
        << "called with the owner's id";
    EXPECT_EQ(deaths, 0) << "the surviving effect holds the owner";
    EXPECT_EQ(w->get_effects()->effect_count(), 1u);
    frame();
    EXPECT_EQ(w->get_alpha(), 9);
    EXPECT_EQ(w->get_x(), 0) << "the cleared chain never ran";
    frame();
    EXPECT_EQ(deaths, 1) << "the last effect gone, the owner goes";
}

}  // namespace

// test-labels: unit
#include "app/script_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/android_log.h"
#include "tests/support/engine_restart.h"
#include "tests/support/manual_tick.h"

namespace {

// Script timers on the hand-driven clock, in the game's engine, with the frame's timer update.
class script_timers : public ::testing::Test, protected test_support::engine_restart {
protected:
    void SetUp() override {
        ASSERT_TRUE(restart());
        // tick logs r and the id. done logs c, the id and what restart returned, which tells
        // whether the timer could still be started from inside its complete function.
        const char* code =
            "log = ''"
            "  timers = {tick = function(id) log = log .. 'r' .. id .. ';' end}"
            "  function done(id) log = log .. 'c' .. id .. ':' .. restart(id) .. ';' end"
            "  function bad(id) error('timer fault') end";
        lua_register(engine->get_vm(), "restart", [](lua_State* L) {
            lua_pushnumber(L, double(clib::singleton<script_timer_manager>::get_instance().start(
                                  (long long)lua_tonumber(L, 1))));
            return 1;
        });
        ASSERT_EQ(engine->run_data("timers", code, int(std::strlen(code))), 1);
    }
    void TearDown() override {
        // The managers are process-wide singletons, so timers left here would reach the next test.
        // The update comes before stop(), while the engine is still there for any script call.
        manager().dispose();
        scheduler().update(0);
        stop();
    }
    static script_timer_manager& manager() { return clib::singleton<script_timer_manager>::get_instance(); }
    static clib::timer_manager_ex& scheduler() {
        return clib::singleton<clib::timer_manager_ex>::get_instance();
    }
    // Moves the clock on and runs the frame's timer update.
    void frame(unsigned long long ms) {
        // The clock has to move first, because the update gets 0 as its argument and the timers
        // see time pass through the tick alone.
        tick.advance(ms);
        scheduler().update(0);
    }
    // Reads the log and empties it, so each check sees just the entries since the previous one.
    std::string log() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "log");
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_pushstring(L, "");
        lua_setglobal(L, "log");
        return s;
    }

    // As a member it exists before SetUp and until after TearDown, whose update still runs on it.
    test_support::manual_tick tick{1000};
};

TEST_F(script_timers, three_runs_then_done_without_a_complete_name) {
    // A timer needs a run name: without one create returns 0 and registers nothing.
    EXPECT_EQ(manager().create("", 500, 3, "done"), 0);
    EXPECT_EQ(manager().create(nullptr, 500, 3, "done"), 0);
    EXPECT_EQ(manager().size(), 0u);
    long long id = manager().create("timers.tick", 500, 3, "");
    ASSERT_NE(id, 0);
    ASSERT_NE(manager().find(id), nullptr);
    EXPECT_EQ(manager().find(id)->get_pid(), unsigned(id));
    std::string r = "r" + std::to_string(id) + ";";
    // 499 ms is one short of the interval, so the next 1 ms brings the first run at exactly 500.
    frame(499);
    EXPECT_EQ(log(), "");
    frame(1);
    EXPECT_EQ(log(), r);
    frame(500);
    frame(500);
    EXPECT_EQ(log(), r + r);
    // The third run used up the count, which removed the timer, so start no longer finds it.
    EXPECT_EQ(manager().find(id), nullptr);
    EXPECT_EQ(manager().start(id), 0);
    frame(500);
    frame(500);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(lua_gettop(engine->get_vm()), 0);
}

TEST_F(script_timers, the_complete_function_finds_its_timer_gone) {
    long long id = manager().create("timers.tick", 100, 1, "done");
    ASSERT_NE(id, 0);
    frame(100);
    std::string s = std::to_string(id);
    // With id 7 this reads "r7;c7:0;". The 0 shows that the timer leaves the registry before its
    // complete function is called, so that function cannot restart it.
    EXPECT_EQ(log(), "r" + s + ";c" + s + ":0;");
    EXPECT_EQ(manager().size(), 0u);
    frame(100);
    EXPECT_EQ(log(), "");
}

TEST_F(script_timers, stop_then_start_fires_again_and_pause_waits_a_full_interval) {
    long long id = manager().create("timers.tick", 100, -1, "");
    std::string r = "r" + std::to_string(id) + ";";
    frame(100);
    EXPECT_EQ(log(), r);
    // A stopped timer stays registered, which is why start can bring it back.
    EXPECT_EQ(manager().stop(id), 1);
    frame(100);
    frame(100);
    EXPECT_EQ(log(), "");
    ASSERT_NE(manager().find(id), nullptr);
    EXPECT_EQ(manager().start(id), 1);
    frame(100);
    EXPECT_EQ(log(), r);

    // The 300 ms spent paused do not count: after start a whole 100 ms must pass, checked as 99
    // and then 1.
    EXPECT_EQ(manager().pause(id), 1);
    frame(300);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(manager().start(id), 1);
    frame(99);
    EXPECT_EQ(log(), "");
    frame(1);
    EXPECT_EQ(log(), r);
}

TEST_F(script_timers, unknown_ids_and_script_errors) {
    // stop returns 1 even for an unknown id, so its result does not tell whether the timer
    // existed; start and pause return 0.
    EXPECT_EQ(manager().stop(424242), 1);
    EXPECT_EQ(manager().start(424242), 0);
    EXPECT_EQ(manager().pause(424242), 0);
    EXPECT_EQ(manager().add(nullptr), 0);
    EXPECT_EQ(manager().remove(nullptr), 0);

    long long id = manager().create("bad", 50, 2, "absent.fn");
    platform::scoped_log_capture captured;
    frame(50);
    frame(50);
    std::vector<std::string> texts;
    for (const auto& line : captured.lines()) texts.push_back(line.text);
    // A run that raises still counts. Two failing runs log two lines each, then the complete name
    // that cannot be found logs the fifth, and the timer is removed.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "[DAT ERROR]:CALL DAT M FUNCTION bad error \n",
                         "[DAT ERROR]:[string \"line\"]:1: timer fault\n",
                         "[DAT ERROR]:CALL DAT M FUNCTION bad error \n",
                         "[DAT ERROR]:[string \"line\"]:1: timer fault\n",
                         "LUA FEILD, NOT FIND FUNCTION: absent.fn",
                     }));
    EXPECT_EQ(manager().find(id), nullptr);
}

TEST_F(script_timers, registry_holds_one_reference_per_timer) {
    script_timer* t = script_timer::create();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_ref(), 1);
    // A null or empty name leaves the stored one alone, so the three calls end with "a" and "b".
    t->set_script_fun("a", nullptr);
    t->set_script_fun(nullptr, "b");
    t->set_script_fun("", "");
    EXPECT_EQ(t->get_run_name(), "a");
    EXPECT_EQ(t->get_complete_name(), "b");
    EXPECT_EQ(manager().add(t), 1);
    // A second add is refused and takes no reference. A second remove returns 1 but gives none
    // back, so the count goes 1, 2, 1.
    EXPECT_EQ(manager().add(t), 0);
    EXPECT_EQ(t->get_ref(), 2);
    EXPECT_EQ(manager().remove(t), 1);
    EXPECT_EQ(manager().remove(t), 1);
    EXPECT_EQ(t->get_ref(), 1);
    // del sets the caller's pointer to null and accepts a null one, so repeating it does no harm.
    script_timer::del(t);
    EXPECT_EQ(t, nullptr);
    script_timer::del(t);
}

}  // namespace

// test-labels: unit
// The gtime and gscript modules driven from Lua on the hand-driven clock: timers through their whole
// life, the function lists of the script manager as the frame pump calls them, and script files run by
// logical name.
#include "app/script_timer.h"
#include "bindings/gscript.h"
#include "bindings/gtime.h"
#include "core/timer.h"
#include "tests/bindings/service_script.h"
#include "tests/support/file_root.h"
#include "tests/support/manual_tick.h"

namespace {

// The clock moves when a test calls frame, so due times can be checked to the millisecond without
// waiting. The Lua functions write short marks into one global text, which log() or take() reads
// and empties; a test compares that text with the calls it expects. The timers, the scheduler and
// the script manager are singletons, so what a test leaves in them would reach the next one.
class gtime_gscript_test : public test_support::service_script {
protected:
    // The helpers mark a run with r, a completion with c and a frame with f. The timer id is added
    // when it differs from current, so a plain "r;" also proves that the right id was passed.
    // recreate calls create_script from inside a create function, for the nesting test.
    void SetUp() override {
        open({&luaopen_gtime, &luaopen_gscript});
        ASSERT_EQ(run(R"(
            log = ''
            function note(text) log = log .. text .. ';' end
            game = {tick = function(id) note('r' .. (id == current and '' or id)) end}
            function done(id) note('c' .. (id == current and '' or id)) end
            function on_frame(dt) note('f' .. dt) end
            function on_create() note('create') end
            function recreate() note('again') gscript.create_script() end
            function take() local l = log log = '' return l end
        )"),
                  "");
    }
    // The timers are disposed and the scheduler gets one more pass while the engine still exists,
    // since timers call into it by function name.
    void TearDown() override {
        clib::singleton<script_timer_manager>::get_instance().dispose();
        scheduler().update(0);
        service_script::TearDown();
    }
    static clib::timer_manager_ex& scheduler() {
        return clib::singleton<clib::timer_manager_ex>::get_instance();
    }
    static clib::script_manager& scripts() { return clib::singleton<clib::script_manager>::get_instance(); }
    // One frame of the pump: the clock moves on, the timers run, then the per-frame script functions.
    void frame(unsigned long long ms) {
        // The clock has to move before the update: timers take the time from it, and the argument
        // 0 does not move them on. The script functions get the frame time in seconds, so 500 ms
        // arrives as 0.5.
        tick.advance(ms);
        scheduler().update(0);
        scripts().update(float(ms) / 1000.0f);
    }
    // Reading also empties the log, so each check sees the calls since the previous one.
    std::string log() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "log");
        // The text is copied before the pop, because Lua may free the string once it is off the
        // stack.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(run("log = ''"), "");
        return s;
    }

    // As a member it is constructed before SetUp runs and destroyed after TearDown, so the
    // controlled clock covers the whole life of the timers.
    test_support::manual_tick tick{1000};
};

// With an interval of 100 the first run is due at exactly 100 ms: 99 gives nothing, one more gives
// "r;".
TEST_F(gtime_gscript_test, a_timer_runs_its_count_then_completes) {
    ASSERT_EQ(run(R"(
        eq(gtime.create('', 100, 3), 0, 'empty run name') eq(gtime.create(nil, 100, 3, 'done'), 0, 'nil')
        current = gtime.create('game.tick', 100, 3, 'done')
        assert(current > 0)
    )"),
              "");
    frame(99);
    EXPECT_EQ(log(), "") << "not before one interval";
    frame(1);
    EXPECT_EQ(log(), "r;");
    frame(100);
    // The third run uses up the count, and the complete function follows in this same frame, not
    // one interval later.
    frame(100);
    EXPECT_EQ(log(), "r;r;c;") << "three runs with the id, then the complete function once";
    frame(1000);
    EXPECT_EQ(log(), "");
    // The finished timer is gone, so start and pause answer false. stop answers true even for an
    // unknown id and cannot be used to ask whether a timer exists.
    EXPECT_EQ(run("eq(gtime.start(current), false, 'a run-out timer is unknown')"
                  "eq(gtime.pause(current), false) eq(gtime.stop(current), true)"),
              "");
}

TEST_F(gtime_gscript_test, pause_start_and_stop) {
    ASSERT_EQ(run("current = gtime.create('game.tick', 100, 3)"), "");
    frame(100);
    EXPECT_EQ(log(), "r;");
    ASSERT_EQ(run("eq(gtime.pause(current), true)"), "");
    // Five intervals pass while paused. They are not made up for later: after start a full 100 ms
    // is waited again, and 3 - 1 = 2 runs remain.
    frame(500);
    EXPECT_EQ(log(), "") << "paused";
    ASSERT_EQ(run("eq(gtime.start(current), true)"), "");
    frame(99);
    EXPECT_EQ(log(), "") << "one full interval after start";
    frame(1);
    frame(100);
    EXPECT_EQ(log(), "r;r;") << "the two runs it had left";

    // stop differs from running out: the complete function is not called, and the timer keeps its
    // id and can be started again.
    ASSERT_EQ(run("current = gtime.create('game.tick', 100, -1, 'done') eq(gtime.stop(current), true)"), "");
    frame(1000);
    EXPECT_EQ(log(), "") << "stopped: no run, no complete";
    ASSERT_EQ(run("eq(gtime.stop(current), true) eq(gtime.pause(current), true)"), "")
        << "a stopped timer stays registered";
    ASSERT_EQ(run("eq(gtime.start(current), true)"), "");
    frame(100);
    EXPECT_EQ(log(), "r;") << "a stopped timer can be started again";
    ASSERT_EQ(run("gtime.stop(current)"), "");

    EXPECT_EQ(run("eq(gtime.stop(987654321), true) eq(gtime.start(987654321), false)"
                  "eq(gtime.pause(987654321), false)"),
              "");
}

TEST_F(gtime_gscript_test, zero_count_and_negative_interval) {
    ASSERT_EQ(run("current = gtime.create('game.tick', 100, 0, 'done')"), "");
    frame(100);
    EXPECT_EQ(log(), "c;") << "no run; at the first due time the complete function";
    ASSERT_EQ(run("eq(gtime.start(current), false)"), "");
    ASSERT_EQ(run("current = gtime.create('game.tick', -1, 1)"), "");
    // The interval -1 is taken as an unsigned 32-bit number, 4294967295 ms. The first frame covers
    // 4000000000 of it and the second the missing 294967295, so the timer comes due exactly at the
    // end.
    frame(4000000000ull);
    EXPECT_EQ(log(), "") << "-1 ms is 4294967295 ms";
    frame(294967295ull);
    EXPECT_EQ(log(), "r;");
    // 2.9 becomes 2, so a frame of 2 ms is enough; rounding to 3 would leave the log empty.
    ASSERT_EQ(run("current = gtime.create('game.tick', 2.9, 1)"), "");
    frame(2);
    EXPECT_EQ(log(), "r;") << "the interval is truncated toward zero";
}

TEST_F(gtime_gscript_test, refused_calls) {
    const char* variants =
        "Wrong arguments for overloaded function 'create'\n  Possible C/C++ prototypes are:\n"
        "    create(char const *,int,int,char const *)\n    create(char const *,int,int)\n";
    // The expected text has line breaks and is needed three times, so it is handed to the chunk as
    // a global.
    lua_pushstring(engine->get_vm(), variants);
    lua_setglobal(engine->get_vm(), "variants");
    EXPECT_EQ(run(R"(
        eq(err(gtime.create, 'x', 1), variants, 'two arguments')
        eq(err(gtime.create, 'x', 'a', 1), variants, 'a text for the interval')
        eq(err(gtime.create, 'x', 1, 2, 3, 4), variants, 'five arguments')
        eq(err(gtime.start), 'Error in start expected 1..1 args, got 0')
        eq(err(gtime.stop, {}), "Error in stop (arg 1), expected 'long long' got 'table'")
        eq(err(gscript.add_script, 'x', 'f'),
           "Error in add_script (arg 1), expected 'clib::SCRIPT_FUNCTION_TYPE' got 'string'")
        eq(err(gscript.create_script, 1), 'Error in create_script expected 0..0 args, got 1')
        eq(gscript.FUNCTION_UPDATE, 0) eq(gscript.FUNCTION_ONCREATE, 1) eq(gscript.FUNCTION_ONEXIT, 2)
        eq(gscript.FUNCTION_EVENT, 3)
    )"),
              "");
}

// Adding and removing are requests in a queue, applied at the next update or create_script,
// additions before removals. Their result true therefore does not say that a list has changed yet.
TEST_F(gtime_gscript_test, function_lists_follow_the_engine_name_and_the_queue) {
    ASSERT_EQ(run("eq(gscript.set_engine_name_script(nil), false)"
                  "eq(gscript.set_engine_name_script(''), true)"
                  "eq(gscript.add_script(gscript.FUNCTION_UPDATE, 'on_frame'), true)"),
              "");
    // The function is listed, but with an empty engine name there is nowhere to call it.
    frame(500);
    EXPECT_EQ(log(), "") << "no engine named yet";
    ASSERT_EQ(run("eq(gscript.set_engine_name_script('appclient_script'), true)"), "");
    frame(500);
    frame(250);
    EXPECT_EQ(log(), "f0.5;f0.25;") << "every frame, with the frame time in seconds";
    // on_frame is listed once, the request for kind 7 adds a second entry, and the two removals
    // take both out. Were removals applied first, one entry would remain and the next frame would
    // log "f0.5;".
    ASSERT_EQ(run("eq(gscript.remove_script(0, 'on_frame'), true) eq(gscript.add_script(7, 'on_frame'), true)"
                  "eq(gscript.remove_script(7, 'on_frame'), true)"),
              "");
    frame(500);
    EXPECT_EQ(log(), "") << "kind 7 is the update list; removals apply after additions";

    // A removal takes out one entry and not all of the same name: after two additions it takes two
    // removals to silence on_create. recreate would call itself without end if the nested
    // create_script ran the list again. The closing create_script applies the removals still
    // waiting, so the total count can be 0 afterwards.
    ASSERT_EQ(run(R"(
        gscript.add_script(gscript.FUNCTION_ONCREATE, 'on_create')
        gscript.add_script(gscript.FUNCTION_ONCREATE, 'on_create')
        eq(gscript.create_script(), true) eq(take(), 'create;create;', 'a name listed twice is called twice')
        gscript.remove_script(gscript.FUNCTION_ONCREATE, 'on_create')
        gscript.create_script() eq(take(), 'create;', 'one removal leaves one entry')
        gscript.remove_script(gscript.FUNCTION_ONCREATE, 'on_create')
        gscript.add_script(gscript.FUNCTION_ONEXIT, 'on_create') gscript.add_script(gscript.FUNCTION_EVENT, 'on_create')
        gscript.create_script() eq(take(), '', 'the exit and event lists are not called')
        gscript.remove_script(2, 'on_create') gscript.remove_script(3, 'on_create')
        gscript.add_script(gscript.FUNCTION_ONCREATE, 'recreate')
        eq(gscript.create_script(), true) eq(take(), 'again;', 'a nested create_script calls nothing')
        gscript.remove_script(gscript.FUNCTION_ONCREATE, 'recreate') gscript.create_script()
    )"),
              "");
    EXPECT_EQ(scripts().get_all_count(), 0u);
}

// on_create exists in both engines: here it counts in made, in the fixture's engine it writes to
// the log. The name set by set_engine_name_script decides which one is called.
TEST_F(gtime_gscript_test, lists_are_called_in_the_named_engine) {
    clib::script_engine* other =
        clib::singleton<clib::script_engine_manager>::get_instance().get_engine("api_test");
    ASSERT_EQ(other->init(), 1);
    const std::string code = "made = 0  function on_create() made = made + 1 end";
    ASSERT_EQ(other->run_data("api", code.c_str(), int(code.size())), 1);
    EXPECT_EQ(run(R"(
        eq(gscript.set_engine_name_script('api_test'), true)
        eq(gscript.add_script(gscript.FUNCTION_ONCREATE, 'on_create'), true)
        eq(gscript.create_script(), true)
        eq(gscript.remove_script(gscript.FUNCTION_ONCREATE, 'on_create'), true)
        eq(gscript.create_script(), true)
    )"),
              "");
    // The second create_script applied the waiting removal before calling the list, so the list is
    // empty and made stays at 1.
    EXPECT_EQ(scripts().get_function_count(clib::FUNCTION_ONCREATE), 0u);
    lua_getglobal(other->get_vm(), "made");
    EXPECT_EQ(lua_tointeger(other->get_vm(), -1), 1) << "called once, in the engine named";
    lua_pop(other->get_vm(), 1);
    clib::singleton<clib::script_engine_manager>::get_instance().release("api_test");
    // The manager outlives this test, so the name of the released engine is cleared.
    ASSERT_EQ(run("gscript.set_engine_name_script('')"), "");
}

}  // namespace

namespace {

// Script files by logical name from each source.
class gscript_run_test : public test_support::file_root, protected test_support::script_host {
protected:
    // file_root comes first, as in the other fixtures on it, so the folders exist before a test
    // puts scripts into them.
    void SetUp() override {
        file_root::SetUp();
        open({&luaopen_gscript});
    }
    void TearDown() override {
        close();
        file_root::TearDown();
    }
    static std::vector<char> code(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }
};

// Each script appends its name to ran, so the final text shows that the copy, the asset and the
// database entry ran once each and in the order called. A script that is missing, does not compile
// or raises an error gives false, and the calling chunk carries on; just the missing argument
// raises an error.
TEST_F(gscript_run_test, scripts_run_by_logical_name) {
    put_copy("logic/copy.sdt", code("ran = (ran or '') .. 'copy;'"));
    put_asset("logic/asset.sdt", code("ran = (ran or '') .. 'asset;'"));
    register_db("scripts.bigp", {{"logic/packed.sdt", code("ran = (ran or '') .. 'packed;'")}});
    put_copy("logic/broken.sdt", code("this is not lua"));
    // This one compiles and then fails while running, a different path from broken.sdt, which
    // never gets as far as running.
    put_copy("logic/fails.sdt", code("error('at run time')"));
    EXPECT_EQ(run(R"(
        eq(gscript.run('logic/copy.sdt'), true) eq(gscript.run('logic/asset.sdt'), true)
        eq(gscript.run('logic/packed.sdt'), true)
        eq(ran, 'copy;asset;packed;')
        eq(gscript.run('logic/nowhere.sdt'), false, 'found nowhere')
        eq(gscript.run(''), false, 'empty') eq(gscript.run(nil), false, 'nil')
        eq(gscript.run('logic/broken.sdt'), false, 'does not compile')
        eq(gscript.run('logic/fails.sdt'), false, 'fails when run')
        eq(err(gscript.run), 'Error in run expected 1..1 args, got 0')
    )"),
              "");
}

}  // namespace

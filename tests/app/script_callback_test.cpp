// test-labels: unit
#include "app/script_callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/android_log.h"
#include "tests/support/engine_restart.h"

namespace {

// Calls the three script_* host functions with Lua function names, dotted or plain, and checks
// both the value each returns and the lines it logs. Every test starts on a freshly restarted
// engine, where SetUp loads Lua stubs that write what they received into the global got. The C++
// method got() reads that global back without clearing it, so a check must come before the next
// call that overwrites it.
class host_events_test : public ::testing::Test, protected test_support::engine_restart {
protected:
    void SetUp() override {
        ASSERT_TRUE(restart());
        // select('#', ...) counts nil arguments too, so a trailing nil still shows up as nil=nil.
        // The stubs return different results on purpose: rec true, share false, net true just for
        // 1.
        const char* code =
            "function rec(...) local t = {} for i = 1, select('#', ...) do"
            " t[i] = type((select(i, ...))) .. '=' .. tostring((select(i, ...))) end"
            " got = table.concat(t, ',') return true end"
            "  app = {platform = rec, share = function(c) got = 'share ' .. c return false end,"
            " net = function(s) got = 'net ' .. s return s == 1 end}"
            "  function raising() error('e') end";
        ASSERT_EQ(engine->run_data("setup", code, int(std::strlen(code))), 1);
    }
    void TearDown() override { stop(); }
    std::string got() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "got");
        // The text is copied into s before the pop, since Lua's pointer is only good while the
        // value stays on the stack.
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return s;
    }
    std::vector<std::string> texts(const platform::scoped_log_capture& log) {
        std::vector<std::string> out;
        for (const auto& line : log.lines()) out.push_back(line.text);
        return out;
    }
};

TEST_F(host_events_test, each_event_passes_its_arguments_and_result) {
    EXPECT_TRUE(script_platform_call("app.platform", 3, -4, "x", "", nullptr));
    EXPECT_EQ(got(), "number=3,number=-4,string=x,string=,nil=nil");
    // The share result expects nothing back: a completed call is a success.
    EXPECT_TRUE(script_share_result("app.share", 200));
    EXPECT_EQ(got(), "share 200");
    EXPECT_TRUE(script_reachability_modify("app.net", 1));
    EXPECT_FALSE(script_reachability_modify("app.net", 2));
    EXPECT_EQ(got(), "net 2");
    EXPECT_EQ(lua_gettop(engine->get_vm()), 0);
}

TEST_F(host_events_test, failures_use_each_events_endings) {
    platform::scoped_log_capture log;
    EXPECT_FALSE(script_platform_call("app", 1, 2, "a", "b", "c"));  // not a function: not logged
    EXPECT_FALSE(script_share_result("raising", 1));
    EXPECT_FALSE(script_reachability_modify("app", 1));
    EXPECT_FALSE(script_reachability_modify("raising", 1));
    EXPECT_FALSE(script_platform_call(nullptr, 1, 2, "a", "b", "c"));
    // The share call logs with a closing newline and the reachability call without one. Neither
    // platform call adds a line, not even for the null name.
    EXPECT_EQ(texts(log), (std::vector<std::string>{
                              "[DAT ERROR]:CALL DAT M FUNCTION raising error \n",
                              "[DAT ERROR]:[string \"line\"]:1: e\n",
                              "[DAT ERROR]:app function is not exits",
                              "[DAT ERROR]:CALL DAT M FUNCTION raising error",
                              "[DAT ERROR]:[string \"line\"]:1: e",
                          }));
}

}  // namespace

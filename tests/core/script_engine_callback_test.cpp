// test-labels: unit
#include "core/script_engine_callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/android_log.h"
#include "tests/support/engine_restart.h"

namespace {

int native_throwing(lua_State*) {
    throw std::runtime_error("deep");
}

// The game's engine "appclient_script" with a few script functions to call.
class callback_test : public ::testing::Test, protected test_support::engine_restart {
protected:
    void SetUp() override {
        ASSERT_TRUE(restart());
        lua_register(L, "native_throwing", native_throwing);
        const char* code =
            "got = ''"
            "  function plain(...) got = table.concat({...}, ',') return true end"
            "  ui = {main = {on_touch = function(t) got = t.kind .. t.id return true end}, flat = 3}"
            "  function one() return 1 end"
            "  function raising() error('went wrong') end"
            "  function raising_table() error({}) end"
            "  function throwing() native_throwing() end"
            "  function args(s, b, x) got = type(s) .. ':' .. tostring(s) .. ',' .. tostring(b) .. ',' .. "
            "tostring(x) return false end"
            "  notfn = 'text'";
        ASSERT_EQ(engine->run_data("setup", code, int(std::strlen(code))), 1);
    }
    void TearDown() override { stop(); }
    std::string got() {
        lua_getglobal(L, "got");
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    static std::vector<std::string> texts(const platform::scoped_log_capture& log) {
        std::vector<std::string> out;
        for (const auto& line : log.lines()) out.push_back(line.text);
        return out;
    }
    bool call_boolean(const char* name,
                      const clib::script_callback_endings& endings = clib::script_endings_timer) {
        return clib::call_script_callback(
            name,
            [](lua_State* L) {
                lua_pushnumber(L, 1);
                lua_pushstring(L, "two");
                return 2;
            },
            clib::script_result_boolean, endings);
    }
};

TEST_F(callback_test, plain_and_dotted_names_are_called_with_their_arguments) {
    lua_pushstring(L, "caller");
    EXPECT_TRUE(call_boolean("plain"));
    EXPECT_EQ(got(), "1,two");
    EXPECT_TRUE(clib::call_script_callback(
        "ui.main.on_touch",
        [](lua_State* L) {
            lua_newtable(L);
            lua_pushstring(L, "begin");
            lua_setfield(L, -2, "kind");
            lua_pushnumber(L, 17);
            lua_setfield(L, -2, "id");
            return 1;
        },
        clib::script_result_boolean, clib::script_endings_plain));
    EXPECT_EQ(got(), "begin17");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller");
}

// A name of many parts holds one value at a time on the stack: it resolves however long it is, and one
// that leads nowhere is a logged miss.
TEST_F(callback_test, names_of_many_parts_resolve_on_a_bounded_stack) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "_G.";
    lua_pushstring(L, "caller");
    EXPECT_TRUE(call_boolean((deep + "plain").c_str()));
    EXPECT_EQ(got(), "1,two");
    std::string missing = deep.substr(0, 180) + "absent";
    platform::scoped_log_capture log;
    EXPECT_FALSE(call_boolean(missing.c_str()));
    EXPECT_EQ(texts(log), std::vector<std::string>{"LUA FEILD, NOT FIND FUNCTION: " + missing});
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller");
}

TEST_F(callback_test, results_follow_the_mode) {
    // One returns the number 1, not true: not handled. In success mode any completed call counts.
    EXPECT_FALSE(call_boolean("one"));
    EXPECT_TRUE(
        clib::call_script_callback("one", {}, clib::script_result_success, clib::script_endings_host));
    EXPECT_FALSE(call_boolean("args"));
    EXPECT_FALSE(
        clib::call_script_callback(nullptr, {}, clib::script_result_success, clib::script_endings_host));
    EXPECT_EQ(lua_gettop(L), 0);
}

// Each failure gives false, its exact log lines and an unchanged stack.
TEST_F(callback_test, failures_log_their_lines_and_restore_the_stack) {
    struct row {
        const char* name;
        clib::script_callback_endings endings;
        std::vector<std::string> lines;
    };
    const std::vector<row> rows = {
        {"ui.main.absent", clib::script_endings_timer, {"LUA FEILD, NOT FIND FUNCTION: ui.main.absent"}},
        {"ui.nothing.on_touch",
         clib::script_endings_timer,
         {"LUA FEILD, NOT FIND FUNCTION: ui.nothing.on_touch"}},
        {"ui.flat.on_touch", clib::script_endings_timer, {"LUA FEILD, NOT FIND FUNCTION: ui.flat.on_touch"}},
        {"ui..main", clib::script_endings_timer, {"LUA FEILD, NOT FIND FUNCTION: ui..main"}},
        {"ui.main.", clib::script_endings_timer, {"LUA FEILD, NOT FIND FUNCTION: ui.main."}},
        {"", clib::script_endings_timer, {"LUA FEILD, NOT FIND FUNCTION: "}},
        {"absent", clib::script_endings_host, {"LUA FEILD, NOT FIND FUNCTION: absent"}},
        {"notfn", clib::script_endings_timer, {"[DAT ERROR]:notfn function is not exits \n"}},
        {"ui.main", clib::script_endings_plain, {"[DAT ERROR]:ui.main function is not exits"}},
        {"notfn", clib::script_endings_host, {}},
        {"raising",
         clib::script_endings_host,
         {"[DAT ERROR]:CALL DAT M FUNCTION raising error \n",
          "[DAT ERROR]:[string \"line\"]:1: went wrong\n"}},
        {"raising",
         clib::script_endings_plain,
         {"[DAT ERROR]:CALL DAT M FUNCTION raising error", "[DAT ERROR]:[string \"line\"]:1: went wrong"}},
        {"raising_table",
         clib::script_endings_timer,
         {"[DAT ERROR]:CALL DAT M FUNCTION raising_table error \n", "[DAT ERROR]:\n"}},
    };
    lua_pushinteger(L, 5);
    lua_pushinteger(L, 6);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        platform::scoped_log_capture log;
        EXPECT_FALSE(call_boolean(r.name, r.endings));
        EXPECT_EQ(texts(log), r.lines);
        ASSERT_EQ(lua_gettop(L), 2);
        EXPECT_EQ(lua_tointeger(L, 2), 6);
    }
}

TEST_F(callback_test, an_escaping_native_exception_is_a_failed_call) {
    platform::scoped_log_capture log;
    EXPECT_FALSE(call_boolean("throwing", clib::script_endings_plain));
    EXPECT_EQ(texts(log), (std::vector<std::string>{"[DAT ERROR]:CALL DAT M FUNCTION throwing error",
                                                    "[DAT ERROR]:native exception: deep"}));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(callback_test, metamethods_take_part_in_the_lookup_and_their_errors_are_contained) {
    const char* code =
        "proxy = setmetatable({}, {__index = function(t, k) if k == 'f' then return plain end"
        " error('no ' .. k) end})";
    ASSERT_EQ(engine->run_data("meta", code, int(std::strlen(code))), 1);
    EXPECT_TRUE(call_boolean("proxy.f"));
    platform::scoped_log_capture log;
    EXPECT_FALSE(call_boolean("proxy.g"));
    EXPECT_EQ(texts(log), std::vector<std::string>{"LUA FEILD, NOT FIND FUNCTION: proxy.g"});
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(callback_without_state, gives_false) {
    clib::singleton<clib::script_engine_manager>::get_instance()
        .get_engine(clib::app_script_engine_name)
        ->close();
    platform::scoped_log_capture log;
    EXPECT_FALSE(clib::call_script_callback("f", {}, clib::script_result_success, clib::script_endings_host));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(callback_test, updater_events_pass_their_values_and_skip_empty_names) {
    const char* code =
        "function rec(...) local t = {} for i = 1, select('#', ...) do"
        " t[i] = tostring((select(i, ...))) end got = table.concat(t, ',') return true end";
    ASSERT_EQ(engine->run_data("rec", code, int(std::strlen(code))), 1);
    EXPECT_TRUE(supdate::script_error("rec", "a", "b"));
    EXPECT_EQ(got(), "a,b");
    EXPECT_TRUE(supdate::script_op_return("rec", 4000000000u, 2, 3));
    EXPECT_EQ(got(), "4000000000,2,3");
    EXPECT_TRUE(supdate::script_file_progress("rec", "ui/a.sui", 10, 20));
    EXPECT_EQ(got(), "ui/a.sui,10,20");
    EXPECT_TRUE(supdate::script_file_net_state("rec", 4));
    EXPECT_EQ(got(), "4");
    EXPECT_TRUE(supdate::script_file_complete("rec", "f.sdt", 1, 2, 3, true));
    EXPECT_EQ(got(), "f.sdt,true,1,2,3");
    {
        platform::scoped_log_capture log;
        EXPECT_FALSE(supdate::script_file_complete("", "f.sdt", 1, 2, 3, false));
        EXPECT_TRUE(supdate::script_file_complete("rec", "f.sdt", 1, 2, 3, false));
        EXPECT_EQ(got(), "f.sdt,false,1,2,3");
        EXPECT_EQ(texts(log), (std::vector<std::string>{"[DOWN] FILE DOWN ERROR:f.sdt sciprt:",
                                                        "[DOWN] FILE DOWN ERROR:f.sdt sciprt:rec"}));
    }
    platform::scoped_log_capture log;
    EXPECT_FALSE(supdate::script_error(nullptr, "a", "b"));
    EXPECT_FALSE(supdate::script_op_return("", 1, 2, 3));
    EXPECT_FALSE(supdate::script_file_progress("", "x", 1, 2));
    EXPECT_FALSE(supdate::script_file_net_state(nullptr, 1));
    EXPECT_TRUE(log.lines().empty());
    // A failed updater call uses the host endings.
    EXPECT_FALSE(supdate::script_error("raising", "a", "b"));
    EXPECT_EQ(texts(log), (std::vector<std::string>{"[DAT ERROR]:CALL DAT M FUNCTION raising error \n",
                                                    "[DAT ERROR]:[string \"line\"]:1: went wrong\n"}));
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

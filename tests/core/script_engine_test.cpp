// test-labels: unit
#include "core/script_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/script_engine_boundary.h"
#include "core/script_manager.h"
#include "core/singleton.h"
#include "platform/android/android_log.h"

namespace {

// Pins down what callers of the script engine may rely on: return codes, log text, and above all
// the height of the Lua stack after success and failure alike. Most tests start an engine, define
// Lua functions with run_data, call them through an engine method, and compare the results and the
// captured log. The openers are plain function pointers and cannot carry state, so they share the
// globals opened and fail_opener, which a test must reset before relying on them. The later tests
// cover the manager that keeps engines by name, the wrapper for native functions, and the lists of
// functions called on each update.
std::vector<std::string> opened;
bool fail_opener = false;

int opener_a(lua_State*) {
    opened.push_back("a");
    return 0;
}
int opener_b(lua_State* L) {
    opened.push_back("b");
    lua_pushnumber(L, 7);  // left behind on purpose: init must drop it
    return 1;
}
// luaL_error does not return. The flag is read at call time, so one registered opener can fail the
// first init and pass the next.
int opener_raising(lua_State* L) {
    if (fail_opener) luaL_error(L, "opener refused");
    return 0;
}
int opener_throwing(lua_State*) {
    if (fail_opener) throw std::runtime_error("opener threw");
    return 0;
}
int native_throwing(lua_State*) {
    throw std::runtime_error("deep fault");
}
// Called with no arguments it takes the error path, where script_raise must return normally so
// that the string is destroyed before the Lua error starts. With an argument it returns the
// string's size, 100.
int native_refusing(lua_State* L) {
    std::string owned(100, 'x');  // leaks (seen by the leak checker) if the error jumps over it
    if (lua_gettop(L) == 0) return clib::script_raise(L, "Error in %s (arg %d)", "refuse", 1);
    lua_pushinteger(L, lua_Integer(owned.size()));
    return 1;
}

// Starts an engine with no openers of its own and clears the recording globals first, so nothing
// carries over from an earlier test.
class engine_test : public ::testing::Test {
protected:
    void SetUp() override {
        opened.clear();
        fail_opener = false;
        ASSERT_EQ(engine.init(), 1);
        L = engine.get_vm();
    }
    // The name "t" is fixed because these callers do not look at it. The length is passed on its
    // own, so the code needs no terminating zero.
    int run(const std::string& code) { return engine.run_data("t", code.data(), int(code.size())); }
    std::string global_string(const char* name) {
        lua_getglobal(L, name);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return s;
    }

    clib::script_engine engine;
    lua_State* L = nullptr;
};

TEST(script_engine_init, openers_run_in_list_order_once_and_a_repeat_moves_to_the_end) {
    opened.clear();
    clib::script_engine engine;
    engine.add_init(opener_a);
    engine.add_init(opener_b);
    engine.add_init(opener_a);
    ASSERT_EQ(engine.init(), 1);
    // Adding a, b, a leaves b, a: the second add moves the opener to the end instead of listing it
    // twice.
    EXPECT_EQ(opened, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(lua_gettop(engine.get_vm()), 0);
    // A second init on a running engine succeeds without calling the openers again, so the count
    // stays at 2.
    EXPECT_EQ(engine.init(), 1);
    EXPECT_EQ(opened.size(), 2u);
}

TEST(script_engine_init, libraries_are_the_five_and_os_execute_is_gone) {
    clib::script_engine engine;
    ASSERT_EQ(engine.init(), 1);
    // A missing library or function reaches type() as nil, and the call returns the text "nil"
    // instead of raising. The last four entries therefore show what is absent, while os.time shows
    // that os itself is still there.
    const char* code =
        "r = table.concat({type(print), type(table.insert), type(string.format), type(math.floor),"
        " type(os.time), type(os.execute), type(io), type(require), type(debug)}, ',')";
    ASSERT_EQ(engine.run_data("libs", code, int(std::strlen(code))), 1);
    lua_getglobal(engine.get_vm(), "r");
    EXPECT_STREQ(lua_tostring(engine.get_vm(), -1),
                 "function,function,function,function,function,nil,nil,nil,nil");
}

TEST(script_engine_init, a_failing_opener_fails_init_and_a_later_init_starts_afresh) {
    // Both ways an opener can fail, a Lua error and a C++ exception, must end the same way: init
    // gives 0 and no state is kept. Only the logged reason differs.
    for (auto fn : {opener_raising, opener_throwing}) {
        SCOPED_TRACE(fn == opener_raising ? "script error" : "exception");
        clib::script_engine engine;
        engine.add_init(fn);
        fail_opener = true;
        platform::scoped_log_capture log;
        EXPECT_EQ(engine.init(), 0);
        EXPECT_EQ(engine.get_vm(), nullptr);
        // Stops the test before the indexing below if fewer than two lines were logged.
        ASSERT_GE(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[0].text, "[dat]Lua Init Faild....");
        EXPECT_EQ(log.lines()[1].text, fn == opener_raising
                                           ? "[dat]dat error : opener refused"
                                           : "[dat]dat error : native exception: opener threw");
        // The opener stays registered, so the second init calls it again, and this time it passes.
        fail_opener = false;
        EXPECT_EQ(engine.init(), 1);
        EXPECT_NE(engine.get_vm(), nullptr);
    }
}

TEST_F(engine_test, close_and_restart) {
    EXPECT_EQ(run("x = 1"), 1);
    EXPECT_EQ(engine.re_start(), 1);
    EXPECT_EQ(global_string("x"), "<none>");
    EXPECT_EQ(engine.close(), 1);
    EXPECT_EQ(engine.get_vm(), nullptr);
    // Closing an engine that is already closed also counts as success.
    EXPECT_EQ(engine.close(), 1);
}

TEST_F(engine_test, syntax_error_is_logged_with_the_crc_and_leaves_the_stack) {
    std::string code = "x = = 1";
    // This value belongs to the caller and must still be the only one on the stack after the
    // failed compile.
    lua_pushnumber(L, 1);
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.run_data("bad.sdt", code.data(), int(code.size())), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    char expected[256];
    // The message holds the buffer's address and a checksum of its bytes, so the expected text is
    // built at run time from the same buffer. The length 7 is that of "x = = 1".
    std::snprintf(expected, sizeof expected, "[dat]Load:bad.sdt Data error point:%p length:7 crc:%d",
                  static_cast<const void*>(code.data()), int(clib::math::crc(code.data(), code.size())));
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lines[0].priority, platform::log_error);
    EXPECT_EQ(lines[1].text, "[dat]dat error : [string \"line\"]:1: unexpected symbol near '='");
}

TEST_F(engine_test, runtime_error_is_logged_and_a_null_name_is_empty) {
    std::string code = "local t = nil\nreturn t.x";
    platform::scoped_log_capture log;
    // A null name is printed as nothing, so "filename=" is followed directly by the space before
    // "point".
    EXPECT_EQ(engine.run_data(nullptr, code.data(), int(code.size())), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    char expected[256];
    std::snprintf(expected, sizeof expected, "[dat]Error running Data filename= point:%p length:%d",
                  static_cast<const void*>(code.data()), int(code.size()));
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lines[1].text,
              "[dat]dat error : [string \"line\"]:2: attempt to index local 't' (a nil value)");
}

TEST_F(engine_test, loads_refuse_empty_input_and_a_good_load_leaves_the_chunk) {
    // Null data is refused even with a positive length, and so are a zero and a negative length.
    // None of the three leaves anything on the stack.
    EXPECT_EQ(engine.load_data("n", nullptr, 4), 0);
    EXPECT_EQ(engine.load_data("n", "x=1", 0), 0);
    EXPECT_EQ(engine.run_data("n", "x=1", -1), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    // After a good load the chunk belongs to the caller, who has to run it or pop it.
    EXPECT_EQ(engine.load_data("n", "x=1", 3), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
}

TEST_F(engine_test, keyed_runs_happen_once_unless_forced) {
    const char* code = "n = (n or 0) + 1";
    int length = int(std::strlen(code));
    EXPECT_FALSE(engine.check_key("k"));
    EXPECT_EQ(engine.run_data(code, length, "k", false), 1);
    EXPECT_TRUE(engine.check_key("k"));
    // The key is already recorded, so the code is not run and n stays 1. Forcing it below skips
    // that check and n becomes 2.
    EXPECT_EQ(engine.run_data(code, length, "k", false), 0);
    EXPECT_EQ(global_string("n"), "1");
    EXPECT_EQ(engine.run_data(code, length, "k", true), 1);
    EXPECT_EQ(global_string("n"), "2");
    // A failed keyed run does not record its key.
    EXPECT_EQ(engine.run_data("error('no')", 11, "bad", false), 0);
    EXPECT_FALSE(engine.check_key("bad"));
    // A load records its key too. The second load is refused and pushes nothing, so only the first
    // chunk is on the stack afterwards.
    EXPECT_EQ(engine.load_data(code, length, "load", false), 1);
    EXPECT_EQ(engine.load_data(code, length, "load", false), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_pop(L, 1);
    EXPECT_FALSE(engine.check_key(nullptr));
    // The keys belong to the state: a new state starts without them.
    EXPECT_EQ(engine.re_start(), 1);
    EXPECT_FALSE(engine.check_key("k"));
}

TEST_F(engine_test, call_func_of_a_missing_global_logs_and_gives_the_status) {
    platform::scoped_log_capture log;
    // The lookup yields nil, and calling nil is a runtime error, so the status is LUA_ERRRUN, the
    // "err 2" of the log line. That line reports top 1, yet the height is 0 on return: the error
    // message is removed after logging.
    EXPECT_EQ(engine.call_func("missing", 0), LUA_ERRRUN);
    EXPECT_STREQ(engine.last_error(), "attempt to call a nil value");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "[dat]func missing, err 2, result attempt to call a nil value, state %p, status 0, top 1",
                  static_cast<void*>(L));
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(engine.clear_call(true), 1);
}

TEST_F(engine_test, a_dotted_name_is_one_global) {
    // Defines both a global whose name contains a dot and a table a with a field b, so the value
    // of hit tells which of the two was called.
    ASSERT_EQ(run("_G['a.b'] = function() hit = 'flat' end  a = {b = function() hit = 'nested' end}"), 1);
    EXPECT_EQ(engine.call_func("a.b", 0), 0);
    EXPECT_EQ(global_string("hit"), "flat");
}

TEST_F(engine_test, results_are_read_by_index_and_cleared) {
    ASSERT_EQ(run("function f(x) return 41 + (x or 0), 2.5, true, 'text', {} end"), 1);
    // Sits below the results to show that result indexes count from the first result and not from
    // the bottom of the stack.
    lua_pushstring(L, "caller");
    // Asks for five results. The argument 1.0 makes the first one 41 + 1 = 42, and with the
    // caller's string the height is 6.
    ASSERT_EQ(engine.call_func("f", 5, 1.0f), 0);
    EXPECT_EQ(lua_gettop(L), 6);
    int i = 0;
    double d = 0;
    bool b = false;
    EXPECT_EQ(engine.get_int(1, i), 1);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(engine.get_double(2, d), 1);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(engine.get_bool(3, b), 1);
    EXPECT_TRUE(b);
    EXPECT_STREQ(engine.get_string(4), "text");
    // The string getter accepts a number and gives its text, while the bool getter below refuses
    // one. The table in place 5 is neither an int nor a string.
    EXPECT_STREQ(engine.get_string(1), "42");
    EXPECT_EQ(engine.get_bool(1, b), 0);
    EXPECT_EQ(engine.get_int(5, i), 0);
    EXPECT_EQ(engine.get_string(5), nullptr);
    // Valid indexes run from 1 to the number of results, here 5; 0 and 6 fall outside and give 0.
    // A valid one becomes an offset from the top: the first of five results is at -5.
    EXPECT_EQ(engine.check_index(0), 0);
    EXPECT_EQ(engine.check_index(6), 0);
    EXPECT_EQ(engine.check_index(1), -5);
    // Only the five results go; the caller's string is left at the bottom.
    EXPECT_EQ(engine.clear_call(true), 1);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller");
}

TEST_F(engine_test, a_failed_call_leaves_the_callers_values_alone) {
    ASSERT_EQ(run("function bad() error('inside') end"), 1);
    lua_pushstring(L, "one");
    lua_pushstring(L, "two");
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.call_func("bad", 2), LUA_ERRRUN);
    EXPECT_TRUE(log.contains("[dat]top not zero, function bad"));
    int value = 0;
    // The stack holds two values at this point, but they are the caller's. After a failed call no
    // index is valid, so get_int cannot mistake "two" for a result.
    EXPECT_EQ(engine.check_index(1), 0);
    EXPECT_EQ(engine.get_int(1, value), 0);
    EXPECT_EQ(engine.clear_call(true), 0);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_STREQ(lua_tostring(L, 1), "one");
    EXPECT_STREQ(lua_tostring(L, 2), "two");
    lua_settop(L, 0);
}

TEST_F(engine_test, an_escaping_native_exception_is_a_failure) {
    // Registered without script_boundary, so the exception passes right through the running Lua
    // function and the engine itself has to stop it.
    lua_register(L, "native_throwing", native_throwing);
    ASSERT_EQ(run("function f() local t = {1, 2} native_throwing() return true end"), 1);
    platform::scoped_log_capture log;
    EXPECT_NE(engine.call_func("f", 1), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_TRUE(log.contains("[dat]lua pcall error ....."));
    EXPECT_TRUE(log.contains("[dat]dat error : native exception: deep fault"));
    EXPECT_TRUE(log.contains("[dat]lua_pcall exception, func f"));
    EXPECT_EQ(engine.clear_call(true), 0);
    // A later run must still work, which shows that the exception did not leave the state
    // unusable.
    EXPECT_EQ(run("y = 3"), 1);
    EXPECT_EQ(global_string("y"), "3");
}

// No init has been called, so there is no state. Each entry point must report failure or do
// nothing instead of using the null pointer.
TEST(script_engine_calls, without_a_state) {
    clib::script_engine engine;
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.call_func("f", 1), -1);
    EXPECT_EQ(engine.call_func("f", 0, 2.0f), -1);
    EXPECT_STREQ(engine.last_error(), "invalid lua state");
    EXPECT_EQ(engine.clear_call(true), 1);
    EXPECT_EQ(engine.check_index(1), 0);
    EXPECT_EQ(engine.run_data("n", "x=1", 3), 0);
    EXPECT_FALSE(engine.has_fun("f"));
    auto lines = log.lines();
    // Two lines come from the two call_func calls and one each from clear_call and check_index.
    // The refused run_data and has_fun log nothing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "[dat]func f, state (nil), status 0, top 0");
    EXPECT_EQ(lines[2].text, "assert clear_call");
    EXPECT_EQ(lines[3].text, "assert check_index");
}

TEST_F(engine_test, has_fun_and_has_method) {
    // Offers a near miss for each lookup: num is a global but not a function, obj.v is a field but
    // not a function, and num.m asks for a method on something that is not a table.
    ASSERT_EQ(run("function g() end  obj = {m = function() end, v = 1}  num = 3"), 1);
    EXPECT_TRUE(engine.has_fun("g"));
    EXPECT_FALSE(engine.has_fun("num"));
    EXPECT_FALSE(engine.has_fun("absent"));
    EXPECT_TRUE(engine.has_method("obj", "m"));
    EXPECT_FALSE(engine.has_method("obj", "v"));
    EXPECT_FALSE(engine.has_method("num", "m"));
    EXPECT_EQ(lua_gettop(L), 0);
}

// The method calls nothing in the game uses: object.method with the table kept, the two-step call with
// the table as first argument, a pushed function's tail, and a bare run of the top value.
TEST_F(engine_test, method_calls_and_tails) {
    // The methods cover the ways a call can end: get returns two values, add needs self, bad
    // raises and wait yields. The number num stands in for an object that is not a table.
    ASSERT_EQ(run("obj = {n = 5, get = function() return 7, 8 end, "
                  "add = function(self, a, b) return self.n + a + b end, "
                  "bad = function() error('no') end, wait = function(self) coroutine.yield(self.n) end}"
                  "num = 1  function twice(x) hit = x * 2 end"),
              1);
    // call_method: results above the table; a missing table or method gives -1 with what was pushed.
    ASSERT_EQ(engine.call_method("obj", "get", 2), 0);
    int a = 0, b = 0;
    EXPECT_EQ(engine.get_int(1, a), 1);
    EXPECT_EQ(engine.get_int(2, b), 1);
    EXPECT_EQ(a * 10 + b, 78);
    EXPECT_EQ(lua_gettop(L), 3);
    EXPECT_TRUE(lua_istable(L, 1));
    lua_settop(L, 0);
    // These failures do not clean up after themselves. A non-table object leaves one value, and a
    // field that is not a function leaves the table and the field, so the caller has to reset the
    // stack.
    EXPECT_EQ(engine.call_method("num", "get", 0), -1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    EXPECT_EQ(engine.call_method("obj", "n", 0), -1);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    {
        platform::scoped_log_capture log;
        EXPECT_EQ(engine.call_method("obj", "bad", 0), LUA_ERRRUN);
        EXPECT_TRUE(log.contains("[dat]object:obj  method bad, err 2, result [string \"line\"]:1: no"));
        EXPECT_TRUE(log.contains("[dat]top not zero , object :obj mthod: bad"));
        EXPECT_EQ(lua_gettop(L), 1);  // the table
        lua_settop(L, 0);
    }
    // call_head_pre / call_tail_end: self is the table; the results stay, the state is usable after a
    // failure and after a yield.
    ASSERT_EQ(engine.call_head_pre("obj", "add"), 0);
    // The arguments are pushed between the two steps, on top of what call_head_pre prepared. The
    // count given to call_tail_end leaves out self: two arguments, and 5 + 10 + 20 = 35.
    lua_pushnumber(L, 10);
    lua_pushnumber(L, 20);
    ASSERT_EQ(engine.call_tail_end("obj", "add", 2), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 35);
    lua_settop(L, 0);
    // Unlike call_method, a failed call_head_pre leaves the stack empty, so no arguments may be
    // pushed after it and call_tail_end must not follow.
    EXPECT_EQ(engine.call_head_pre("obj", "none"), -1);
    EXPECT_EQ(engine.call_head_pre("num", "add"), -1);
    EXPECT_EQ(lua_gettop(L), 0);
    {
        platform::scoped_log_capture log;
        ASSERT_EQ(engine.call_head_pre("obj", "bad"), 0);
        EXPECT_EQ(engine.call_tail_end("obj", "bad", 0), LUA_ERRRUN);
        EXPECT_TRUE(log.contains("[dat]object obj, method bad, err 2, result [string \"line\"]:1: no"));
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // The method yields self.n, so the status is LUA_YIELD and the 5 stays on the stack. Once it
    // is cleared, lua_status must be back to 0, or the state could not take the ordinary run
    // below.
    ASSERT_EQ(engine.call_head_pre("obj", "wait"), 0);
    EXPECT_EQ(engine.call_tail_end("obj", "wait", 0), LUA_YIELD);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 5);
    lua_settop(L, 0);
    EXPECT_EQ(lua_status(L), 0);
    EXPECT_EQ(run("after = 'usable'"), 1);
    EXPECT_EQ(global_string("after"), "usable");
    // CallLuaFunc_TAIL: a pushed function with its arguments, no results.
    lua_getglobal(L, "twice");
    lua_pushnumber(L, 21);
    EXPECT_EQ(engine.CallLuaFunc_TAIL("twice", 1), 0);
    EXPECT_EQ(global_string("hit"), "42");
    EXPECT_EQ(lua_gettop(L), 0);
    {
        platform::scoped_log_capture log;
        // Lies under the function to show that a failing call removes only what belongs to it. The
        // log line therefore reports top 1.
        lua_pushstring(L, "below");
        lua_getglobal(L, "missing");
        EXPECT_EQ(engine.CallLuaFunc_TAIL("missing", 0), LUA_ERRRUN);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "[dat]top not zero, function missing, state %p, status 0, top 1 ",
                      static_cast<void*>(L));
        EXPECT_TRUE(log.contains(expected));
        lua_settop(L, 0);
    }
    // With an empty stack there is no function to call, so the result is -1 and no error status
    // from Lua.
    EXPECT_EQ(engine.CallLuaFunc_TAIL("twice", 0), -1) << "nothing pushed";
    // script_call: the top value runs; an error is logged and removed.
    lua_getglobal(L, "obj");
    // The table obj stays below the function. script_call uses up only the top value, which leaves
    // a height of 1 afterwards.
    lua_getfield(L, -1, "bad");
    {
        platform::scoped_log_capture log;
        EXPECT_EQ(engine.script_call(), 0);
        EXPECT_TRUE(log.contains("[dat]Lua Pcall Error....."));
        EXPECT_TRUE(log.contains("[dat]dat error : [string \"line\"]:1: no"));
    }
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    EXPECT_EQ(engine.script_call(), 0) << "an empty stack runs nothing";
}

TEST(script_engine_calls, method_calls_without_a_state) {
    clib::script_engine engine;
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.call_method("o", "m", 0), -1);
    EXPECT_EQ(engine.call_head_pre("o", "m"), -1);
    EXPECT_STREQ(engine.last_error(), "invalid lua state");
    EXPECT_EQ(engine.call_tail_end("o", "m", 0), -1);
    EXPECT_EQ(engine.CallLuaFunc_TAIL("f", 0), -1);
    EXPECT_EQ(engine.script_call(), 0);
    auto lines = log.lines();
    // Five calls are made without a state, but only two of them log.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "[dat]assert call_method_head");
    EXPECT_EQ(lines[1].text, "[dat]object o, method m, state (nil), status 0, top 0");
}

TEST_F(engine_test, a_raising_index_metamethod_on_the_globals_is_contained) {
    // From here on, reading any missing global raises an error. Looking a name up can therefore
    // fail before anything is called, and the lookup has to run protected: an error outside a
    // protected call would reach Lua's panic handler and end the process.
    ASSERT_EQ(run("setmetatable(_G, {__index = function(t, k) error('strict: ' .. k) end})"), 1);
    EXPECT_FALSE(engine.has_fun("nothing"));
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.call_func("nothing", 0), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(script_engine_manager, engines_by_name) {
    clib::script_engine_manager manager;
    EXPECT_FALSE(manager.is_exit("one"));
    clib::script_engine* one = manager.get_engine("one");
    ASSERT_NE(one, nullptr);
    // Asking for a name creates the engine but does not start it; the caller has to call init.
    // Asking again gives the same object.
    EXPECT_EQ(one->get_vm(), nullptr);
    EXPECT_EQ(manager.get_engine("one"), one);
    EXPECT_TRUE(manager.is_exit("one"));
    manager.get_engine("two")->init();
    EXPECT_EQ(manager.size(), 2u);
    EXPECT_EQ(manager.release("one"), 0);
    // Releasing an unknown name gives the same 0 as releasing a known one, so the return value
    // does not tell whether an engine was there. is_exit does.
    EXPECT_EQ(manager.release("never"), 0);
    EXPECT_FALSE(manager.is_exit("one"));
    EXPECT_EQ(manager.release_all(), 1);
    EXPECT_EQ(manager.size(), 0u);
}

TEST(script_engine_boundary, a_native_raises_after_its_locals_are_gone_and_exceptions_become_errors) {
    clib::script_engine engine;
    ASSERT_EQ(engine.init(), 1);
    lua_State* L = engine.get_vm();
    // The native function is a template argument, so the wrapper is itself a plain function that
    // Lua can register.
    lua_register(L, "refuse", clib::script_boundary<native_refusing>);
    lua_register(L, "throwing", clib::script_boundary<native_throwing>);
    const char* code =
        "ok1, e1 = pcall(refuse)  ok2, n = pcall(refuse, 1)  ok3, e3 = pcall(throwing)"
        "  r = tostring(ok1) .. '|' .. e1 .. '|' .. tostring(n) .. '|' .. tostring(ok3) .. '|' .. e3";
    ASSERT_EQ(engine.run_data("b", code, int(std::strlen(code))), 1);
    lua_getglobal(L, "r");
    // The first call has no argument and takes the error path, the second gets one and returns
    // 100, and the third turns a C++ exception into a Lua error that pcall can catch.
    EXPECT_STREQ(lua_tostring(L, -1), "false|Error in refuse (arg 1)|100|false|native exception: deep fault");
}

// Every entry point leaves the stack as it found it (apart from a load's chunk and a call's results,
// which clear_call removes).
TEST_F(engine_test, stack_height_is_kept_on_every_path) {
    ASSERT_EQ(run("function ok() return 1, 2 end  function bad() error('x') end  notfn = 5"), 1);
    // The name is there for the failure message, since all steps share one check.
    struct step {
        const char* what;
        std::function<void()> act;
    };
    const std::string good = "return 1, 2, 3";
    const std::string syntax = "return +";
    const std::string raising = "error('r')";
    // In the first pass the "keyed repeat" step really runs, because its key is new. In the second
    // pass the key is recorded and the run is refused, so both paths are measured.
    std::vector<step> steps = {
        {"run good", [&] { engine.run_data("n", good.data(), int(good.size())); }},
        {"run syntax", [&] { engine.run_data("n", syntax.data(), int(syntax.size())); }},
        {"run raising", [&] { engine.run_data("n", raising.data(), int(raising.size())); }},
        {"keyed repeat", [&] { engine.run_data(good.data(), int(good.size()), "kk", false); }},
        {"load syntax", [&] { engine.load_data("n", syntax.data(), int(syntax.size())); }},
        {"call ok", [&] { engine.call_func("ok", 2), engine.clear_call(true); }},
        {"call ok none", [&] { engine.call_func("ok", 0), engine.clear_call(true); }},
        {"call bad", [&] { engine.call_func("bad", 2), engine.clear_call(true); }},
        {"call notfn", [&] { engine.call_func("notfn", 1, 3.0), engine.clear_call(true); }},
        {"has", [&] { engine.has_fun("ok"), engine.has_method("ok", "x"); }},
    };
    // Several steps fail on purpose and would fill the test output with error lines. Logging to
    // stderr is switched back on after the loops.
    platform::set_log_to_stderr(false);
    for (int height : {0, 3}) {
        lua_settop(L, 0);
        for (int i = 0; i < height; ++i) lua_pushinteger(L, i);
        for (const step& s : steps) {
            s.act();
            EXPECT_EQ(lua_gettop(L), height) << s.what;
        }
    }
    platform::set_log_to_stderr(true);
}

TEST(script_manager, queues_apply_at_the_next_call_and_lists_are_called_in_order) {
    // The manager is given only an engine name, so the engine has to live in the shared singleton.
    // It is released at the end so that the name does not stay behind for other tests.
    clib::script_engine_manager& engines = clib::singleton<clib::script_engine_manager>::get_instance();
    clib::script_engine* engine = engines.get_engine("manager_test");
    ASSERT_EQ(engine->init(), 1);
    const char* code =
        "log = ''  function u(dt) log = log .. 'u' .. dt .. ';' end"
        "  function v() log = log .. 'v;'  gscript_add(0, 'late') end"
        "  function late() log = log .. 'late;' end  function c() log = log .. 'c;' end";
    lua_State* L = engine->get_vm();
    clib::script_manager manager;
    // A lambda used as a Lua function cannot capture, so it reaches the manager through this
    // static pointer. It has to be set before a script calls gscript_add.
    static clib::script_manager* current = nullptr;
    current = &manager;
    lua_register(L, "gscript_add", [](lua_State* L) {
        current->add(int(lua_tointeger(L, 1)), lua_tostring(L, 2));
        return 0;
    });
    ASSERT_EQ(engine->run_data("m", code, int(std::strlen(code))), 1);
    // Reads the Lua log and empties it, so each check sees only the calls made since the one
    // before.
    auto log_text = [&] {
        lua_getglobal(L, "log");
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_pushstring(L, "");
        lua_setglobal(L, "log");
        return s;
    };

    EXPECT_EQ(manager.set_engine_name(nullptr), 0);
    EXPECT_EQ(manager.set_engine_name("manager_test"), 1);
    EXPECT_EQ(manager.add(clib::FUNCTION_UPDATE, "u"), 1);
    manager.add(clib::FUNCTION_UPDATE, "v");
    manager.add(clib::FUNCTION_UPDATE, "u");
    manager.add(clib::FUNCTION_UPDATE, "gone");
    // The entry is taken back while its add is still queued, so the missing function "gone" is not
    // called by the update.
    EXPECT_EQ(manager.remove(clib::FUNCTION_UPDATE, "gone"), 1);
    manager.add(99, "c");  // an unknown kind selects the update list
    manager.add(clib::FUNCTION_ONCREATE, "c");
    manager.add(clib::FUNCTION_EVENT, "e");
    // Adds and removes wait in a queue until the next call, so nothing is counted yet.
    EXPECT_EQ(manager.get_all_count(), 0u);
    EXPECT_EQ(manager.update(0.5f), 1);
    // Duplicates are kept, unlike engine openers, so u runs twice. The last entry, c, came in
    // under kind 99.
    EXPECT_EQ(log_text(), "u0.5;v;u0.5;c;");
    // The four are u, v, u and c. The "late" entry, queued by v during this update, is not counted
    // yet; with one create and one event entry the total is 6.
    EXPECT_EQ(manager.get_function_count(clib::FUNCTION_UPDATE), 4u);
    EXPECT_EQ(manager.get_function_count(clib::FUNCTION_ONCREATE), 1u);
    EXPECT_EQ(manager.get_function_count(clib::FUNCTION_EVENT), 1u);
    EXPECT_EQ(manager.get_all_count(), 6u);

    // "late" was queued during the walk: it runs from the next update on.
    manager.remove(clib::FUNCTION_UPDATE, "u");
    manager.remove(clib::FUNCTION_UPDATE, "v");
    EXPECT_EQ(manager.update(1.0f), 1);
    // One remove takes out a single entry, so one of the two u entries is left. "late" was added
    // last and runs last.
    EXPECT_EQ(log_text(), "u1;c;late;");
    EXPECT_EQ(manager.create(), 1);
    EXPECT_EQ(log_text(), "c;");
    EXPECT_EQ(manager.exit(), 1);
    // Nothing was added for exit, so the call succeeds without running a function.
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(lua_gettop(L), 0);
    engines.release("manager_test");
}

TEST(script_manager, an_unset_engine_name_fails_each_call_in_the_log) {
    clib::script_manager manager;
    manager.add(clib::FUNCTION_UPDATE, "f");
    platform::scoped_log_capture log;
    // The update returns 1 although the function could not be called. A caller learns of the
    // failure only from the log.
    EXPECT_EQ(manager.update(0.1f), 1);
    EXPECT_TRUE(log.contains("[dat]func f, state (nil), status 0, top 0"));
}

}  // namespace

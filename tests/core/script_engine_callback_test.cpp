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

// The exception leaves a C function that Lua called, so it has to be caught on the native side and
// turned into a failed call.
int native_throwing(lua_State*) {
    throw std::runtime_error("deep");
}

// Calls the callbacks f_1 .. f_2000 (many more names than the cache keeps); pushes how many answered.
int call_many(lua_State* L) {
    // The list is built on the first call and reused, since the nested test gets here once per
    // round.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 1; i <= 2000; ++i) v.push_back("f_" + std::to_string(i));
        return v;
    }();
    int answered = 0;
    for (const std::string& name : names)
        answered += clib::call_script_callback(name.c_str(), {}, clib::script_result_boolean,
                                               clib::script_endings_plain);
    lua_pushinteger(L, answered);
    return 1;
}

// The game's engine "appclient_script" with a few script functions to call.
class callback_test : public ::testing::Test, protected test_support::engine_restart {
protected:
    // Each test begins in a fresh Lua state, so globals, metatables and registry entries from an
    // earlier test are gone. The functions below must be registered after the restart, because
    // they live in the new state.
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
        // The text is copied before the pop, because Lua may collect a string that is no longer on
        // the stack.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // Keeps the text of each captured line in order and drops priority and tag, so a comparison
    // also catches extra or missing lines.
    static std::vector<std::string> texts(const platform::scoped_log_capture& log) {
        std::vector<std::string> out;
        for (const auto& line : log.lines()) out.push_back(line.text);
        return out;
    }
    // Calls name with one event table {kind = "begin", id = 17} (on_touch records "begin17").
    static int push_event(lua_State* L) {
        lua_newtable(L);
        lua_pushstring(L, "begin");
        // lua_setfield pops the value it stores, so the table is on top again for the next field
        // and is the one value left at the end.
        lua_setfield(L, -2, "kind");
        lua_pushnumber(L, 17);
        lua_setfield(L, -2, "id");
        // The pusher returns how many arguments it left on the stack; the call needs this number
        // to find the function below them.
        return 1;
    }
    static bool call_event(const char* name) {
        return clib::call_script_callback(
            name, [](lua_State* L) { return push_event(L); }, clib::script_result_boolean,
            clib::script_endings_plain);
    }
    // Calls name with the arguments 1 and "two", which plain joins into "1,two". The result is
    // true only if the function returned true itself.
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
    // A value below the call stands for the caller's own data. Comparing both height and content
    // afterwards finds a pop too many as well as a value left behind.
    lua_pushstring(L, "caller");
    EXPECT_TRUE(call_boolean("plain"));
    EXPECT_EQ(got(), "1,two");
    EXPECT_TRUE(call_event("ui.main.on_touch"));
    EXPECT_EQ(got(), "begin17");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller");
}

// A name of many parts holds one value at a time on the stack: it resolves however long it is, and one
// that leads nowhere is a logged miss.
TEST_F(callback_test, names_of_many_parts_resolve_on_a_bounded_stack) {
    std::string deep;
    // _G holds itself under its own name, so any number of these steps leads back to the globals.
    // Keeping each step's table would put 2000 values on the stack.
    for (int i = 0; i < 2000; ++i) deep += "_G.";
    lua_pushstring(L, "caller");
    EXPECT_TRUE(call_boolean((deep + "plain").c_str()));
    EXPECT_EQ(got(), "1,two");
    // 180 characters are exactly 60 repeats of "_G.", so the cut falls after a dot and "absent" is
    // a part of its own. The shorter name can also be logged whole.
    std::string missing = deep.substr(0, 180) + "absent";
    platform::scoped_log_capture log;
    EXPECT_FALSE(call_boolean(missing.c_str()));
    EXPECT_EQ(texts(log), std::vector<std::string>{"LUA FEILD, NOT FIND FUNCTION: " + missing});
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller");
}

// However many values the caller holds (fewer than a C function is given room for, or more), the call
// finds room for its walk and leaves every value in place.
TEST_F(callback_test, callers_with_short_and_tall_stacks_keep_their_values) {
    // Lua promises a C function 20 free slots. The heights sit below, at and above that number, so
    // a call that relied on the promise without asking for room would be caught.
    for (const int height : {0, 1, 6, 7, 19, 20, 60}) {
        SCOPED_TRACE(height);
        lua_settop(L, 0);
        // The pushes below need reserved room once the height passes that promise, since
        // lua_pushinteger does not grow the stack itself.
        ASSERT_TRUE(lua_checkstack(L, height));
        for (int i = 1; i <= height; ++i) lua_pushinteger(L, i);
        EXPECT_TRUE(call_event("ui.main.on_touch"));
        EXPECT_TRUE(call_boolean("_G._G._G._G._G._G._G.plain"));
        ASSERT_EQ(lua_gettop(L), height);
        for (int i = 1; i <= height; ++i) ASSERT_EQ(lua_tointeger(L, i), i);
    }
    lua_settop(L, 0);
}

TEST_F(callback_test, results_follow_the_mode) {
    // One returns the number 1, not true: not handled. In success mode any completed call counts.
    EXPECT_FALSE(call_boolean("one"));
    EXPECT_TRUE(
        clib::call_script_callback("one", {}, clib::script_result_success, clib::script_endings_host));
    EXPECT_FALSE(call_boolean("args"));
    // A null name is refused before any mode applies, even in success mode, where a completed call
    // would count.
    EXPECT_FALSE(
        clib::call_script_callback(nullptr, {}, clib::script_result_success, clib::script_endings_host));
    EXPECT_EQ(lua_gettop(L), 0);
}

// What each mode makes of each kind of returned value (a failed call and a missing name included).
TEST_F(callback_test, each_mode_reads_each_kind_of_result) {
    const char* code =
        "function give_true() return true end  function give_false() return false end"
        "  function give_nothing() end  function give_nil() return nil end"
        "  function give_text() return 'yes' end  function give_zero() return 0 end";
    ASSERT_EQ(engine->run_data("results", code, int(std::strlen(code))), 1);
    struct row {
        const char* name;
        bool success, boolean, unless_false;
    };
    // The columns differ on purpose for the same call. Boolean mode wants true itself, so 'yes', 0
    // and 1 fail although Lua treats them as true. The unless_false mode refuses only a returned
    // false or a missing function: returning nothing, returning nil and even raising an error give
    // true.
    const std::vector<row> rows = {
        {"give_true", true, true, true},     {"give_false", true, false, false},
        {"give_nothing", true, false, true}, {"give_nil", true, false, true},
        {"give_text", true, false, true},    {"give_zero", true, false, true},
        {"one", true, false, true},          {"raising", false, false, true},
        {"notfn", false, false, false},      {"absent", false, false, false},
    };
    lua_pushstring(L, "caller");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto call = [&](clib::script_result_mode mode) {
            // No arguments are pushed, so the outcome depends on the function and the mode alone.
            return clib::call_script_callback(r.name, {}, mode, clib::script_endings_host);
        };
        EXPECT_EQ(call(clib::script_result_success), r.success);
        EXPECT_EQ(call(clib::script_result_boolean), r.boolean);
        EXPECT_EQ(call(clib::script_result_unless_false), r.unless_false);
        ASSERT_EQ(lua_gettop(L), 1);
    }
}

// Each failure gives false, its exact log lines and an unchanged stack.
TEST_F(callback_test, failures_log_their_lines_and_restore_the_stack) {
    struct row {
        const char* name;
        clib::script_callback_endings endings;
        std::vector<std::string> lines;
    };
    // Two failures look alike but log differently. A name that leads to nothing gives the "LUA
    // FEILD" line under the timer and host endings alike. A name that reaches a value which is no
    // function gives "not exits", and the host endings stay silent there. Empty parts, as in
    // "ui..main" or "ui.main.", count as keys that are not found and are not skipped. An error
    // value that is a table has no text, so its message is empty.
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
        // A new capture for each row keeps the lines of earlier rows out of the comparison.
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
    // The exception's what() text takes the place of the Lua error message, behind a fixed prefix.
    EXPECT_EQ(texts(log), (std::vector<std::string>{"[DAT ERROR]:CALL DAT M FUNCTION throwing error",
                                                    "[DAT ERROR]:native exception: deep"}));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(callback_test, metamethods_take_part_in_the_lookup_and_their_errors_are_contained) {
    // The proxy answers f through its __index function and raises an error for any other key, so
    // one table covers a successful and a failing metamethod.
    const char* code =
        "proxy = setmetatable({}, {__index = function(t, k) if k == 'f' then return plain end"
        " error('no ' .. k) end})";
    ASSERT_EQ(engine->run_data("meta", code, int(std::strlen(code))), 1);
    EXPECT_TRUE(call_boolean("proxy.f"));
    platform::scoped_log_capture log;
    EXPECT_FALSE(call_boolean("proxy.g"));
    // An error raised during the lookup is reported as an ordinary miss. Its own text, "no g",
    // does not reach the log.
    EXPECT_EQ(texts(log), std::vector<std::string>{"LUA FEILD, NOT FIND FUNCTION: proxy.g"});
    EXPECT_EQ(lua_gettop(L), 0);
}

// The keys of a name are kept, the tables are not: a table replaced, emptied or given a metatable
// between two calls is what the next call walks through.
TEST_F(callback_test, tables_replaced_between_calls_are_seen) {
    // This first call lets the name be kept, so the calls below show whether the kept form still
    // looks at the current tables.
    EXPECT_TRUE(call_event("ui.main.on_touch"));
    EXPECT_EQ(got(), "begin17");
    const char* replace = "ui.main = {on_touch = function() got = 'replaced' return true end}";
    ASSERT_EQ(engine->run_data("replace", replace, int(std::strlen(replace))), 1);
    EXPECT_TRUE(call_boolean("ui.main.on_touch"));
    EXPECT_EQ(got(), "replaced");
    // The outer table is replaced this time, and main becomes a number. The walk must end as a
    // miss instead of reaching the function it found earlier.
    const char* flatten = "ui = {main = 5}";
    ASSERT_EQ(engine->run_data("flatten", flatten, int(std::strlen(flatten))), 1);
    {
        platform::scoped_log_capture log;
        EXPECT_FALSE(call_boolean("ui.main.on_touch"));
        EXPECT_EQ(texts(log), std::vector<std::string>{"LUA FEILD, NOT FIND FUNCTION: ui.main.on_touch"});
    }
    // Here ui is empty and its __index builds a new table for each request, so a remembered table
    // would be wrong. The second metatable does the same for globals, which makes the first part
    // of a name subject to metamethods too.
    const char* proxy =
        "ui = setmetatable({}, {__index = function(t, k) return {on_touch = function() got = 'via ' .. k"
        " return true end} end})"
        "  setmetatable(_G, {__index = function(t, k) if k == 'late' then return plain end end})";
    ASSERT_EQ(engine->run_data("proxy", proxy, int(std::strlen(proxy))), 1);
    EXPECT_TRUE(call_boolean("ui.main.on_touch"));
    EXPECT_EQ(got(), "via main");
    EXPECT_TRUE(call_boolean("late"));
    EXPECT_EQ(got(), "1,two");
    // A field the table holds is read as a script reads it: its __index is not consulted.
    const char* guarded = "guarded = setmetatable({f = plain}, {__index = function() error('asked') end})";
    ASSERT_EQ(engine->run_data("guarded", guarded, int(std::strlen(guarded))), 1);
    EXPECT_TRUE(call_boolean("guarded.f"));
    EXPECT_EQ(got(), "1,two");
    EXPECT_EQ(lua_gettop(L), 0);
}

// The text at an address may change between calls (a reused buffer): the name is what counts.
TEST_F(callback_test, a_buffer_rewritten_between_calls_calls_its_new_name) {
    char name[32] = "ui.main.on_touch";
    const char* code =
        "ui.main.other = function() got = 'other' return true end"
        "  function mark() got = 'mark' return true end";
    ASSERT_EQ(engine->run_data("other", code, int(std::strlen(code))), 1);
    // The lambda passes the same array each time, so the address stays equal while the text
    // changes. A cache that compared pointers would go on calling on_touch.
    const auto call = [&] { return call_event(name); };
    EXPECT_TRUE(call());
    EXPECT_EQ(got(), "begin17");
    std::strcpy(name, "ui.main.other");
    EXPECT_TRUE(call());
    EXPECT_EQ(got(), "other");
    std::strcpy(name, "mark");
    EXPECT_TRUE(call());
    EXPECT_EQ(got(), "mark");
    // Returning to the first name shows that the names used in between did not spoil what was kept
    // for it.
    std::strcpy(name, "ui.main.on_touch");
    EXPECT_TRUE(call());
    EXPECT_EQ(got(), "begin17");
}

// Names beyond what the cache keeps (long, many parts) and names at its limits resolve alike.
TEST_F(callback_test, names_at_and_beyond_the_kept_limits_resolve) {
    // "plain" has 5 letters, so 58 underscores bring the name to 63 bytes. One more underscore
    // makes 64. The two string.rep calls below must use the same 58 and 59.
    const std::string long_name(63 - std::strlen("plain"), '_');
    const char* code =
        "_G[string.rep('_', 58) .. 'plain'] = plain  _G[string.rep('_', 59) .. 'plain'] = plain";
    ASSERT_EQ(engine->run_data("long", code, int(std::strlen(code))), 1);
    const std::vector<std::string> names = {
        "_G._G._G._G._G._G._G.plain",     // 8 parts
        "_G._G._G._G._G._G._G._G.plain",  // 9 parts
        long_name + "plain",              // 63 bytes
        long_name + "_plain",             // 64 bytes
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The first round resolves a name anew and the second may find it kept; both must reach
        // the function.
        for (int round = 0; round < 2; ++round) {
            // Clearing got first keeps the answer of the previous call from passing for this one.
            lua_pushstring(L, "");
            lua_setglobal(L, "got");
            EXPECT_TRUE(call_boolean(name.c_str()));
            EXPECT_EQ(got(), "1,two");
        }
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

// Many more names than the cache holds: each call still reaches its own function, and the registry holds
// references for the kept names only.
TEST_F(callback_test, many_names_reach_their_functions_and_keep_bounded_references) {
    // n is local to the loop body, so each function holds its own name and reports it. With a
    // shared variable they would report the same one and a mix-up would stay hidden.
    const char* code = "for i = 1, 600 do local n = 'f_' .. i _G[n] = function() got = n return true end end";
    ASSERT_EQ(engine->run_data("many", code, int(std::strlen(code))), 1);
    std::vector<std::string> names;
    for (int i = 1; i <= 600; ++i) names.push_back("f_" + std::to_string(i));
    // By the second round later names have pushed out earlier ones, so this also covers names that
    // must be resolved and kept again.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) {
            ASSERT_TRUE(call_boolean(name.c_str())) << name;
            ASSERT_EQ(got(), name);
        }
    }
    // luaL_ref gives a freed reference if there is one, otherwise the next number after the
    // highest. The number therefore tells how far the registry has grown: one lasting reference
    // for each of the 600 names would push it past 600. A boolean is stored because nil would get
    // the fixed LUA_REFNIL instead.
    lua_pushboolean(L, 1);
    const int next = luaL_ref(L, LUA_REGISTRYINDEX);
    // The extra 16 leaves room for references that do not belong to the name cache.
    EXPECT_LE(next, int(clib::script_name_cache::slot_count) + 16);
    luaL_unref(L, LUA_REGISTRYINDEX, next);
    EXPECT_EQ(lua_gettop(L), 0);
}

// A metamethod met on the way may run callbacks of its own, which fill the cache with other names: the
// walk that ran it goes on with its own keys.
TEST_F(callback_test, callbacks_run_by_a_metamethod_during_the_walk_leave_its_keys_alone) {
    lua_register(L, "call_many", call_many);
    // Looking up "inner" runs the metamethod, which makes 2000 callbacks while the outer walk
    // still has "f" ahead of it. If the walk read its remaining keys from a cache slot, the nested
    // names could have replaced them and it would look for the wrong field.
    const char* code =
        "for i = 1, 2000 do _G['f_' .. i] = function() return true end end"
        "  proxy = setmetatable({}, {__index = function(t, k) answered = call_many()"
        " return {f = function() got = 'reached ' .. k return true end} end})";
    ASSERT_EQ(engine->run_data("nested", code, int(std::strlen(code))), 1);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(call_boolean("proxy.inner.f"));
        EXPECT_EQ(got(), "reached inner");
        // The count shows that the nested calls all succeeded, so the cache really was put under
        // load during the walk.
        lua_getglobal(L, "answered");
        EXPECT_EQ(lua_tointeger(L, -1), 2000);
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

// References made in one state mean nothing in the next: a restarted or released engine starts with no
// kept names, even when the new state's registry holds other strings at the same references.
TEST_F(callback_test, a_restarted_or_released_engine_keeps_no_names_of_the_old_state) {
    EXPECT_TRUE(call_event("ui.main.on_touch"));
    EXPECT_EQ(got(), "begin17");
    const char* code = "ui = {main = {on_touch = function() got = 'fresh' return true end}}";
    // The strings take the low reference numbers of a new state, where the old state's keys are
    // likely to have been. A stale reference would then yield something like "decoy3" as a key
    // instead of "ui", and the lookup would fail visibly.
    const auto fill_registry = [](lua_State* L) {
        for (int i = 0; i < 16; ++i) {
            lua_pushstring(L, ("decoy" + std::to_string(i)).c_str());
            luaL_ref(L, LUA_REGISTRYINDEX);
        }
    };
    ASSERT_TRUE(restart());
    // The registry is filled before any callback runs, so the decoys get their numbers ahead of
    // newly kept names.
    fill_registry(L);
    ASSERT_EQ(engine->run_data("fresh", code, int(std::strlen(code))), 1);
    EXPECT_TRUE(call_boolean("ui.main.on_touch"));
    EXPECT_EQ(got(), "fresh");

    auto& manager = clib::singleton<clib::script_engine_manager>::get_instance();
    // After the release, the engine pointer and L of the old state must not be used. Both are
    // fetched again below, and TearDown then stops the new engine.
    manager.release(clib::app_script_engine_name);
    engine = manager.get_engine(clib::app_script_engine_name);
    ASSERT_EQ(engine->init(), 1);
    L = engine->get_vm();
    fill_registry(L);
    fill_registry(L);
    ASSERT_EQ(engine->run_data("fresh", code, int(std::strlen(code))), 1);
    EXPECT_TRUE(call_boolean("ui.main.on_touch"));
    EXPECT_EQ(got(), "fresh");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Uses no fixture, because the fixture would start a state. Closing the engine first makes the
// result independent of the tests that ran before.
TEST(callback_without_state, gives_false) {
    clib::singleton<clib::script_engine_manager>::get_instance()
        .get_engine(clib::app_script_engine_name)
        ->close();
    platform::scoped_log_capture log;
    EXPECT_FALSE(clib::call_script_callback("f", {}, clib::script_result_success, clib::script_endings_host));
    // Without a state the call ends before the lookup, so not even a missing-function line is
    // written.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(callback_test, updater_events_pass_their_values_and_skip_empty_names) {
    // rec turns each argument into text, since table.concat refuses booleans, and takes the count
    // from select('#') so that a nil would not shorten the list.
    const char* code =
        "function rec(...) local t = {} for i = 1, select('#', ...) do"
        " t[i] = tostring((select(i, ...))) end got = table.concat(t, ',') return true end";
    ASSERT_EQ(engine->run_data("rec", code, int(std::strlen(code))), 1);
    EXPECT_TRUE(supdate::script_error("rec", "a", "b"));
    EXPECT_EQ(got(), "a,b");
    // 4000000000 is above the largest 32-bit signed int, 2147483647. Passed on as such an int, it
    // would reach the script as a negative number.
    EXPECT_TRUE(supdate::script_op_return("rec", 4000000000u, 2, 3));
    EXPECT_EQ(got(), "4000000000,2,3");
    EXPECT_TRUE(supdate::script_file_progress("rec", "ui/a.sui", 10, 20));
    EXPECT_EQ(got(), "ui/a.sui,10,20");
    EXPECT_TRUE(supdate::script_file_net_state("rec", 4));
    EXPECT_EQ(got(), "4");
    EXPECT_TRUE(supdate::script_file_complete("rec", "f.sdt", 1, 2, 3, true));
    // The script gets the success flag straight after the file name, although it is the last
    // argument of the native call.
    EXPECT_EQ(got(), "f.sdt,true,1,2,3");
    {
        platform::scoped_log_capture log;
        // A failed download is logged even if no script is named, so the first expected line ends
        // right after "sciprt:". The event itself is skipped and gives false.
        EXPECT_FALSE(supdate::script_file_complete("", "f.sdt", 1, 2, 3, false));
        EXPECT_TRUE(supdate::script_file_complete("rec", "f.sdt", 1, 2, 3, false));
        EXPECT_EQ(got(), "f.sdt,false,1,2,3");
        EXPECT_EQ(texts(log), (std::vector<std::string>{"[DOWN] FILE DOWN ERROR:f.sdt sciprt:",
                                                        "[DOWN] FILE DOWN ERROR:f.sdt sciprt:rec"}));
    }
    platform::scoped_log_capture log;
    // Null and empty names mean that nobody listens, so these events end without a log line. The
    // general call differs: there an empty name is looked up and logged as a miss.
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

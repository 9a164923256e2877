// test-labels: unit
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_engine.h"
#include "platform/android/android_log.h"
#include "tests/support/file_root.h"

namespace {

// Checks how the script engine runs and loads Lua files: a test writes chunks through the
// file_root helpers, then reads return codes, stack height, globals and captured log lines. The
// base SetUp goes first, then the engine starts, and only then is L fetched. GoogleTest builds a
// new fixture for each test, so the Lua counter n starts out nil every time.
class engine_files : public test_support::file_root {
protected:
    void SetUp() override {
        test_support::file_root::SetUp();
        ASSERT_EQ(engine.init(), 1);
        L = engine.get_vm();
    }
    static std::vector<char> text(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }
    // A missing or non-numeric global reads as 0 here, because lua_tonumber gives 0 for it. The
    // pop keeps the height checks in the tests exact.
    double number(const char* name) {
        lua_getglobal(L, name);
        double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    }
    clib::script_engine engine;
    lua_State* L = nullptr;
};

TEST_F(engine_files, run_file_runs_the_writable_copy_and_drops_its_results) {
    put_copy("logic/a.lua", text("n = (n or 0) + 1 return 1, 2, 3"));
    // The 9 plays the caller's value: run_file must drop the chunk's three results (height 1),
    // while load_file leaves the compiled chunk on top (height 2).
    lua_pushinteger(L, 9);
    EXPECT_EQ(engine.run_file("logic/a.lua"), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(engine.load_file("logic/a.lua"), 1);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    EXPECT_EQ(engine.run_file(nullptr), 0);
    EXPECT_EQ(engine.load_file(nullptr), 0);
}

TEST_F(engine_files, keyed_file_runs_use_the_path_as_key) {
    put_copy("logic/k.lua", text("n = (n or 0) + 1"));
    EXPECT_EQ(engine.run_file("logic/k.lua", nullptr, false), 1);
    EXPECT_EQ(engine.run_file("logic/k.lua", nullptr, false), 0);
    EXPECT_EQ(number("n"), 1);
    EXPECT_TRUE(engine.check_key("logic/k.lua"));
    EXPECT_EQ(engine.run_file("logic/k.lua", nullptr, true), 1);
    EXPECT_EQ(number("n"), 2);
    // A new key lets the same path run again, so n becomes 3. Loads check the same keys, so
    // "other" is now refused, and "loaded" only compiles, leaving n at 3.
    EXPECT_EQ(engine.run_file("logic/k.lua", "other", false), 1);
    EXPECT_EQ(engine.load_file("logic/k.lua", "other", false), 0);
    EXPECT_EQ(engine.load_file("logic/k.lua", "loaded", false), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
    EXPECT_EQ(number("n"), 3);
}

TEST_F(engine_files, only_writable_copies_are_files_to_the_engine) {
    put_asset("logic/asset.lua", text("x = 1"));
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.load_file("logic/asset.lua"), 0);
    EXPECT_EQ(engine.run_file("logic/absent.lua"), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(engine_files, compile_and_run_errors_are_logged) {
    put_copy("logic/bad.lua", text("x = = 1"));
    put_copy("logic/raise.lua", text("error('stop')"));
    platform::scoped_log_capture log;
    EXPECT_EQ(engine.run_file("logic/bad.lua"), 0);
    EXPECT_EQ(engine.run_file("logic/raise.lua"), 0);
    std::vector<std::string> lines;
    for (const auto& l : log.lines()) lines.push_back(l.text);
    std::string bad = copy_path("logic/bad.lua");
    // The compile failure gives one line, the runtime failure two.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[dat]load lua logic/bad.lua error : " + bad + ":1: unexpected symbol near '='");
    EXPECT_EQ(lines[1], "[dat]Error running File logic/raise.lua");
    // Lua shortens a long chunk name from the front.
    EXPECT_EQ(lines[2].rfind("[dat]dat error : ", 0), 0u);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 8), ":1: stop");
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

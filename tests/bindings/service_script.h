// The game's script engine with service modules opened, for tests that drive a module from Lua the way
// a game script does. script_host::run() executes a chunk and gives "" or the error text; the prelude
// gives the chunks eq(got, want, what) and err(f, ...) (the message of a refused call, or "no error").
// service_script is the test fixture over it; a fixture of its own may also inherit script_host.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <lua.hpp>
#include <string>

#include "core/script_engine.h"
#include "core/script_engine_boundary.h"
#include "core/singleton.h"
#include "tests/support/engine_restart.h"

namespace test_support {

class script_host : protected engine_restart {
protected:
    // Restarts the game's engine with these openers, in order.
    void open(std::initializer_list<opener> openers) {
        ASSERT_TRUE(restart(openers));
        ASSERT_EQ(run(prelude), "");
    }
    void close() { stop(); }

    std::string run(const std::string& code) {
        lua_State* L = engine->get_vm();
        int top = lua_gettop(L);
        std::string out;
        if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || clib::script_pcall(L, 0, 0) != 0)
            out = clib::script_error_text(L, -1);
        lua_settop(L, top);
        return out;
    }

    void collect() {
        lua_gc(engine->get_vm(), LUA_GCCOLLECT, 0);
        lua_gc(engine->get_vm(), LUA_GCCOLLECT, 0);
    }

private:
    static constexpr const char* prelude = R"(
        function eq(got, want, what)
            if got ~= want then
                error((what or '') .. ': got ' .. tostring(got) .. ', want ' .. tostring(want), 2)
            end
        end
        function err(f, ...)
            local ok, message = pcall(f, ...)
            if ok then return 'no error' end
            return message
        end
    )";
};

class service_script : public ::testing::Test, protected script_host {
protected:
    void TearDown() override { close(); }
};

}  // namespace test_support

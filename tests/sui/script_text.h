// What the UI tests read back from scripts and the log: the value a Lua chunk returns, as a string, and
// the texts of captured log lines in order.
#pragma once

#include <lua.hpp>
#include <string>
#include <vector>

#include "platform/android/android_log.h"

namespace script_text {

// Runs the chunk and gives the string (or number) it returns, or the error of a failed chunk; "" for any
// other value.
inline std::string result(lua_State* L, const std::string& chunk) {
    luaL_loadstring(L, chunk.c_str());
    lua_pcall(L, 0, 1, 0);
    std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
}

// The expression's value through tostring ("nil" for nil).
inline std::string value(lua_State* L, const std::string& expr) {
    return result(L, "return tostring(" + expr + ")");
}

inline std::vector<std::string> log_texts(const platform::scoped_log_capture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines()) out.push_back(l.text);
    return out;
}

}  // namespace script_text

// The script module gtime: script timers by id (create, start, stop, pause) on the process-wide
// script_timer_manager.
//
// Threading: the thread that owns the Lua state; timers run inside the frame's timer update.
#pragma once

#include <lua.hpp>

int luaopen_gtime(lua_State* L);
// Stores no natives (the module has none); runs the embedded chunk.
int luaopen_gtime_user(lua_State* L);
// The embedded chunk (empty).
const char* luaopen_gtime_luacode();

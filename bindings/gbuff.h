// The script module gbuff: script buffers (clib::sbuff) as bound objects of the collecting class
// "sbuff", read and written value by value in fixed widths by the class's methods, or as whole script
// values in the tagged encoding by the natives write_sio and read_sio (through sbuff_ex).
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"
#include "core/sbuff.h"

SWRAP_TYPE(clib::sbuff, "clib::sbuff *");

// Opens the module (leaves the stack as it found it; 1).
int luaopen_gbuff(lua_State* L);
// Stores the hand-written natives create, write_sio and read_sio into the module table on top of the
// stack, then runs the embedded chunk.
int luaopen_gbuff_user(lua_State* L);
// The embedded chunk (empty).
const char* luaopen_gbuff_luacode();

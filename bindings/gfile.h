// The script module gfile: files by logical name (existence, size, copy, move, rename, remove), the
// three path roots, folders (make, remove, list), registering a packed file database, and file objects
// (clib::file, the collecting class "file") that read and write fixed-width values and move bytes to
// and from the buffers of gbuff.
//
// A registered database is mapped from its writable copy, so that copy is never opened for writing or
// copied onto while it is registered: truncating it would pull the file from under its own mapping.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/gbuff.h"
#include "bindings/swrap.h"
#include "core/file.h"

SWRAP_TYPE(clib::file, "clib::file *");

int luaopen_gfile(lua_State* L);
// Stores the hand-written natives create, read_buff and list_file into the module table on top of the
// stack, then runs the embedded chunk.
int luaopen_gfile_user(lua_State* L);
// The embedded chunk (empty).
const char* luaopen_gfile_luacode();

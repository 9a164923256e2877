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

// The user hook stores the hand-written natives create, write_sio and read_sio; the embedded chunk is
// empty.
SWRAP_DECLARE_MODULE(gbuff);

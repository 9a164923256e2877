// The script module guntil: small services for the scripts: settings in configuration files, 32-bit
// bit operations (Lua 5.1 numbers have none), the MD5 digest of a text, random UUIDs, the millisecond
// clock, a window-title setter that does nothing on this platform, and application objects (the
// process-wide one, lent; or a second one that the script owns), which scripts can hold and compare.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// The user hook stores the hand-written natives ug_operate_right_shift, ug_operate_left_shift and md5;
// the embedded chunk is empty.
SWRAP_DECLARE_MODULE(guntil);

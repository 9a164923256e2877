// The script module gtime: script timers by id (create, start, stop, pause) on the process-wide
// script_timer_manager.
//
// Threading: the thread that owns the Lua state; timers run inside the frame's timer update.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// No hand-written natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(gtime);

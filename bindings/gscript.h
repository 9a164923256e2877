// The script module gscript: the lists of script functions that the native side calls every frame
// (FUNCTION_UPDATE) and on create_script (FUNCTION_ONCREATE), kept by the process-wide
// clib::script_manager, and the engine in which they are called.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"
#include "core/script_engine.h"
#include "core/script_manager.h"

SWRAP_TYPE(clib::script_manager, "script_manager *");

// No hand-written natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(gscript);

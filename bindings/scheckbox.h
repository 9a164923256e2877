// The script module scheckbox: the check box (sui::scheckbox, derived from scomponent: a touch ending on
// it steps to its next frame), with no methods of its own, and create_scheckbox.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/scomponent.h"
#include "bindings/swrap.h"
#include "sui/scheckbox.h"

SWRAP_TYPE(sui::scheckbox, "sui::scheckbox *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(scheckbox);

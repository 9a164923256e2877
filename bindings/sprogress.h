// The script module sprogress: the progress bar (sui::sprogress, derived from scomponent): its value
// range and value, the track widget with its offset, the mirror flag, and create_sprogress. The track
// bar module derives from it.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/scomponent.h"
#include "bindings/swrap.h"
#include "sui/sprogress.h"

SWRAP_TYPE(sui::sprogress, "sui::sprogress *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sprogress);

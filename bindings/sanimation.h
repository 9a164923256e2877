// The script module sanimation: the multi-part frame animation widget (sui::sanimation, derived from
// sbase): registering and loading parts, the common and per-part state, frame, y offset and loop
// settings, frame interval overrides, exclusion sets, timing queries, attached children, the loaded and
// loop-end callback names, create_sanimation and the file timing functions; the natives
// set_spare_state_map, get_spare_state_map, get_bounds_by_anchor, get_bounds_by_anchor2 and
// get_view_height_by_anchor2.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/sanimation.h"

SWRAP_TYPE(sui::sanimation, "sui::sanimation *");

// The user hook stores the five natives in the order above; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sanimation);

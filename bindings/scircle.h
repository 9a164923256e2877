// The script module scircle: the filled and outlined circle (sui::scircle, derived from sbase): its
// fill and border colours, border width, radius and segment count, and create_scircle.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/scircle.h"

SWRAP_TYPE(sui::scircle, "sui::scircle *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(scircle);

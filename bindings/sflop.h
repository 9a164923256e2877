// The script module sflop: the flop (sui::sflop, derived from scomponent): items shown side by side,
// smaller further out, paged by dragging; inserting and removing items, the intervals and scale steps,
// and create_sflop.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/scomponent.h"
#include "bindings/swrap.h"
#include "sui/sflop.h"

SWRAP_TYPE(sui::sflop, "sui::sflop *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sflop);

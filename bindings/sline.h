// The script module sline: the poly-line (sui::sline, derived from sbase): its colour and line width,
// create_sline, and the native set_points, which takes the corners as one flat table of numbers.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/sline.h"

SWRAP_TYPE(sui::sline, "sui::sline *");

// The user hook stores the native set_points; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sline);

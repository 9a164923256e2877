// The script module srectangle: the filled and outlined rectangle (sui::srectangle, derived from
// sbase): its fill and border colours and border width, and create_srectangle.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/srectangle.h"

SWRAP_TYPE(sui::srectangle, "sui::srectangle *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(srectangle);

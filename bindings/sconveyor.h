// The script module sconveyor: the conveyor (sui::sconveyor, derived from sbase): a strip of child
// widgets moving through its rectangle as a ticker or a swing, its speed, model, items with their gaps
// and pass counts, the conveyed callback name, and create_sconveyor.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/sconveyor.h"

SWRAP_TYPE(sui::sconveyor, "sui::sconveyor *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sconveyor);

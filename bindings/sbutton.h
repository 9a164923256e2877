// The script module sbutton: the button (sui::sbutton, derived from scomponent: it grows while held), with
// no methods of its own, and create_sbutton.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/scomponent.h"
#include "bindings/swrap.h"
#include "sui/sbutton.h"

SWRAP_TYPE(sui::sbutton, "sui::sbutton *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sbutton);

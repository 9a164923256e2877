// The script module slistview: the grid list (sui::slistview, derived from slist), with no methods of
// its own, and create_slistview.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/slist.h"
#include "bindings/swrap.h"
#include "sui/slist.h"

SWRAP_TYPE(sui::slistview, "sui::slistview *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(slistview);

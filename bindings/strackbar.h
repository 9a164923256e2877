// The script module strackbar: the slider (sui::strackbar, derived from sprogress: its track is dragged
// to set the value), with no methods of its own, and create_strackbar.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sprogress.h"
#include "bindings/swrap.h"
#include "sui/sprogress.h"

SWRAP_TYPE(sui::strackbar, "sui::strackbar *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(strackbar);

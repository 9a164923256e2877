// The script module sani_mgr: the animation cache's settings (lazy release, the default keep time),
// disposing of unused entries, and preloading ".sad" files one at a time or as a list with one script
// callback once the whole list is done. Functions only.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// The user hook stores the native cache_ani_lst; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sani_mgr);

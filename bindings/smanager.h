// The script module smanager: the UI manager (sui::smanager, derived from sabstract): its layers,
// touch hooks, script-touch-only stack, draw-only widget and drag start; and module functions for the
// UI clock, loading and downloading widgets of UI libraries, the glyph cache's keep time and default
// font, lazy texture loading, the texture factory's budget and the GL texture reload. The manager is
// never destroyed: the reference a pushed manager object holds is given back by its collection.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sabstract.h"
#include "bindings/swrap.h"
#include "sui/smanager.h"

SWRAP_TYPE(sui::smanager, "sui::smanager *");

// The user hook stores the natives load_lib, down_lib and get_stexture_enable_lazy; the embedded chunk
// is empty.
SWRAP_DECLARE_MODULE(smanager);

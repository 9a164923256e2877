// The sapp script module: the application and its platform (display, platform identity, client
// version, quitting, handler names, set_base_config, the calls into the Java side). GL thread only.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// The user hook stores the hand-written natives get_screen_size, get_scene_size, get_scene_scale,
// set_base_config and get_supports_info; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sapp);

// Four script modules that hold nothing: ani_ctrl, char_mgr, map_actor_ctrl and map_mgr. Each opener
// makes only its empty module table (and the layer's two global functions); map_actor_ctrl and map_mgr
// declare the two UI enumerations sui_convey_model and sui_direction_style. Start-up registers none of
// them (bindings/module_list.cpp); they are kept for scripts written against the full module set.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

SWRAP_DECLARE_MODULE(ani_ctrl);
SWRAP_DECLARE_MODULE(char_mgr);
SWRAP_DECLARE_MODULE(map_actor_ctrl);
SWRAP_DECLARE_MODULE(map_mgr);

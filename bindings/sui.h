// The UI's script modules as one unit: luaopen_sui opens them in their fixed order (a class's module
// after its base's, so that the class finds the base's methods) and installs lua_push_sbase
// (bindings/sui_push.h), which hands a widget to a script as an object of the script class its widget
// kind names.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <cstddef>
#include <lua.hpp>

#include "bindings/sui_push.h"

namespace swrap {

// One row of the opening order: the module's name and its opener (null while the module is not built;
// the row then opens nothing).
struct sui_module_row {
    const char* name;
    int (*open)(lua_State*);
};
const sui_module_row* sui_module_order(std::size_t& count);

// Opens every UI module in order and installs lua_push_sbase as the pusher of the read event. Leaves the
// stack as it found it; returns 1.
int luaopen_sui(lua_State* L);

}  // namespace swrap

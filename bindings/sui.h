// The UI's script modules as one unit: luaopen_sui opens them in their fixed order (a class's module
// after its base's, so that the class finds the base's methods), and lua_push_sbase hands a widget to a
// script as an object of the script class its widget kind names.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <cstddef>
#include <lua.hpp>

namespace sui {
class sbase;
}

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

// Pushes the widget as a bound object (own 0) of the class its kind names (sbase for a kind whose class
// is not bound); the bound object holds one reference of its own. 0 and nothing pushed for a null state
// or widget. A widget that is not of its kind's native class pushes nil and takes no reference; 1.
int lua_push_sbase(lua_State* L, sui::sbase* w);

}  // namespace swrap

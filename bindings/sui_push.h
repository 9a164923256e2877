// How a widget reaches a script: lua_push_sbase pushes it as an object of the script class its widget
// kind names (the kind -> class table behind it lives in sui_push.cpp, the one binding file that knows
// every widget class). The base module's natives and the UI manager's library loaders push with it, and
// the umbrella (bindings/sui.h) installs it as the pusher of the read event.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

namespace sui {
class sbase;
}

namespace swrap {

// Pushes the widget as a bound object (own 0) of the class its kind names (sbase for a kind whose class
// is not bound); the bound object holds one reference of its own. 0 and nothing pushed for a null state
// or widget. A widget that is not of its kind's native class pushes nil and takes no reference; 1.
int lua_push_sbase(lua_State* L, sui::sbase* w);

}  // namespace swrap

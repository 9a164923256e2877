// The script module scomponent: the frame container (sui::scomponent, derived from sbase): adding
// children to frames (directly or by library path, with a placeholder while a library downloads),
// removing and clearing them, choosing and stepping frames, the frame interval and the loop flag, and
// create_scomponent. The button and check box modules, the lists and the rich box derive from it.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/scomponent.h"

SWRAP_TYPE(sui::scomponent, "sui::scomponent *");

namespace swrap {
// The class record, for the classes derived from it.
class_record& scomponent_class();
// The base entry a class derived from scomponent lists.
template <class T>
base_entry scomponent_base() {
    return {&type_of<sui::scomponent>(),
            [](void* p) -> void* { return static_cast<sui::scomponent*>(static_cast<T*>(p)); }};
}
}  // namespace swrap

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(scomponent);

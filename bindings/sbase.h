// The script module sbase: the widget base class (sui::sbase, derived from sabstract) with its size,
// position, name, parent and children, touch and drop switches, z order, frame operations, geometry
// and script callback names; the value classes spoint, ssize and srect (owned by the script); the
// natives find, get_parent and get_box_by_manager; the UI's constants. Every widget class derives from
// sbase and so has its collector, which gives back the one reference a pushed widget holds.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sabstract.h"
#include "bindings/swrap.h"
#include "sui/sbase.h"
#include "sui/sui_types.h"

SWRAP_TYPE(sui::sbase, "sui::sbase *");
SWRAP_TYPE(sui::spoint, "sui::spoint *");
SWRAP_TYPE(sui::ssize, "sui::ssize *");
SWRAP_TYPE(sui::srect, "sui::srect *");

namespace swrap {
// The class record, for the widget classes derived from it.
class_record& sbase_class();
// The base entry a class derived directly from sbase lists.
template <class T>
base_entry sbase_base() {
    return {&type_of<sui::sbase>(),
            [](void* p) -> void* { return static_cast<sui::sbase*>(static_cast<T*>(p)); }};
}
}  // namespace swrap

// The user hook stores the natives find, get_parent and get_box_by_manager; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sbase);

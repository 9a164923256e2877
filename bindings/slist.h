// The script module slist: the scrolling list (sui::slist, derived from scomponent, with the motion
// part): its items, gaps, direction, scroll motions and their settings, pages, and create_slist. The
// list view module derives from it.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/scomponent.h"
#include "bindings/swrap.h"
#include "sui/slist.h"

SWRAP_TYPE(sui::slist, "sui::slist *");
SWRAP_ENUM(sui::sui_direction_style, "sui_direction_style");

namespace swrap {
// The class record, for the list view derived from it.
class_record& slist_class();
}  // namespace swrap

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(slist);

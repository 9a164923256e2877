// The script module sabstract: the class every UI object shares (sui::sabstract): scale, alpha, the
// culling and gray switches, rotation and the timed effects chained by effect id. The class collects:
// a pushed object holds one reference of its own, which its collection gives back.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"
#include "sui/sabstract.h"

SWRAP_TYPE(sui::sabstract, "sui::sabstract *");

namespace swrap {
// The class record, for the classes derived from it.
class_record& sabstract_class();
}  // namespace swrap

// No functions, no natives, an empty embedded chunk.
SWRAP_DECLARE_MODULE(sabstract);

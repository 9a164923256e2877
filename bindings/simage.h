// The script module simage: the textured image widget (sui::simage, derived from sbase): its image
// file, the mirror flags, the drawn part of the texture and its sizes, and create_simage.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/simage.h"

SWRAP_TYPE(sui::simage, "sui::simage *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(simage);

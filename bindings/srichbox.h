// The script module srichbox: the rich text box (sui::srichbox, derived from scomponent): text runs in
// GBK or UTF-8 and widgets laid out in lines, the line space, the line count and content height, the
// scroll motions and their settings, and create_srichbox.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/scomponent.h"
#include "bindings/swrap.h"
#include "sui/srichbox.h"

SWRAP_TYPE(sui::srichbox, "sui::srichbox *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(srichbox);

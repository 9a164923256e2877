// The script module stextbox: the text input box (sui::stextbox, derived from slabel): its maximum
// length, focus, the names of its ten event callbacks, create_stextbox and keyboard_is_show.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/slabel.h"
#include "bindings/swrap.h"
#include "sui/stextbox.h"

SWRAP_TYPE(sui::stextbox, "sui::stextbox *");

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(stextbox);

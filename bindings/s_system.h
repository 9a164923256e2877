// The s_system script module: log switches, network reachability, identity texts and the device and
// locale records (as UTF-8, GBK and MD5 digests). GL thread only.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// The user hook stores the seven hand-written natives (the device and locale records in three forms
// each, then getinfo); the embedded chunk is empty.
SWRAP_DECLARE_MODULE(s_system);

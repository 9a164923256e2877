// The script module sfont_util: text measuring (characters, display width, pixel width in a font,
// cutting to a count of characters or to a pixel width) and GBK <-> UTF-8 conversion. Functions only.
//
// Threading: the thread that owns the Lua state (measuring may render glyphs).
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// The user hook stores the natives utf8_to_gbk and gbk_to_utf8; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sfont_util);

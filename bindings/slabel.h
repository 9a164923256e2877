// The script module slabel: the text label (sui::slabel, derived from sbase): its text in UTF-8 or
// GBK, font, size, colours, outline, layout flags, line mode and clipping, and create_slabel.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/sbase.h"
#include "bindings/swrap.h"
#include "sui/slabel.h"

SWRAP_TYPE(sui::slabel, "sui::slabel *");

namespace swrap {
// The class record, for the classes derived from it.
class_record& slabel_class();
}  // namespace swrap

// No natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(slabel);

// Text conversion between character sets through iconv ("GBK", "UTF-8", ...). Thread-safe: each call
// opens its own converter.
#pragma once

#include "core/memory_allocator.h"

namespace clib {

// Converts text (length bytes) from one character set to another into out. False, with out emptied,
// when the sets are unknown or the text has no form in the target set; an empty text gives true and
// an empty out.
bool convert_charset(const char* from, const char* to, const char* text, std::size_t length,
                     clib::string& out);

}  // namespace clib

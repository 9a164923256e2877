// engine::render_text_to_image: the engine's text-to-image service. One line of UTF-8 text in a font at
// a pixel size becomes an RGBA engine::image, top-left aligned, rows from the top:
//   - font: a font family name, resolved through fontconfig's sorted match for it; each character
//     comes from the first font of that list that covers it (so CJK text falls back to a CJK font);
//   - font_file set: the name is a logical file name (writable copy, packaged asset or entry of the
//     lookup database, clib::file_util) of a font file; its characters come from that face, the rest
//     from fontconfig's list for the default family;
//   - pixels are white premultiplied by the glyph's coverage: (c, c, c, c);
//   - height: ascent + descent of the first font of the list (or of the file) at that size, the baseline
//     at the ascent, the same for every text in that font and size;
//   - width: the sum of the advances, widened to take in ink that reaches past them. A character no font
//     covers, and a byte that does not begin a valid UTF-8 character, adds nothing: a text of only
//     those gives width 0 (the image then holds no pixels).
// Faces and match lists are cached until the process exits. Thread-safe (one lock), though the
// engine calls it from the GL thread only. Typed text is never logged.
#pragma once

#include "platform/engine/image.h"

namespace engine {

// False for a null text or font, a pixel size below 1 or above 1024, a font (or font file) that cannot
// be loaded, or an image beyond clib::max_input_alloc; out is then emptied.
bool render_text_to_image(const char* text, const char* font, int pixel_size, bool font_file, image& out);

}  // namespace engine

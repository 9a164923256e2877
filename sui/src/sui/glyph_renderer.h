// sui::glyph_renderer: where the glyph cache gets the picture of one character. The cache asks for one
// short zero-terminated text in a font at a pixel size and receives its RGBA pixels, top-left aligned,
// as tight rows from the top. The process-wide renderer is the engine's text-to-image service; tests
// install their own. GL thread only (as the cache).
#pragma once

#include "core/memory_allocator.h"

namespace sui {

struct glyph_bitmap {
    int width = 0;
    int height = 0;
    clib::vector<unsigned char> rgba;  // width * height * 4 bytes
};

class glyph_renderer {
public:
    virtual ~glyph_renderer() = default;
    // Renders text in font at pixel_size into out. An empty picture (width or height 0) is a valid
    // answer: the cache then renders "?" instead. False when nothing could be rendered.
    virtual bool render(const char* text, const char* font, int pixel_size, glyph_bitmap& out) = 0;
};

// The renderer the glyph cache uses; never null. set_glyph_renderer(nullptr) puts the engine's back.
// The renderer is not owned: it must outlive its installation.
glyph_renderer& get_glyph_renderer();
void set_glyph_renderer(glyph_renderer* r);

}  // namespace sui

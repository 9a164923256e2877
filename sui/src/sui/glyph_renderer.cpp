/*
 * Adapts the engine's text rendering to the RGBA bitmap the glyph cache takes, and holds the one
 * pointer to the renderer in use. That pointer starts at the built-in adapter and goes back to it
 * on null, so the getter dereferences it unchecked.
 */
#include "sui/glyph_renderer.h"

#include <cstring>

#include "platform/engine/image.h"
#include "platform/engine/text_image.h"

namespace sui {

namespace {

// The engine's text-to-image service: the font is a family name (font files never reach the renderer:
// the glyph cache refuses them).
class engine_renderer : public glyph_renderer {
public:
    bool render(const char* text, const char* font, int pixel_size, glyph_bitmap& out) override {
        engine::image img;
        if (!engine::render_text_to_image(text, font, pixel_size, false, img)) return false;
        out.width = img.get_width();
        out.height = img.get_height();
        out.rgba.clear();
        // A picture without area or pixels counts as success with both sizes zeroed, so the caller
        // can tell it from a failed render.
        if (out.width <= 0 || out.height <= 0 || !img.get_data()) {
            out.width = out.height = 0;
            return true;
        }
        std::size_t pixels = std::size_t(out.width) * std::size_t(out.height);
        out.rgba.resize(pixels * 4);
        const unsigned char* src = img.get_data();
        if (img.bytes_per_pixel() == 4) {
            std::memcpy(out.rgba.data(), src, pixels * 4);
        } else {
            // Three-byte pixels are widened with opaque alpha: pixel 2 is read from byte 6 and
            // written at byte 8.
            for (std::size_t i = 0; i < pixels; ++i) {
                std::memcpy(&out.rgba[i * 4], src + i * 3, 3);
                out.rgba[i * 4 + 3] = 255;
            }
        }
        return true;
    }
};

engine_renderer g_engine;
glyph_renderer* g_current = &g_engine;

}  // namespace

glyph_renderer& get_glyph_renderer() {
    return *g_current;
}

void set_glyph_renderer(glyph_renderer* r) {
    g_current = r ? r : &g_engine;
}

}  // namespace sui

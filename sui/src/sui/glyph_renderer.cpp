#include "sui/glyph_renderer.h"

namespace sui {

namespace {

// Stands in until the engine offers text-to-image: renders nothing, so every glyph request fails
// (callers skip characters without an atlas).
class no_renderer : public glyph_renderer {
public:
    bool render(const char*, const char*, int, glyph_bitmap&) override { return false; }
};

no_renderer g_default;
glyph_renderer* g_current = &g_default;

}  // namespace

glyph_renderer& get_glyph_renderer() {
    return *g_current;
}

void set_glyph_renderer(glyph_renderer* r) {
    g_current = r ? r : &g_default;
}

}  // namespace sui

// Glyph pictures at 20 px, one character per call over the 94 printable ASCII characters: through the
// engine's text-to-image service (fontconfig's list for the family, the face cache, the RGBA picture of
// white premultiplied pixels) and through bare FreeType on the one face that list gives first (load and
// render the glyph, nothing else). The "ratio" line is ours over bare FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/ratio.h"
#include "platform/engine/text_image.h"

namespace {

constexpr int pixel_size = 20;
const char* const family = "DejaVu Sans";

void bm_engine_text_to_image(benchmark::State& state) {
    char text[2] = {0, 0};
    int c = 0;
    engine::image img;
    long pixels = 0;
    for (auto _ : state) {
        text[0] = char('!' + c);
        c = (c + 1) % 94;
        if (!engine::render_text_to_image(text, family, pixel_size, false, img)) {
            state.SkipWithError("no picture");
            return;
        }
        pixels += img.get_width() * img.get_height();
        benchmark::DoNotOptimize(img.get_data());
    }
    state.counters["pixels"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}

void bm_bare_freetype(benchmark::State& state) {
    // The file fontconfig matches first for the family, as the engine's list has it.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    FT_Library lib;
    FT_Face face;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
        FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face) != 0) {
        state.SkipWithError("no face");
        return;
    }
    FT_Set_Pixel_Sizes(face, pixel_size, pixel_size);
    int c = 0;
    for (auto _ : state) {
        FT_Load_Char(face, FT_ULong('!' + c), FT_LOAD_RENDER);
        c = (c + 1) % 94;
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

BENCHMARK(bm_engine_text_to_image)->UseRealTime();
BENCHMARK(bm_bare_freetype)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_engine_text_to_image/real_time", "bm_bare_freetype/real_time"}});
}

// Glyph lookups in a cache of 500 atlases (one layout each, 8 glyphs of size 20 per atlas, fake
// renderer, headless GL) against the floor for the same question: one find in a plain hash map from
// (size, key) to the glyph record. Each iteration asks for all 4,000 glyphs. The "ratio" line is the
// cache's time over the hash map's.
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/ratio.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "sui/font_resources_manager.h"
#include "sui/font_util.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int atlas_count = 500;
constexpr int glyphs_per_atlas = 8;

struct fixture {
    test_support::gl_context ctx{64, 64};
    engine::gl_view view;
    test_support::fake_glyph_renderer fake{8, 8};
    std::vector<std::uint64_t> keys;
    std::unordered_map<std::uint64_t, sui::font_item_data> plain;

    fixture() {
        if (!ctx.ok()) return;
        view.set_frame_size(64, 64);
        engine::director::get_instance().set_open_gl_view(&view);
        auto& cache = sui::font_resources_manager::get_instance();
        for (int a = 0; a < atlas_count; ++a) {
            cache.start_create_texture();
            for (int g = 0; g < glyphs_per_atlas; ++g) {
                // Distinct three-byte characters from U+4E00 on.
                unsigned cp = 0x4E00u + unsigned(a * glyphs_per_atlas + g);
                char ch[3] = {char(0xE0 | cp >> 12), char(0x80 | (cp >> 6 & 0x3F)), char(0x80 | (cp & 0x3F))};
                std::uint64_t key = sui::make_glyph_key(ch, 3);
                sui::font_item_data item;
                if (cache.create_font("Arial", 20, key, nullptr, item)) {
                    keys.push_back(key);
                    plain.emplace(key << 8 | 20, item);
                }
            }
            cache.end_create_texture();
        }
        std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void bm_cache_lookup(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok() || f.keys.size() != std::size_t(atlas_count * glyphs_per_atlas)) {
        state.SkipWithError("no GL context or glyphs");
        return;
    }
    auto& cache = sui::font_resources_manager::get_instance();
    for (auto _ : state) {
        sui::font_item_data item;
        for (std::uint64_t key : f.keys)
            benchmark::DoNotOptimize(cache.find_and_copy_texture_data(20, key, item));
    }
    state.counters["atlases"] = double(cache.get_atlases().size());
}

void bm_hash_map_lookup(benchmark::State& state) {
    fixture& f = shared();
    for (auto _ : state) {
        sui::font_item_data item;
        for (std::uint64_t key : f.keys) {
            auto it = f.plain.find(key << 8 | 20);
            if (it != f.plain.end()) item = it->second;
            benchmark::DoNotOptimize(item);
        }
    }
}

BENCHMARK(bm_cache_lookup);
BENCHMARK(bm_hash_map_lookup);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"bm_cache_lookup", "bm_hash_map_lookup"}});
}

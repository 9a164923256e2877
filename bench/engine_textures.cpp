// A 256 x 256 texture made from its file on the GL thread: a DDS file of DXT1 blocks with every level
// down to 1 x 1 (parsed from memory, then all nine levels given to GL) against the same size of
// RGBA8888 pixels given to GL as one level. Each ends with glFinish. The "ratio" line is the DXT1
// file's time over the RGBA8888 upload's.
#include <GLES2/gl2.h>

#include <vector>

#include "bench/ratio.h"
#include "platform/engine/application.h"
#include "platform/engine/texture_data.h"
#include "tests/support/gl_context.h"
#include "tools/texture_writer.h"

namespace {

constexpr int side = 256;

struct fixture {
    test_support::gl_context ctx{16, 16};
    texture_writer::bytes dds;
    std::vector<std::uint8_t> rgba;

    fixture() {
        if (!ctx.ok()) return;
        engine::configuration::get_instance().gather_gpu_info();
        std::vector<texture_writer::bytes> levels;
        for (int s = side; s >= 1; s /= 2) {
            std::size_t blocks = std::size_t((s + 3) / 4) * std::size_t((s + 3) / 4);
            levels.push_back(
                texture_writer::repeat(texture_writer::dxt1_block(std::uint8_t(s), 90, 200), blocks));
        }
        dds = texture_writer::dds("DXT1", side, side, levels);
        rgba.resize(std::size_t(side) * side * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 13);
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void bm_dxt1_file_with_levels(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto* t = new engine::texture2d();
    for (auto _ : state) {
        engine::dds_texture data;
        if (!data.init_with_contents_of_data(f.dds.data(), f.dds.size(), false) ||
            !t->init_with_texture_data(&data)) {
            state.SkipWithError("not made");
            break;
        }
        glFinish();
    }
    state.counters["levels"] = t->get_levels();
    t->del_ref();
}

void bm_rgba8888_pixels(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto* t = new engine::texture2d();
    for (auto _ : state) {
        if (!t->init_with_data(f.rgba.data(), engine::pixel_format_rgba8888, side, side)) {
            state.SkipWithError("not made");
            break;
        }
        glFinish();
    }
    t->del_ref();
}

BENCHMARK(bm_dxt1_file_with_levels)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_rgba8888_pixels)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_dxt1_file_with_levels/real_time", "bm_rgba8888_pixels/real_time"}});
}

// Fixtures of the UI texture tests: a temporary file root (writable copies, assets, databases) with a GL
// context and a running director, pictures of four coloured quadrants made by our own writers, and the
// colour a texture shows at a quadrant, read back from the pixels of a full-view sprite.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"
#include "platform/engine/application.h"
#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/sprite.h"
#include "platform/surface/picture_writer.h"
#include "tests/support/file_root.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tools/texture_writer.h"

namespace texture_test {

using rgba = std::array<std::uint8_t, 4>;

// Top-left, top-right, bottom-left, bottom-right.
inline const std::array<rgba, 4> quadrants{
    {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}, {250, 250, 0, 255}}};

// RGB pixels of a w x h picture split into the four quadrant colours (rotated by shift).
inline std::vector<std::uint8_t> quadrant_pixels(int w, int h, int channels, int shift = 0) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const rgba& c = quadrants[(((y >= h / 2) ? 2 : 0) + ((x >= w / 2) ? 1 : 0) + shift) % 4];
            for (int i = 0; i < channels; ++i) px[(std::size_t(y) * w + x) * channels + i] = c[i];
        }
    }
    return px;
}

inline std::vector<char> as_chars(const std::vector<std::uint8_t>& v) {
    return std::vector<char>(v.begin(), v.end());
}

inline std::vector<char> png_bytes(int shift = 0, int w = 8, int h = 8) {
    return as_chars(picture_writer::encode_png(quadrant_pixels(w, h, 4, shift).data(), w, h, 4));
}
inline std::vector<char> jpg_bytes(int shift = 0, int w = 16, int h = 16) {
    return as_chars(picture_writer::encode_jpg(quadrant_pixels(w, h, 3, shift).data(), w, h, 95));
}

// 8 x 8 textures of the compressed families, one 4 x 4 block per quadrant.
inline texture_writer::bytes quadrant_blocks(int shift,
                                             texture_writer::bytes (*block)(std::uint8_t, std::uint8_t,
                                                                            std::uint8_t)) {
    return texture_writer::block_grid(2, 2, [&](int x, int y) {
        const rgba& c = quadrants[(y * 2 + x + shift) % 4];
        return block(c[0], c[1], c[2]);
    });
}
inline texture_writer::bytes dxt1(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return texture_writer::dxt1_block(r, g, b);
}
// DDS (DXT1) in the MINZ container.
inline std::vector<char> dds_minz_bytes(int shift = 0) {
    return as_chars(texture_writer::minz(texture_writer::dds("DXT1", 8, 8, {quadrant_blocks(shift, &dxt1)})));
}
inline std::vector<char> pkm_bytes(int shift = 0) {
    return as_chars(texture_writer::pkm(8, 8, quadrant_blocks(shift, &texture_writer::etc1_block)));
}
// An RGBA8888 PVR (legacy header) in the CCZ container.
inline std::vector<char> pvr_ccz_bytes(int shift = 0) {
    return as_chars(texture_writer::ccz(
        texture_writer::pvr_legacy(texture_writer::pvr_rgba8888, 8, 8, {quadrant_pixels(8, 8, 4, shift)})));
}
// A 24-bit true-colour TGA, rows from the top.
inline std::vector<char> tga_bytes(int shift = 0) {
    std::vector<std::uint8_t> rgb = quadrant_pixels(8, 8, 3, shift);
    for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return as_chars(texture_writer::tga(2, 24, 8, 8, rgb, true));
}

// The bytes behind a common header of the given file type.
inline std::vector<char> with_header(const std::vector<char>& body, std::uint8_t type) {
    clib::somem_stream out;
    EXPECT_TRUE(clib::file_util::write_headed_file(out, type, body.data(), body.size()));
    const char* p = reinterpret_cast<const char*>(out.get_data());
    return std::vector<char>(p, p + out.get_data_size());
}

class gl_files : public test_support::file_root {
protected:
    static constexpr int W = 32;
    static constexpr int H = 32;
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    engine::scene* root = nullptr;

    void SetUp() override {
        file_root::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        engine::configuration::get_instance().gather_gpu_info();
        root = scene.root();
    }

    void TearDown() override {
        scene.stop();
        file_root::TearDown();
    }

    // What the renderer does when it is handed a new GL context.
    static void rebuild_gl_state() {
        engine::gl_state::invalidate();
        engine::configuration::get_instance().gather_gpu_info();
        ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
        engine::draw_primitives::init();
    }

    // The four quadrant colours the texture shows, drawn over the whole view (clear colour where it has
    // no GL texture).
    std::array<rgba, 4> shown(engine::texture2d* t) {
        root->remove_all_children();
        auto* s = new engine::sprite();
        EXPECT_TRUE(s->init_with_texture(t));
        s->set_anchor_point({0, 0});
        s->set_scale_x(float(W) / float(t->get_pixels_wide() ? t->get_pixels_wide() : 1));
        s->set_scale_y(float(H) / float(t->get_pixels_high() ? t->get_pixels_high() : 1));
        root->add_child(s, 0);
        s->del_ref();
        engine::director::get_instance().main_loop();
        std::array<rgba, 4> out{ctx.pixel(W / 4, H / 4), ctx.pixel(3 * W / 4, H / 4),
                                ctx.pixel(W / 4, 3 * H / 4), ctx.pixel(3 * W / 4, 3 * H / 4)};
        root->remove_all_children();
        return out;
    }

    // Whether the texture shows the quadrants (rotated by shift), within a tolerance for jpg.
    ::testing::AssertionResult shows_quadrants(engine::texture2d* t, int shift = 0, int tolerance = 8) {
        if (!t) return ::testing::AssertionFailure() << "no texture";
        std::array<rgba, 4> got = shown(t);
        for (int q = 0; q < 4; ++q) {
            const rgba& want = quadrants[(q + shift) % 4];
            for (int i = 0; i < 4; ++i) {
                if (std::abs(int(got[q][i]) - int(want[i])) > tolerance) {
                    return ::testing::AssertionFailure()
                           << "quadrant " << q << " shows " << int(got[q][0]) << "," << int(got[q][1]) << ","
                           << int(got[q][2]) << "," << int(got[q][3]);
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

}  // namespace texture_test

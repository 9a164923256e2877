// test-labels: gl
// The glyph cache over a fake renderer on the headless GL surface: sharing of glyphs and atlases, row
// packing and overflow, the refusals that leave no atlas behind, release of idle atlases, scaled
// metrics, the rebuild after a context loss (pixels read back through a sprite of the atlas), and the
// measuring functions that walk the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/scene.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_cache.h"
#include "sui/font_resources_manager.h"
#include "sui/font_util.h"
#include "sui/reload_texture_manager.h"
#include "sui/sui_frame.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"

namespace {

using sui::font_item_data;
using sui::font_render_data;
using sui::font_resources_manager;

constexpr int W = 80;
constexpr int H = 80;

std::uint64_t key_of(const char* ch) {
    return sui::make_glyph_key(ch, int(std::strlen(ch)));
}

class glyph_cache : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    engine::gl_view view;
    test_support::fake_glyph_renderer fake{10, 12};
    font_resources_manager& cache = font_resources_manager::get_instance();
    int base_count = 0;
    long long base_size = 0;

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        rebuild_gl_state();
        view.set_frame_size(W, H);
        engine::director::get_instance().set_open_gl_view(&view);
        cache.clear();
        cache.keep_time = 15000;
        cache.default_font_name = "Thonburi-Bold";
        base_count = sui::g_font_tex_count;
        base_size = sui::g_font_tex_size;
    }

    void TearDown() override {
        cache.clear();
        EXPECT_EQ(sui::g_font_tex_count, base_count);
        EXPECT_EQ(sui::g_font_tex_size, base_size);
        auto& d = engine::director::get_instance();
        d.end();
        d.main_loop();
        d.set_open_gl_view(nullptr);
    }

    static void rebuild_gl_state() {
        engine::gl_state::invalidate();
        ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
        engine::draw_primitives::init();
    }

    font_item_data glyph(const char* ch, int size = 20) {
        font_item_data item;
        EXPECT_TRUE(cache.create_font("Thonburi-Bold", size, key_of(ch), nullptr, item)) << ch;
        return item;
    }

    // One layout: the glyphs of a text share the current atlas.
    std::vector<font_item_data> layout(const std::vector<const char*>& chars, int size = 20) {
        cache.start_create_texture();
        std::vector<font_item_data> out;
        for (const char* ch : chars) out.push_back(glyph(ch, size));
        cache.end_create_texture();
        return out;
    }

    // The atlas drawn over the whole surface with the A8 program, read back.
    std::vector<std::uint8_t> draw_atlas(sui::font_texture* atlas) {
        auto* root = new engine::scene();
        auto* s = new engine::sprite();
        EXPECT_TRUE(s->init_with_texture(atlas->get_texture()));
        auto& shaders = engine::shader_cache::get_instance();
        s->set_shader_program(shaders.get_program(engine::shader_position_texture_a8_color));
        s->set_anchor_point({0, 0});
        s->set_scale_x(float(W) / float(atlas->get_width()));
        s->set_scale_y(float(H) / float(atlas->get_height()));
        root->add_child(s, 0);
        s->del_ref();
        auto& d = engine::director::get_instance();
        d.set_projection(engine::director_projection_2d);
        d.start_animation();
        d.run_with_scene(root);
        d.main_loop();
        std::vector<std::uint8_t> pixels = ctx.read_pixels();
        d.end();
        d.main_loop();
        root->del_ref();
        return pixels;
    }
};

TEST_F(glyph_cache, one_glyph_per_size_and_character_one_atlas_per_layout) {
    auto first = layout({"A", "B"});
    EXPECT_EQ(first[0].atlas, first[1].atlas);
    EXPECT_EQ(sui::g_font_tex_count, base_count + 1);
    EXPECT_EQ(sui::g_font_tex_size, base_size + 40 * 40);  // size 20 at view scale 1

    // Asked again, under another font name: no render, same atlas and coordinates.
    int renders = fake.renders;
    font_item_data again;
    ASSERT_TRUE(cache.create_font("Other", 20, key_of("A"), nullptr, again));
    EXPECT_EQ(fake.renders, renders);
    EXPECT_EQ(again.atlas, first[0].atlas);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(again.texcoords[i], first[0].texcoords[i]);

    // Another size never shares; the next layout opens a new atlas though the first has room.
    auto big = layout({"A"}, 24);
    EXPECT_NE(big[0].atlas, first[0].atlas);
    auto next = layout({"C"});
    EXPECT_NE(next[0].atlas, first[0].atlas);
    EXPECT_EQ(cache.get_atlases().size(), 3u);
    EXPECT_EQ(sui::g_font_tex_count, base_count + 3);
}

TEST_F(glyph_cache, rows_wrap_at_the_right_edge_and_the_bottom_opens_a_new_atlas) {
    // 10 x 12 glyphs in a 40 x 40 atlas: three per row (pen 0, 11, 22; 33 + 10 > 40), rows at 0, 13, 26;
    // a fourth row at 39 would pass the bottom.
    std::vector<const char*> chars = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    auto items = layout(chars);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i].atlas, items[0].atlas) << i;
    EXPECT_NE(items[9].atlas, items[0].atlas);
    const float* tc = items[3].texcoords;  // first glyph of the second row
    EXPECT_FLOAT_EQ(tc[0], 0.0f);
    EXPECT_FLOAT_EQ(tc[1], 13.0f / 40);
    EXPECT_FLOAT_EQ(tc[3], 25.0f / 40);  // bottom
    EXPECT_FLOAT_EQ(tc[4], 10.0f / 40);  // right
    EXPECT_FLOAT_EQ(items[2].texcoords[0], 22.0f / 40);
    EXPECT_FLOAT_EQ(items[9].texcoords[0], 0.0f);
    EXPECT_FLOAT_EQ(items[9].texcoords[1], 0.0f);
    EXPECT_EQ(items[0].metrics.width, 10 * 64);
    EXPECT_EQ(items[0].metrics.hori_advance, 10 * 64);
    EXPECT_EQ(items[0].metrics.height, 12 * 64);
    EXPECT_EQ(items[0].metrics.hori_bearing_y, 12 * 64);
    EXPECT_EQ(items[0].metrics.hori_bearing_x, 0);
}

TEST_F(glyph_cache, refused_requests_leave_no_atlas_behind) {
    struct row {
        const char* why;
        std::function<void()> setup;
    } rows[] = {
        {"a glyph wider than an empty atlas",
         [&] {
             fake.sizes["W"] = {41, 10};
         }},
        {"a font-file default name", [&] { cache.default_font_name = "fonts/a.TTF.bak"; }},
        {"a renderer that gives nothing",
         [&] {
             fake.empty = {"W", "?"};
         }},
    };
    for (const row& r : rows) {
        fake.sizes.clear();
        fake.empty.clear();
        cache.default_font_name = "Thonburi-Bold";
        r.setup();
        font_render_data out;
        out.advance = -7;
        int height = -1;
        cache.start_create_texture();
        EXPECT_FALSE(cache.get_render_data("x", 20, key_of("W"), out, &height)) << r.why;
        cache.end_create_texture();
        EXPECT_EQ(out.advance, -7) << r.why;  // untouched
        EXPECT_EQ(cache.get_atlases().size(), 0u) << r.why;
        EXPECT_EQ(sui::g_font_tex_count, base_count) << r.why;
    }
}

TEST_F(glyph_cache, an_empty_picture_becomes_the_question_mark_under_its_own_key) {
    fake.empty = {"x"};
    auto items = layout({"x"});
    ASSERT_NE(items[0].atlas, nullptr);
    EXPECT_EQ(fake.texts, (std::vector<std::string>{"x", "?"}));
    font_item_data again;
    EXPECT_TRUE(cache.find_and_copy_texture_data(20, key_of("x"), again));
    EXPECT_FALSE(cache.find_and_copy_texture_data(20, key_of("?"), again));
}

TEST_F(glyph_cache, metrics_and_sizes_follow_the_view_scale) {
    int height = 0;
    font_render_data one;
    cache.start_create_texture();
    ASSERT_TRUE(cache.get_render_data(nullptr, 20, key_of("A"), one, &height));
    cache.end_create_texture();
    EXPECT_EQ(height, 12);
    EXPECT_EQ(one.advance, 10);
    EXPECT_EQ(fake.last_pixel_size, 20);
    EXPECT_EQ(fake.last_font, "Thonburi-Bold");  // the default font, whatever was asked

    // Design 40 x 40 on the 80 x 80 frame: scale 2. Pixel size 40, atlas 60 x 60, metrics halved.
    view.set_design_resolution_size(40, 40, engine::resolution_policy_exact_fit);
    font_render_data two;
    cache.start_create_texture();
    ASSERT_TRUE(cache.get_render_data(nullptr, 20, key_of("B"), two, &height));
    cache.end_create_texture();
    EXPECT_EQ(fake.last_pixel_size, 40);
    EXPECT_EQ(two.atlas->get_width(), 60);
    EXPECT_EQ(two.advance, 5);
    EXPECT_EQ(two.height, 6);
    EXPECT_EQ(height, 6);
    font_render_data cached;
    clib::vector<font_render_data> list{one};
    EXPECT_TRUE(cache.get_render_data_cache(nullptr, 20, key_of("Z"), cached, nullptr, &list, 0));
    EXPECT_EQ(cached.atlas, one.atlas);
}

TEST_F(glyph_cache, idle_atlases_are_released_after_the_keep_time) {
    auto held = layout({"A"});
    auto idle = layout({"B"});
    held[0].atlas->add_ref();  // a label showing "A"

    cache.update(100000);  // both checked: "B" idle from now
    cache.update(114500);
    EXPECT_EQ(cache.get_atlases().size(), 2u);
    cache.update(115000);  // 15000 ms idle
    EXPECT_EQ(cache.get_atlases().size(), 1u);
    EXPECT_FALSE(cache.find_and_copy_texture_data(20, key_of("B"), idle[0]));
    EXPECT_EQ(sui::g_font_tex_count, base_count + 1);

    cache.update(200000);  // still held: never freed
    EXPECT_TRUE(cache.contains(held[0].atlas));
    held[0].atlas->del_ref();
    cache.update(200400);  // within 500 ms of the last check: skipped
    cache.update(200500);  // idle from here
    cache.update(215000);
    EXPECT_TRUE(cache.contains(held[0].atlas));
    cache.update(215500);
    EXPECT_EQ(cache.get_atlases().size(), 0u);

    // Keep time 0: freed at the next check, here the UI's frame step.
    cache.keep_time = 0;
    layout({"C"});
    sui::update_ui_frame(216000, 16);
    EXPECT_EQ(cache.get_atlases().size(), 0u);
}

TEST_F(glyph_cache, a_lost_atlas_is_rebuilt_on_its_first_lookup_with_the_same_pixels) {
    auto items = layout({"A", "B", "C", "D"});  // "D" opens the second row
    sui::font_texture* atlas = items[0].atlas;
    std::vector<std::uint8_t> before = draw_atlas(atlas);
    auto at = [&](const std::vector<std::uint8_t>& px, int x, int y) {
        return px[(std::size_t(y) * W + x) * 4 + 3];
    };
    // Two pixels per atlas pixel: "A" at the top left, "D" below it on the second row.
    EXPECT_NE(at(before, 4, 4), 0);
    EXPECT_NE(at(before, 4, 30), 0);
    EXPECT_NE(at(before, 4, 4), at(before, 4, 30));
    EXPECT_EQ(at(before, 21, 4), 0);  // the 1-pixel gap after "A"

    ASSERT_TRUE(ctx.recreate());
    rebuild_gl_state();
    EXPECT_FALSE(atlas->has_gl_texture());
    // The view scale changes before the rebuild: the atlas keeps its side, its coordinates hold.
    view.set_design_resolution_size(40, 40, engine::resolution_policy_exact_fit);
    int renders = fake.renders;
    font_item_data b;
    ASSERT_TRUE(cache.create_font("any", 20, key_of("B"), nullptr, b));
    EXPECT_TRUE(atlas->has_gl_texture());
    EXPECT_EQ(fake.renders, renders + 4);
    EXPECT_EQ(atlas->get_width(), 40);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b.texcoords[i], items[1].texcoords[i]);
    EXPECT_EQ(sui::g_font_tex_count, base_count + 1);
    view.set_design_resolution_size(W, H, engine::resolution_policy_exact_fit);
    EXPECT_EQ(draw_atlas(atlas), before);

    // The GL reload drops and re-renders the atlases as one of its texture families.
    auto& reload = sui::reload_texture_manager::get_instance();
    reload.clear_all_textures();
    EXPECT_FALSE(atlas->has_gl_texture());
    EXPECT_EQ(sui::g_font_tex_count, base_count);
    reload.reload_all_textures();
    EXPECT_TRUE(atlas->has_gl_texture());
    EXPECT_EQ(sui::g_font_tex_count, base_count + 1);
    EXPECT_EQ(draw_atlas(atlas), before);

    // Over frames, after another context loss.
    ASSERT_TRUE(ctx.recreate());
    rebuild_gl_state();
    reload.smooth_reload_all_textures(22, nullptr, nullptr);
    EXPECT_FALSE(atlas->has_gl_texture());
    for (int frame = 0; frame < 5 && reload.get_total() != 0; ++frame) reload.update(0);
    EXPECT_EQ(reload.get_total(), 0);
    EXPECT_TRUE(atlas->has_gl_texture());
    EXPECT_EQ(draw_atlas(atlas), before);
}

TEST_F(glyph_cache, measuring_walks_the_cache_and_lets_go_of_the_atlases) {
    using sui::font_util;
    EXPECT_EQ(font_util::measure_width("ab", "Arial", 20, 2), 24);  // spacing after each character
    EXPECT_EQ(font_util::measure_width("", "Arial", 20, 2), 0);
    ASSERT_EQ(cache.get_atlases().size(), 1u);
    EXPECT_EQ(cache.get_atlases().begin()->first->get_ref(), 1);
    EXPECT_TRUE(cache.start_create_texture());  // the measurement ended its layout

    clib::string out;
    struct row {
        const char* text;
        int max;
        const char* want;
    } rows[] = {
        {"ab\ncd", 1000, "ab\n"},  // a line feed ends the head
        {"ab\ncd", 5, ""},         // the first glyph is already too wide
        {"abcd", 25, "ab"},        // 20 fits, 30 does not
        {"abcd", 40, "abcd"},     {"\n", 0, "\n"}, {"", 100, ""},
    };
    for (const row& r : rows) {
        font_util::measure_by(r.text, "Arial", 20, 0, r.max, out);
        EXPECT_EQ(std::string(out.c_str()), r.want) << r.text << " in " << r.max;
    }
}

}  // namespace

// test-labels: gl
// The engine drawing for real into a headless pbuffer: sprites placed by window positions under
// parents, scaled and rotated; alpha and gray; scissor clipping; A8 textures; primitives; textures
// decoded from png and jpg files behind a header; and the same pixels after a GL context loss and the
// rebuild of drawing state, shaders and textures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/matrix.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture_cache.h"
#include "platform/surface/picture_writer.h"
#include "tests/support/gl_context.h"
#include "tests/support/temp_folder.h"

namespace {

using rgba = std::array<std::uint8_t, 4>;
constexpr int W = 64;
constexpr int H = 64;

// What the renderer does when it is handed a new GL context.
void rebuild_gl_state() {
    engine::gl_state::invalidate();
    ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
    engine::draw_primitives::init();
}

engine::texture2d* solid_texture(rgba c, int w, int h) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(c.begin(), c.end(), pixels.begin() + i);
    auto* t = new engine::texture2d();
    EXPECT_TRUE(t->init_with_data(pixels.data(), engine::pixel_format_rgba8888, w, h));
    return t;
}

// A node that draws with a function (primitives in its own space).
class shape_node : public engine::node {
public:
    std::function<void()> fn;
    void draw() override { fn(); }
};

// A node that clips its subtree as the UI's clipping widgets do: intersect with a scissor box already
// active, restore it afterwards.
class clip_node : public engine::node {
public:
    engine::rect box;
    void visit() override {
        using engine::gl_state;
        bool was_on = gl_state::is_scissor_enabled();
        engine::rect previous = gl_state::get_scissor_box();
        engine::rect use = box;
        if (was_on && !gl_state::intersect(previous, box, use)) return;
        gl_state::enable_scissor(true);
        gl_state::set_scissor_box(use);
        node::visit();
        if (was_on) {
            gl_state::set_scissor_box(previous);
        } else {
            gl_state::enable_scissor(false);
        }
    }
};

// A node that multiplies the model-view by a matrix of its own for its subtree.
class matrix_node : public engine::node {
public:
    engine::mat4 m;
    void visit() override {
        engine::matrix_stack::push();
        engine::matrix_stack::multiply(m);
        node::visit();
        engine::matrix_stack::pop();
    }
};

class engine_render : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    engine::gl_view view;
    engine::scene* root = nullptr;
    int swaps = 0;

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        rebuild_gl_state();
        view.set_frame_size(W, H);
        view.set_swap_hook([this] { ++swaps; });
        auto& d = engine::director::get_instance();
        d.set_open_gl_view(&view);
        d.set_projection(engine::director_projection_2d);
        d.start_animation();
        root = new engine::scene();
        d.run_with_scene(root);
    }

    void TearDown() override {
        auto& d = engine::director::get_instance();
        d.end();
        d.main_loop();
        d.set_open_gl_view(nullptr);
        if (root) root->del_ref();
        engine::texture_cache::get_instance().remove_all_textures();
    }

    void frame() { engine::director::get_instance().main_loop(); }

    // Adds a child and drops the creator's reference (the parent keeps one).
    template <class T>
    T* adopt(engine::node* parent, T* child, int z = 0) {
        parent->add_child(child, z);
        child->del_ref();
        return child;
    }

    engine::sprite* sprite_of(engine::node* parent, engine::texture2d* t) {
        auto* s = new engine::sprite();
        EXPECT_TRUE(s->init_with_texture(t));
        return adopt(parent, s);
    }

    // A sprite covering the whole view.
    engine::sprite* full_screen_sprite(engine::node* parent, engine::texture2d* t) {
        engine::sprite* s = sprite_of(parent, t);
        s->set_anchor_point({0, 0});
        s->set_scale_x(float(W) / float(t->get_pixels_wide()));
        s->set_scale_y(float(H) / float(t->get_pixels_high()));
        return s;
    }

    static bool near(rgba got, rgba want, int tolerance) {
        for (int i = 0; i < 4; ++i) {
            if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
        }
        return true;
    }

    void expect_pixel(int x, int y, rgba want, int tolerance = 1) {
        rgba got = ctx.pixel(x, y);
        EXPECT_TRUE(near(got, want, tolerance))
            << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
            << int(got[2]) << "," << int(got[3]) << " not " << int(want[0]) << "," << int(want[1]) << ","
            << int(want[2]) << "," << int(want[3]);
    }

    // The window-pixel box [x0, x1) x [y0, y1) (y from the top) is filled with c, its surroundings are
    // the clear colour.
    void expect_box(int x0, int y0, int x1, int y1, rgba c) {
        const rgba clear{0, 0, 0, 0};
        expect_pixel(x0, y0, c);
        expect_pixel(x1 - 1, y0, c);
        expect_pixel(x0, y1 - 1, c);
        expect_pixel(x1 - 1, y1 - 1, c);
        expect_pixel(x0 - 1, y0, clear);
        expect_pixel(x1, y1 - 1, clear);
        expect_pixel(x0, y0 - 1, clear);
        expect_pixel(x1 - 1, y1, clear);
    }
};

TEST_F(engine_render, sprite_lands_where_the_window_position_says) {
    struct placement {
        const char* name;
        float parent_scale;
        float rotation;
        int x0, y0, x1, y1;  // expected window box
    };
    // Parent: top-left anchored 40 x 40 box at window (10, 20); sprite: an 8 x 4 texture anchored at
    // its top-left, at window (4, 6) inside the parent. Rotation turns clockwise about that corner.
    const placement cases[] = {
        {"plain", 1, 0, 14, 26, 22, 30},
        {"parent scaled", 2, 0, 18, 32, 34, 40},
        {"sprite rotated", 1, 90, 10, 26, 14, 34},
        {"scaled and rotated", 2, 90, 10, 32, 18, 48},
    };
    const rgba red{255, 0, 0, 255};
    engine::texture2d* tex = solid_texture(red, 8, 4);
    for (const placement& c : cases) {
        SCOPED_TRACE(c.name);
        root->remove_all_children();
        auto* parent = adopt(root, new engine::node());
        parent->set_anchor_point({0, 1});
        parent->set_content_size({40, 40});
        parent->set_win_position({10, 20});
        parent->set_scale(c.parent_scale);
        engine::sprite* s = sprite_of(parent, tex);
        s->set_anchor_point({0, 1});
        s->set_win_position({4, 6});
        s->set_rotation(c.rotation);
        int before = swaps;
        frame();
        EXPECT_EQ(swaps, before + 1);
        EXPECT_EQ(engine::director::get_instance().get_draw_calls_last_frame(), 1u);
        expect_box(c.x0, c.y0, c.x1, c.y1, red);
    }
    tex->del_ref();
}

TEST_F(engine_render, sprites_and_primitives_in_turn_each_draw_their_own_vertices) {
    // Each draw must read its own vertices whatever the draw before it pointed the attributes at, in
    // the first frame and in the next.
    const rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255};
    engine::texture2d* red_tex = solid_texture(red, 8, 8);
    engine::texture2d* green_tex = solid_texture(green, 8, 8);
    auto place = [&](engine::texture2d* t, float x, float y) {
        engine::sprite* s = sprite_of(root, t);
        s->set_anchor_point({0, 0});
        s->set_position(x, y);
    };
    auto square = [&](engine::color4f c, float x, float y) {
        auto* shape = adopt(root, new shape_node());
        shape->fn = [c, x, y] {
            const engine::point corners[] = {{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
            engine::draw_primitives::draw_solid_poly(nullptr, c, corners, 4);
        };
    };
    place(red_tex, 4, 4);
    square({0, 0, 1, 1}, 20, 20);
    place(green_tex, 40, 40);
    square({1, 1, 0, 1}, 40, 4);
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f == 0 ? "first frame" : "second frame");
        frame();
        // Drawing space is y up; window rows count from the top.
        expect_box(4, 52, 12, 60, red);
        expect_box(20, 36, 28, 44, blue);
        expect_box(40, 16, 48, 24, green);
        expect_box(40, 52, 48, 60, yellow);
        EXPECT_EQ(engine::director::get_instance().get_draw_calls_last_frame(), 4u);
    }
    red_tex->del_ref();
    green_tex->del_ref();
}

TEST_F(engine_render, a_model_view_beyond_2d_reaches_gl_whole) {
    // A 16 x 16 sprite at (40, 40) under a model-view with a depth or a w of its own: GL, not a flat
    // transform of the corners, decides where it lands.
    const rgba red{255, 0, 0, 255}, clear{0, 0, 0, 0};
    engine::texture2d* tex = solid_texture(red, 16, 16);
    auto* holder = adopt(root, new matrix_node());
    engine::sprite* s = sprite_of(holder, tex);
    s->set_anchor_point({0, 0});
    s->set_position(40, 40);

    // Depth 2000 lies beyond the far plane (1024): nothing is drawn.
    holder->m.m[14] = 2000;
    frame();
    expect_pixel(48, 16, clear);
    expect_pixel(24, 40, clear);

    // w = 2 halves every coordinate: the sprite covers (20, 20) to (28, 28).
    holder->m.m[14] = 0;
    holder->m.m[15] = 2;
    frame();
    expect_box(20, 36, 28, 44, red);
    expect_pixel(48, 16, clear);
    tex->del_ref();
}

TEST_F(engine_render, alpha_and_gray_reach_the_pixels) {
    struct shade {
        const char* name;
        std::uint8_t sprite_alpha;
        std::uint8_t layer_alpha;
        bool gray;
        rgba want;
    };
    // Colour (200, 100, 50) over transparent black; gray is 0.299 r + 0.587 g + 0.114 b = 124.2.
    const shade cases[] = {
        {"opaque", 255, 255, false, {200, 100, 50, 255}},
        {"sprite alpha", 128, 255, false, {100, 50, 25, 64}},
        {"layer alpha passed on", 255, 128, false, {100, 50, 25, 64}},
        {"gray", 255, 255, true, {124, 124, 124, 255}},
        {"gray at half alpha", 128, 255, true, {62, 62, 62, 64}},
    };
    engine::texture2d* white = solid_texture({255, 255, 255, 255}, 4, 4);
    for (const shade& c : cases) {
        SCOPED_TRACE(c.name);
        root->remove_all_children();
        auto* group = adopt(root, new engine::layer());
        group->set_alpha(c.layer_alpha);
        engine::sprite* s = full_screen_sprite(group, white);
        s->set_color({200, 100, 50});
        s->set_alpha(c.sprite_alpha);
        s->set_gray(c.gray);
        frame();
        expect_pixel(32, 32, c.want, 2);
    }
    white->del_ref();
}

TEST_F(engine_render, nested_scissor_clips_to_the_intersection_and_restores) {
    auto* outer = adopt(root, new clip_node());
    outer->box = {{0, 0}, {32, 64}};
    auto* inner = adopt(outer, new clip_node());
    inner->box = {{16, 16}, {32, 32}};
    engine::texture2d* red = solid_texture({255, 0, 0, 255}, 4, 4);
    full_screen_sprite(inner, red);
    frame();
    expect_box(16, 16, 32, 48, {255, 0, 0, 255});
    EXPECT_FALSE(engine::gl_state::is_scissor_enabled());

    // A box outside the outer clip draws nothing at all.
    inner->box = {{40, 0}, {8, 8}};
    frame();
    expect_pixel(44, 60, {0, 0, 0, 0});
    expect_pixel(20, 30, {0, 0, 0, 0});
    red->del_ref();

    // The view's scissor helpers speak design points: 32 x 32 points on a 64 x 64 frame.
    view.set_design_resolution_size(32, 32, engine::resolution_policy_show_all);
    view.set_scissor_in_points(8, 4, 8, 12);
    engine::rect px = engine::gl_state::get_scissor_box();
    EXPECT_EQ(px, (engine::rect{{16, 8}, {16, 24}}));
    EXPECT_EQ(view.get_scissor_rect(), (engine::rect{{8, 4}, {8, 12}}));
}

TEST_F(engine_render, a8_texture_draws_with_the_sprite_colour) {
    // 4 x 4 alpha texels: the left two columns opaque, the right two empty.
    std::uint8_t alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = (i % 4) < 2 ? 255 : 0;
    auto* atlas = new engine::texture2d();
    ASSERT_TRUE(atlas->init_with_data(alpha, engine::pixel_format_a8, 4, 4));
    EXPECT_EQ(atlas->get_pixel_format(), engine::pixel_format_a8);
    engine::sprite* s = full_screen_sprite(root, atlas);
    auto& shaders = engine::shader_cache::get_instance();
    s->set_shader_program(shaders.get_program(engine::shader_position_texture_a8_color));
    s->set_gray_shader_program(shaders.get_program(engine::shader_position_texture_a8_color_gray));
    s->set_color({0, 255, 0});
    frame();
    expect_pixel(8, 8, {0, 255, 0, 255});
    expect_pixel(56, 8, {0, 0, 0, 0});

    // A glyph added to the atlas: the right half filled in place.
    const std::uint8_t full[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_TRUE(atlas->update_sub_image(full, 2, 0, 2, 4));
    EXPECT_FALSE(atlas->update_sub_image(full, 3, 0, 2, 4));
    frame();
    expect_pixel(56, 8, {0, 255, 0, 255});

    s->set_gray(true);
    frame();
    expect_pixel(56, 8, {150, 150, 150, 255}, 2);

    // Dropping the GL texture keeps the object: nothing is drawn until its owner fills it again.
    atlas->drop_gl_texture();
    EXPECT_FALSE(atlas->has_gl_texture());
    EXPECT_FALSE(atlas->update_sub_image(full, 0, 0, 2, 4));
    frame();
    expect_pixel(8, 8, {0, 0, 0, 0});
    ASSERT_TRUE(atlas->init_with_data(alpha, engine::pixel_format_a8, 4, 4));
    frame();
    expect_pixel(8, 8, {150, 150, 150, 255}, 2);
    atlas->del_ref();
}

TEST_F(engine_render, primitives_draw_with_the_given_program_and_colour) {
    auto& shaders = engine::shader_cache::get_instance();
    engine::gl_program* plain = shaders.get_program(engine::shader_position_ucolor);
    engine::gl_program* gray = shaders.get_program(engine::shader_position_ucolor_gray);
    auto* shapes = adopt(root, new shape_node());
    shapes->fn = [&] {
        using engine::draw_primitives;
        engine::gl_state::blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const engine::point square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        draw_primitives::draw_solid_poly(plain, {0, 0, 1, 1}, square, 4);
        const engine::point gray_square[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
        draw_primitives::draw_solid_poly(gray, {1, 0, 0, 1}, gray_square, 4);
        engine::gl_state::set_line_width(3);
        draw_primitives::draw_line(nullptr, {1, 1, 1, 1}, {4, 50}, {60, 50});
        engine::gl_state::set_line_width(1);
        const engine::point outline[] = {{40.5f, 30.5f}, {60.5f, 30.5f}, {60.5f, 44.5f}, {40.5f, 44.5f}};
        draw_primitives::draw_poly(plain, {1, 1, 0, 1}, outline, 4, true);
        const engine::point strip[] = {{2.5f, 40.5f}, {2.5f, 46.5f}, {8.5f, 46.5f}};
        draw_primitives::draw_line_strip(plain, {0, 1, 1, 1}, strip, 3);
        draw_primitives::draw_circle(plain, {0, 1, 0, 1}, {48, 16}, 8, 36, true);
    };
    frame();
    // Drawing space is y up; window pixels count from the top: row = 63 - y.
    expect_pixel(20, 63 - 20, {0, 0, 255, 255});
    expect_pixel(34, 63 - 20, {0, 0, 0, 0});
    expect_pixel(5, 63 - 5, {76, 76, 76, 255}, 2);
    expect_pixel(30, 63 - 50, {255, 255, 255, 255});
    expect_pixel(30, 63 - 54, {0, 0, 0, 0});
    expect_pixel(40, 63 - 37, {255, 255, 0, 255});
    expect_pixel(50, 63 - 37, {0, 0, 0, 0});
    expect_pixel(2, 63 - 43, {0, 255, 255, 255});
    expect_pixel(5, 63 - 46, {0, 255, 255, 255});
    expect_pixel(48, 63 - 16, {0, 255, 0, 255});
    expect_pixel(58, 63 - 16, {0, 0, 0, 0});
    EXPECT_EQ(engine::director::get_instance().get_draw_calls_last_frame(), 6u);
}

// A fresh folder for the picture files of one test.
struct temp_dir : test_support::temp_folder {
    temp_dir() : temp_folder("engine_test") {}
};

// Writes a 44-byte block of junk followed by the picture bytes.
void write_with_header(const std::string& path, const std::vector<std::uint8_t>& picture) {
    const std::string header(44, char(0xA5));
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
}

// png: 8 x 8 of (10, 200, 30); jpg: 16 x 16 of (200, 40, 90); both behind a 44-byte header.
void write_pictures(const temp_dir& dir) {
    std::vector<std::uint8_t> rgba(8 * 8 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 10, rgba[i + 1] = 200, rgba[i + 2] = 30, rgba[i + 3] = 255;
    }
    write_with_header(dir.file("skip.png"), picture_writer::encode_png(rgba.data(), 8, 8, 4));
    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 40, rgb[i + 2] = 90;
    write_with_header(dir.file("skip.jpg"), picture_writer::encode_jpg(rgb.data(), 16, 16, 95));
}

TEST_F(engine_render, textures_decode_from_png_and_jpg_files_behind_a_skip) {
    temp_dir dir;
    write_pictures(dir);
    auto& cache = engine::texture_cache::get_instance();
    struct picture {
        const char* file;
        rgba want;
    };
    const picture cases[] = {{"skip.png", {10, 200, 30, 255}}, {"skip.jpg", {200, 40, 90, 255}}};
    for (const picture& c : cases) {
        SCOPED_TRACE(c.file);
        root->remove_all_children();
        std::string path = dir.file(c.file);
        EXPECT_EQ(cache.add_image(path.c_str(), 0), nullptr) << "the header is not a picture";
        engine::texture2d* t = cache.add_image(path.c_str(), 44);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(cache.add_image(path.c_str(), 44), t);
        ASSERT_NE(t->get_reload_record(), nullptr);
        EXPECT_EQ(t->get_reload_record()->offset, 44);
        full_screen_sprite(root, t);
        frame();
        expect_pixel(32, 32, c.want, 4);
    }
    EXPECT_EQ(cache.add_image(dir.file("missing.png").c_str(), 0), nullptr);
}

TEST_F(engine_render, context_loss_and_rebuild_render_the_same_pixels) {
    temp_dir dir;
    write_pictures(dir);
    auto& cache = engine::texture_cache::get_instance();
    engine::texture2d* png = cache.add_image(dir.file("skip.png").c_str(), 44);
    engine::texture2d* jpg = cache.add_image(dir.file("skip.jpg").c_str(), 44);
    ASSERT_TRUE(png && jpg);

    auto* group = adopt(root, new engine::layer());
    group->set_alpha(200);
    engine::sprite* a = sprite_of(group, png);
    a->set_anchor_point({0, 1});
    a->set_win_position({4, 4});
    a->set_scale(3);
    engine::sprite* b = sprite_of(group, jpg);
    b->set_win_position({44, 20});
    b->set_rotation(30);
    b->set_gray(true);
    engine::sprite* c = sprite_of(root, png);
    c->set_win_position({20, 48});
    c->set_flip_x(true);
    c->set_color({255, 128, 0});
    auto* shapes = adopt(root, new shape_node(), -1);
    shapes->fn = [] {
        const engine::point tri[] = {{0, 0}, {64, 0}, {0, 24}};
        engine::draw_primitives::draw_solid_poly(nullptr, {0.2f, 0.2f, 0.6f, 1}, tri, 3);
    };
    frame();
    // The png sprite in the layer at 200/255 (the vertex colour must reach it after the primitives).
    expect_pixel(10, 10, {8, 157, 24, 157}, 3);
    expect_pixel(2, 60, {51, 51, 153, 255});
    std::vector<std::uint8_t> before = ctx.read_pixels();
    if (const char* shot = std::getenv("ENGINE_SCREENSHOT")) ctx.write_png(shot);

    ASSERT_TRUE(ctx.recreate());
    rebuild_gl_state();
    EXPECT_FALSE(png->has_gl_texture()) << "a name of the lost context must not be used";
    EXPECT_TRUE(cache.reload_all_textures());
    EXPECT_TRUE(png->has_gl_texture());
    engine::director::get_instance().set_gl_default_values();
    frame();
    EXPECT_TRUE(before == ctx.read_pixels());
}

}  // namespace

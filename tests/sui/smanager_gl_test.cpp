// test-labels: gl
// The UI manager drawn by the engine's own frame: its node in the running scene, the normal layer in
// order, the top layer above it, and the draw-only element alone, read back as pixels.
#include <gtest/gtest.h>

#include <array>

#include "platform/engine/draw_primitives.h"
#include "sui/smanager.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using rgba = std::array<std::uint8_t, 4>;
constexpr int W = 64;
constexpr int H = 64;

// A widget that fills its screen rectangle with one colour (GL's y grows upwards).
struct panel : sui::sbase {
    engine::color4f colour;
    panel(int x, int y, int w, int h, engine::color4f c) : sui::sbase(sui::sui_type_rectangle), colour(c) {
        set_position(x, y);
        set_width_height(w, h);
    }
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override {
        sui::sbase::visit(x, y, alpha, sx, sy, gray);
        const sui::_srect& r = get_draw_rect();
        engine::point quad[] = {{r.x, H - r.y},
                                {r.x + r.width, H - r.y},
                                {r.x + r.width, H - r.y - r.height},
                                {r.x, H - r.y - r.height}};
        engine::color4f c = colour;
        c.a *= get_render_alpha();
        engine::draw_primitives::draw_solid_poly(nullptr, c, quad, 4);
    }
};

class ui_drawing : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    sui::smanager& m = sui::smanager::get_instance();

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        scene.root()->add_child(&m);
    }
    void TearDown() override {
        m.clear();
        scene.root()->remove_child(&m);
        scene.stop();
    }
    void expect_pixel(int x, int y, rgba want) { test_support::expect_pixel(ctx, x, y, want, 1); }
};

TEST_F(ui_drawing, the_frame_draws_the_normal_layer_in_order_then_the_top_layer) {
    auto* red = new panel(0, 0, 40, 40, {1, 0, 0, 1});
    auto* green = new panel(20, 20, 40, 40, {0, 1, 0, 1});
    auto* blue = new panel(10, 10, 20, 20, {0, 0, 1, 1});
    blue->show_top();  // asked first, still drawn last
    red->show();
    green->show();
    scene.frame();

    expect_pixel(5, 5, {255, 0, 0, 255});
    expect_pixel(35, 35, {0, 255, 0, 255});  // the later widget of the normal layer is above
    expect_pixel(25, 25, {0, 0, 255, 255});  // the top layer is above both
    expect_pixel(15, 15, {0, 0, 255, 255});
    expect_pixel(50, 5, {0, 0, 0, 0});

    // draw_only: the one element drawn.
    m.set_draw_only(green);
    scene.frame();
    expect_pixel(5, 5, {0, 0, 0, 0});
    expect_pixel(25, 25, {0, 255, 0, 255});
    m.set_draw_only(nullptr);
    for (panel* p : {red, green, blue}) p->del_ref();
}

}  // namespace

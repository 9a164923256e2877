// test-labels: gl
// Shapes drawn through the engine's frame and read back as pixels: a disc and the triangle of three
// segments, a rectangle's fill under render alpha, a translucent line's premultiplied colour, a circle
// outline drawn after a wide line, and a component at scale 2 drawing its child.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "sui/scircle.h"
#include "sui/scomponent.h"
#include "sui/sline.h"
#include "sui/smanager.h"
#include "sui/srectangle.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using rgba = std::array<std::uint8_t, 4>;
constexpr int W = 64;
constexpr int H = 64;

class shape_drawing : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    sui::smanager& m = sui::smanager::get_instance();

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        scene.root()->add_child(&m);
        // The manager's node origin at the screen's top-left: widget nodes hang below it (y down).
        m.set_position(0, 0);
    }
    void TearDown() override {
        m.clear();
        scene.root()->remove_child(&m);
        scene.stop();
    }
    // Shows a new widget in the manager's normal layer (which holds it).
    template <class T>
    T* shown(int x, int y) {
        T* w = new T();
        w->set_position(x, y);
        w->show();
        w->del_ref();
        return w;
    }
    void expect_pixel(int x, int y, rgba want, int tolerance = 1) {
        test_support::expect_pixel(ctx, x, y, want, tolerance);
    }
};

constexpr rgba black{0, 0, 0, 0};
constexpr rgba green{0, 255, 0, 255};

TEST_F(shape_drawing, a_disc_and_the_triangle_of_three_segments) {
    auto* c = shown<sui::scircle>(30, 30);
    c->set_fill_color(0xFF00FF00);
    scene.frame();
    expect_pixel(30, 30, black);  // radius 0 draws nothing

    c->set_radius(10);
    scene.frame();
    for (auto [x, y] : {std::pair{30, 30}, {37, 30}, {30, 23}, {23, 30}, {30, 37}}) expect_pixel(x, y, green);
    for (auto [x, y] : {std::pair{42, 30}, {30, 18}, {38, 38}}) expect_pixel(x, y, black);

    // Three segments: corners at 0, 120 and 240 degrees (y up), so the top of the disc is gone.
    c->set_segment(3);
    scene.frame();
    expect_pixel(37, 30, green);
    expect_pixel(30, 23, black);
    expect_pixel(21, 30, black);
    expect_pixel(27, 26, green);
}

TEST_F(shape_drawing, a_rectangle_fills_its_box_with_the_render_alpha) {
    auto* r = shown<sui::srectangle>(10, 10);
    r->set_width_height(20, 20);
    r->set_fill_color(0x000000FF);  // alpha byte 0: nothing
    scene.frame();
    expect_pixel(20, 20, black);

    r->set_fill_color(0xFF0000FF);
    r->set_alpha(128);
    scene.frame();
    // Source alpha 0.5 over black: blue 128, alpha 0.5 x 0.5.
    expect_pixel(11, 11, {0, 0, 128, 64}, 2);
    expect_pixel(28, 28, {0, 0, 128, 64}, 2);
    expect_pixel(8, 20, black);
    expect_pixel(20, 32, black);

    r->set_width(0);
    scene.frame();
    expect_pixel(20, 20, black);
}

TEST_F(shape_drawing, a_half_transparent_line_is_premultiplied) {
    auto* l = shown<sui::sline>(0, 0);
    l->set_color(0x80FF0000);
    l->set_line_width(3);
    l->set_points(clib::list<float>{4, 50, 60, 50});
    scene.frame();
    expect_pixel(30, 50, {128, 0, 0, 128}, 2);
    expect_pixel(30, 40, black);
}

TEST_F(shape_drawing, a_circle_outline_after_a_wide_line_is_thin) {
    auto* l = shown<sui::sline>(0, 0);
    l->set_color(0xFF00FF00);
    l->set_line_width(9);
    l->set_points(clib::list<float>{0, 5, 64, 5});
    auto* c = shown<sui::scircle>(32, 36);
    c->set_radius(12);
    c->set_border_color(0xFFFF0000);
    c->set_border_width(1);
    scene.frame();
    expect_pixel(32, 3, green);  // the wide line
    // On the rim: the one-pixel line lands on one of the two columns at the radius.
    EXPECT_GT(std::max(ctx.pixel(43, 36)[0], ctx.pixel(44, 36)[0]), 200);
    expect_pixel(32 + 15, 36, black);  // a wide outline would reach here
    expect_pixel(32, 36, black);       // no fill

    c->set_border_width(0);
    scene.frame();
    expect_pixel(43, 36, black);
    expect_pixel(44, 36, black);
}

TEST_F(shape_drawing, a_component_at_scale_2_draws_its_child_scaled) {
    auto* comp = shown<sui::scomponent>(10, 10);
    comp->set_scale(2, 2);
    auto* rect = new sui::srectangle();
    rect->set_position(5, 5);
    rect->set_width_height(10, 10);
    rect->set_fill_color(0xFF00FF00);
    comp->add(0, rect);
    rect->del_ref();
    scene.frame();
    for (auto [x, y] : {std::pair{21, 21}, {38, 38}, {30, 30}}) expect_pixel(x, y, green);
    for (auto [x, y] : {std::pair{18, 18}, {42, 42}, {16, 30}}) expect_pixel(x, y, black);
    // The child's box as the manager sees it (for touches).
    const sui::_srect& box = rect->get_draw_rect();
    EXPECT_FLOAT_EQ(box.x, 20);
    EXPECT_FLOAT_EQ(box.width, 20);
}

}  // namespace

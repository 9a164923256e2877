// test-labels: gl
// The circle, rectangle and line from Lua: start values, colour and number rules (unsigned colours
// refuse negative numbers, getters answer unsigned), set_points' table reading, and pixels read back for
// a half-alpha line, a triangle of three segments and a refused segment count.
#include <gtest/gtest.h>

#include <array>
#include <lua.hpp>
#include <string>

#include "bindings/sline.h"
#include "bindings/sui.h"
#include "sui/sline.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using rgba = std::array<std::uint8_t, 4>;
// The context and the scene get the same size, so script coordinates and pixels agree: a line at y
// 50 is read back in row 50.
constexpr int W = 64;
constexpr int H = 64;
// Alpha is 0 as well, so this stands for a pixel that nothing was drawn on, not for one painted
// black.
constexpr rgba black{0, 0, 0, 0};
constexpr rgba green{0, 255, 0, 255};

// Joins a GL context, a scene and the script engine, so that a widget made in Lua can be drawn and
// its pixels read back. It inherits script_host directly instead of service_script because it
// needs its own order of shutdown around the scene.
class shape_binding_test : public ::testing::Test, protected test_support::script_host {
protected:
    // Declared before the scene, so the context is built first and destroyed last.
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    sui::smanager& m = sui::smanager::get_instance();

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        // The manager is a shared object that the fixture does not own. It hangs below the scene's
        // root for the length of a test, so that scene.frame() draws the widgets the script has
        // shown.
        scene.root()->add_child(&m);
        m.set_position(0, 0);
        open({&swrap::luaopen_sui});
    }
    // Undoes SetUp from the inside out. The script objects are collected first, while the engine
    // and the context still exist, and the manager is taken off the root before the scene stops,
    // because it lives on after this test.
    void TearDown() override {
        run("c, r, l, o = nil");
        collect();
        close();
        m.clear();
        scene.root()->remove_child(&m);
        scene.stop();
    }
    // Returns the widget behind a Lua global, or null when to_object reports that the value is not
    // a T. The pointer is borrowed: it stays good as long as the global keeps the object alive.
    template <class T>
    T* global(const char* name) {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, name);
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<T>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<T*>(p) : nullptr;
    }
    // Compares all four channels, alpha included; the tolerance leaves room for rounding in
    // blending.
    void expect_pixel(int x, int y, rgba want, int tolerance = 2) {
        rgba got = ctx.pixel(x, y);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], tolerance) << "pixel (" << x << ", " << y << ") channel " << i;
    }
};

TEST_F(shape_binding_test, start_values_and_the_number_rules) {
    // Colours such as 0xFF00FF00 have the top bit set and would read back negative through a
    // signed 32-bit getter. The radius is cut to a whole number, 2.9 to 2, while the border width
    // keeps its 2.5. A segment count of -1 is ignored silently, unlike the negative values in the
    // table below.
    ASSERT_EQ(run(R"(
        c = scircle.create_scircle()
        r = srectangle.create_srectangle()
        l = sline.create_sline()
        eq(c:get_radius(), 0, 'radius') eq(c:get_segment(), 36, 'segments')
        eq(c:get_border_width(), 1, 'circle border') eq(c:get_fill_color(), 0, 'circle fill')
        eq(c:get_border_color(), 0, 'circle border colour')
        eq(r:get_border_width(), 1, 'rect border') eq(r:get_fill_color(), 0, 'rect fill')
        eq(r:get_border_color(), 0, 'rect border colour')
        eq(l:get_line_color(), 0, 'line colour') eq(l:get_line_width(), 1, 'line width')
        c:set_fill_color(0xFF00FF00) eq(c:get_fill_color(), 0xFF00FF00, 'unsigned getter')
        c:set_radius(2.9) eq(c:get_radius(), 2, 'radius truncated')
        c:set_border_width(2.5) eq(c:get_border_width(), 2.5, 'width')
        c:set_segment(-1) eq(c:get_segment(), 36, 'a count below 1 changes nothing')
        r:set_border_color(0x80FFFFFF) eq(r:get_border_color(), 0x80FFFFFF, 'rect unsigned')
        l:set_color(0xFFFF0000) eq(l:get_line_color(), 0xFFFF0000, 'line unsigned')
    )"),
              "");
    // Each call is the argument list for err: the function first, then what to pass it, so
    // "c.set_radius, c, -3" runs as err(c.set_radius, c, -3). The rows use the globals c, r and l
    // made above. The last two expect "no error", since set_points accepts a nil line or a value
    // that is no table and does nothing.
    struct row {
        const char* call;
        const char* message;
    } rows[] = {
        {"c.set_fill_color, c, -1", "number must not be negative"},
        {"c.set_border_color, c, -1", "number must not be negative"},
        {"c.set_radius, c, -3", "number must not be negative"},
        {"r.set_fill_color, r, -1", "number must not be negative"},
        {"r.set_border_color, r, -2", "number must not be negative"},
        {"l.set_color, l, -1", "number must not be negative"},
        {"scircle.create_scircle, 1", "Error in create_scircle expected 0..0 args, got 1"},
        {"srectangle.create_srectangle, 1", "Error in create_srectangle expected 0..0 args, got 1"},
        {"c.get_radius", "Error in sui::scircle::get_radius expected 1..1 args, got 0"},
        {"r.get_fill_color, l",
         "Error in srectangle_get_fill_color (arg 1), expected 'sui::srectangle *' got "
         "'sui::sline *'"},
        {"l.set_line_width, l, 'x'",
         "Error in sui::sline::set_line_width (arg 2), expected 'float' got 'string'"},
        {"sline.set_points, l", "Error in sui::sline.set_points expected 2..2 args, got 1"},
        {"sline.set_points, 3, {}",
         "Error in sui::sline.set_points (arg 1), expected 'sui::sline *' got 'number'"},
        {"sline.set_points, c, {}",
         "Error in sui::sline.set_points (arg 1), expected 'sui::sline *' got "
         "'sui::scircle *'"},
        {"sline.set_points, nil, {1, 2, 3, 4}", "no error"},
        {"sline.set_points, l, 'not a table'", "no error"},
    };
    for (const row& x : rows) {
        // The message goes into long brackets because several of the texts contain quotes of their
        // own.
        EXPECT_EQ(run(std::string("eq(err(") + x.call + "), [[" + x.message + "]], 'message')"), "")
            << x.call;
    }
    // A refused negative colour must leave the colour set earlier untouched.
    EXPECT_EQ(run("eq(c:get_fill_color(), 0xFF00FF00, 'kept') eq(l:get_line_color(), 0xFFFF0000, 'kept')"),
              "");
}

TEST_F(shape_binding_test, set_points_reads_the_array_in_index_order) {
    ASSERT_EQ(run("l = sline.create_sline()"), "");
    auto* l = global<sui::sline>("l");
    ASSERT_NE(l, nullptr);
    // Two numbers make a point and at least two points are needed, so four numbers give 2, six
    // give 3, and two or three give 0. The rows share one line, so the 0 after the first row also
    // shows that a table that is too short drops the old points.
    struct row {
        const char* table;
        std::size_t points;
    } rows[] = {
        {"{0, 0, 100, 50}", 2},
        {"{1, 2, 3}", 0},
        {"{1, 2}", 0},
        {"{0, 0, 10, 10, 20, 0}", 3},
        {"{0, 0, 'x', 5}", 2},                // a value that is no number counts 0
        {"{0, 0, 4, 4, n = 7, [9] = 1}", 2},  // only t[1..#t]
        {"{}", 0},
    };
    for (const row& r : rows) {
        ASSERT_EQ(run(std::string("sline.set_points(l, ") + r.table + ")"), "") << r.table;
        EXPECT_EQ(l->get_points().size(), r.points) << r.table;
    }
    // The promised index order, whatever the table's traversal: corners x right, y down (node y up).
    ASSERT_EQ(run("local t = {} for i = 8, 1, -1 do t[i] = i * 10 end sline.set_points(l, t)"), "");
    // The table was filled from index 8 down to 1, so storage order need not match index order.
    // Read by index it holds 10 to 80, giving (10, 20) first and (70, 80) last, with y negated for
    // the node.
    ASSERT_EQ(l->get_points().size(), 4u);
    EXPECT_FLOAT_EQ(l->get_points()[0].x, 10);
    EXPECT_FLOAT_EQ(l->get_points()[0].y, -20);
    EXPECT_FLOAT_EQ(l->get_points()[3].x, 70);
    EXPECT_FLOAT_EQ(l->get_points()[3].y, -80);
    // A non-table leaves the points as they were.
    ASSERT_EQ(run("sline.set_points(l, 5)"), "");
    EXPECT_EQ(l->get_points().size(), 4u);
}

TEST_F(shape_binding_test, a_half_alpha_line_and_a_triangle_of_three_segments) {
    // The line is 3 wide around y 50, and the disc has its centre at (30, 20) with radius 10, so
    // it ends at y 30 and the two never overlap.
    ASSERT_EQ(run(R"(
        l = sline.create_sline() l:set_position(0, 0) l:show()
        l:set_color(0x80FF0000) l:set_line_width(3) sline.set_points(l, {4, 50, 60, 50})
        c = scircle.create_scircle() c:set_position(30, 20) c:show()
        c:set_fill_color(0xFF00FF00) c:set_radius(10)
    )"),
              "");
    scene.frame();
    expect_pixel(30, 50, {128, 0, 0, 128});  // rgb multiplied by the alpha
    // This point lies between the disc and the line, so it must stay empty.
    expect_pixel(30, 40, black);
    expect_pixel(30, 13, green);  // the disc's top
    ASSERT_EQ(run("c:set_segment(3)"), "");
    scene.frame();
    // Corners at 0, 120 and 240 degrees (y up): the top of the disc is gone, the right corner stays.
    expect_pixel(37, 20, green);
    // With three segments the corners are (40, 20) and, about 8.7 above and below the centre, x
    // 25. The upper edge passes x 30 at about y 14.2, so y 13 is now outside, and so is x 21, left
    // of the edge at 25.
    expect_pixel(30, 13, black);
    expect_pixel(21, 20, black);
    // Drawing again after the refused zero shows that the triangle itself survives, not just the
    // number the getter answers.
    ASSERT_EQ(run("c:set_segment(0) eq(c:get_segment(), 3, 'zero refused')"), "");
    scene.frame();
    expect_pixel(37, 20, green);
    expect_pixel(30, 13, black);
}

}  // namespace

// The shapes' stored state: the line's point rules at a content scale, the circle's segment count and
// rim points, the colours with the render alpha, and the widget kinds the factory makes.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/director.h"
#include "sui/sbase_factory.h"
#include "sui/scircle.h"
#include "sui/sline.h"
#include "sui/srectangle.h"

namespace {

// Incoming points are divided by the content scale factor and their y is negated, so (10, 10) at
// factor 2 is stored as (5, -5). The factor belongs to the shared director, so the old value is
// put back before the cases below.
TEST(shapes, line_points_follow_the_content_scale) {
    auto& d = engine::director::get_instance();
    float old = d.get_content_scale_factor();
    d.set_content_scale_factor(2);
    sui::sline l;
    l.set_points(clib::list<float>{0, 0, 10, 10});
    ASSERT_EQ(l.get_points().size(), 2u);
    EXPECT_EQ(l.get_points()[1].x, 5);
    EXPECT_EQ(l.get_points()[1].y, -5);
    EXPECT_EQ(l.get_points()[0].y, 0);
    l.set_points(clib::list<sui::_spoint>{{2, 4}, {6, 8}, {10, 0}});
    ASSERT_EQ(l.get_points().size(), 3u);
    EXPECT_EQ(l.get_points()[1].x, 3);
    EXPECT_EQ(l.get_points()[1].y, -4);
    d.set_content_scale_factor(old);

    // A flat list needs an even count and at least two points. A good line is set before each bad
    // list, so an empty result proves the old points were cleared and not kept.
    for (const clib::list<float>& bad : {clib::list<float>{0, 0, 1, 1, 2}, clib::list<float>{1, 2}}) {
        l.set_points(clib::list<float>{0, 0, 1, 1});
        l.set_points(bad);
        EXPECT_TRUE(l.get_points().empty());
    }
    // The overload taking points has the same minimum of two.
    l.set_points(clib::list<sui::_spoint>{{1, 1}});
    EXPECT_TRUE(l.get_points().empty());
}

TEST(shapes, line_colour_is_premultiplied_with_the_render_alpha) {
    sui::sline l;
    l.set_color(0x80FF4000);
    l.set_render_alpha(0.5f);
    const engine::color4f& c = l.get_draw_color();
    // The colour's alpha byte 0x80 times the render alpha: 128 / 255 x 0.5, about 0.25. Full red
    // therefore equals this alpha, and green 0x40 becomes 64 / 255 of it.
    float a = 128.0f / 255 * 0.5f;
    EXPECT_FLOAT_EQ(c.a, a);
    EXPECT_FLOAT_EQ(c.r, a);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255 * a);
    EXPECT_FLOAT_EQ(c.b, 0);
}

TEST(shapes, circle_segments) {
    sui::scircle c;
    EXPECT_EQ(c.get_segment(), 36);
    // One point more than the segments, since the last repeats the first to close the rim.
    EXPECT_EQ(c.get_points().size(), 37u);
    c.set_radius(10);
    EXPECT_FLOAT_EQ(c.get_points()[0].x, 10);
    EXPECT_NEAR(c.get_points()[9].y, 10, 1e-4);  // a quarter turn
    // A refused count leaves both the segment number and the points as they were.
    for (int bad : {0, -1, sui::scircle::max_segments + 1}) {
        c.set_segment(bad);
        EXPECT_EQ(c.get_segment(), 36);
        EXPECT_EQ(c.get_points().size(), 37u);
    }
    c.set_segment(3);
    ASSERT_EQ(c.get_points().size(), 4u);
    // Point 1 of 3 lies at 120 degrees: 10 x cos 120 = -5. The radius set earlier survives the new
    // segment count.
    EXPECT_NEAR(c.get_points()[1].x, -5, 1e-4);
    EXPECT_NEAR(c.get_points()[3].x, 10, 1e-4);  // the first point again
}

TEST(shapes, the_factory_makes_the_widget_kinds) {
    const sui::sui_type kinds[] = {sui::sui_type_image,   sui::sui_type_line,   sui::sui_type_component,
                                   sui::sui_type_button,  sui::sui_type_circle, sui::sui_type_rectangle,
                                   sui::sui_type_checkbox};
    for (sui::sui_type k : kinds) {
        SCOPED_TRACE(int(k));
        sui::sbase* w = sui::sbase_factory::create_sbase(k);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->get_type(), k);
        // The factory hands over one reference, which the caller must drop.
        w->del_ref();
    }
    EXPECT_EQ(sui::sbase_factory::create_sbase(sui::sui_type_custom), nullptr);
}

}  // namespace

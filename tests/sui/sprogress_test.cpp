// test-labels: gl
// The progress bar and the track bar on the headless GL surface: the artwork clipped to the value's
// share of the range (pixels), the mirrored fill, an empty range, the track's replacement, and the
// thumb dragged, refused to a touch that did not grab it, and put back by a cancel.
#include "sui/sprogress.h"

#include <gtest/gtest.h>

#include "platform/engine/matrix.h"
#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/spainter.h"
#include "sui/srectangle.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using sui::sprogress;
using sui::strackbar;
using test_widgets::box;

constexpr int W = 240;
constexpr int H = 40;

class bar_test : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    int deaths = 0;

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
    }
    void TearDown() override { scene.stop(); }

    template <class B>
    clib::ref_ptr<B> make(int w, int h) {
        auto* raw = new B();
        raw->engine::node::set_parent(scene.root());
        raw->set_position(0, 0);
        raw->set_width_height(w, h);
        raw->set_touch_event(true);
        auto* art = new sui::srectangle();
        art->set_width_height(w, h);
        art->set_fill_color(0xFF00FF00);
        raw->add(0, art);
        art->del_ref();
        return clib::ref_ptr<B>::adopt(raw);
    }

    void draw(sui::sbase& b) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::matrix_stack::push();
        b.visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }
    bool lit(int x) { return ctx.pixel(x, 5)[1] == 255; }

    static sui::touch_list touch(int id, float x, float pre_x) {
        sui::touch_list t;
        t.push_back(sui::stouch{id, x, 5, pre_x, 5, 0});
        return t;
    }
};

TEST_F(bar_test, the_artwork_is_clipped_to_the_share_of_the_range) {
    struct row {
        int min, max, value;
        bool mirror;
        int lit_x, dark_x;
    };
    for (row r : {row{0, 100, 25, false, 45, 55}, row{0, 100, 25, true, 155, 145},
                  row{10, 20, 15, false, 95, 105}, row{10, 20, 15, true, 105, 95}}) {
        auto b = make<sprogress>(200, 10);
        b->set_min_max(r.min, r.max);
        b->change_value(r.value);
        b->set_show_mirror(r.mirror);
        draw(*b);
        EXPECT_TRUE(lit(r.lit_x)) << r.min << ".." << r.max << " at " << r.value << " mirror " << r.mirror;
        EXPECT_FALSE(lit(r.dark_x)) << r.min << ".." << r.max << " at " << r.value << " mirror " << r.mirror;
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    }
}

TEST_F(bar_test, values_stay_in_range_and_an_empty_range_shows_nothing) {
    auto b = make<sprogress>(200, 10);
    b->set_min_max(100, 0);
    EXPECT_EQ(b->get_min(), 0);
    EXPECT_EQ(b->get_max(), 100);
    b->change_value(150);
    EXPECT_EQ(b->get_cur_value(), 100);
    b->add_value(-30);
    EXPECT_EQ(b->get_cur_value(), 70);

    auto* marker = (new box(&deaths))->place(0, 0, 4, 4);
    b->set_track(marker);
    marker->del_ref();
    b->set_min_max(5, 5);
    draw(*b);
    EXPECT_FALSE(lit(2));
    EXPECT_EQ(marker->draws, 0);

    // A negative width fills nothing and raises no GL error.
    b->set_min_max(0, 100);
    b->change_value(50);
    b->set_width_height(-200, 10);
    while (glGetError() != GL_NO_ERROR) {
    }
    draw(*b);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(lit(2));

    // A new track replaces the old one; null removes it.
    auto* other = (new box(&deaths))->place(0, 0, 4, 4);
    b->set_track(other);
    other->del_ref();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(other->get_parent(), b.get());
    b->set_track(nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(b->get_track(), nullptr);
}

TEST_F(bar_test, the_thumb_follows_the_grabbing_touch_and_a_cancel_puts_it_back) {
    auto b = make<strackbar>(200, 10);
    auto* thumb = (new box(&deaths))->place(0, 0, 20, 10);
    thumb->set_touch_event(true);
    b->set_track(thumb);
    thumb->del_ref();
    b->change_value(50);
    EXPECT_EQ(thumb->get_x(), 90);
    b->change_value(0);
    EXPECT_EQ(thumb->get_x(), 0);
    draw(*b);

    // A touch on the bar beside the thumb grabs nothing: its moves change nothing.
    auto beside = touch(3, 150, 150);
    EXPECT_TRUE(b->on_touch_begin(beside));
    EXPECT_FALSE(b->is_thumb_dragging());
    auto beside_move = touch(0, 100, 150);
    b->on_touch_move(beside_move);
    EXPECT_EQ(b->get_cur_value(), 0);
    EXPECT_EQ(thumb->get_x(), 0);
    EXPECT_FALSE(b->on_touch_end(beside_move));

    auto down = touch(7, 5, 5);
    ASSERT_TRUE(b->on_touch_begin(down));
    ASSERT_TRUE(b->is_thumb_dragging());
    auto other_finger = touch(3, 60, 5);
    b->on_touch_move(other_finger);
    EXPECT_EQ(thumb->get_x(), 0);
    auto right = touch(7, 95, 5);  // +90
    b->on_touch_move(right);
    EXPECT_EQ(thumb->get_x(), 90);
    EXPECT_EQ(b->get_cur_value(), 50);
    auto past = touch(7, 199, 95);  // overshoot: clamped to the end
    b->on_touch_move(past);
    EXPECT_EQ(b->get_cur_value(), 100);
    EXPECT_EQ(thumb->get_x(), 180);
    EXPECT_TRUE(b->on_touch_canel(past));
    EXPECT_EQ(b->get_cur_value(), 0);
    EXPECT_EQ(thumb->get_x(), 0);
    EXPECT_FALSE(b->is_thumb_dragging());

    // Grabbed again at 0 and let go at 90: the value stays.
    draw(*b);
    ASSERT_TRUE(b->on_touch_begin(down));
    b->on_touch_move(right);
    EXPECT_TRUE(b->on_touch_end(right));
    EXPECT_EQ(b->get_cur_value(), 50);
    draw(*b);
    EXPECT_TRUE(lit(150));  // the track bar draws its whole artwork
}

TEST_F(bar_test, the_track_runs_with_the_bar_and_leaves_when_removed) {
    auto b = make<strackbar>(200, 10);
    auto* thumb = (new box(&deaths))->place(0, 0, 20, 10);
    b->set_track(thumb);
    thumb->del_ref();
    const int stops = thumb->stops, starts = thumb->starts;
    b->stop_run();
    EXPECT_EQ(thumb->stops, stops + 1);
    b->start_run();
    EXPECT_EQ(thumb->starts, starts + 1);
    clib::ref_ptr<sui::sbase> keep(thumb);
    b->remove_child(thumb);
    EXPECT_EQ(b->get_track(), nullptr);
    EXPECT_EQ(thumb->get_parent(), nullptr);
    EXPECT_EQ(thumb->get_ref(), 1) << "only ours is left";
    b->remove_child(thumb);  // not its child any more: nothing
    b->change_value(50);     // no track to place
    EXPECT_EQ(thumb->get_x(), 0);
}

TEST_F(bar_test, bars_from_records) {
    sui::sdata_trackbar rec(sui::sui_type_trackbar, nullptr);
    rec.width = 200;
    rec.height = 10;
    rec.thumb_x = 3;
    rec.thumb_y = 4;
    rec.thumb = new sui::spainter(sui::sui_type_rectangle, nullptr);
    auto made = clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(&rec));
    auto* bar = dynamic_cast<strackbar*>(made.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->get_track_x(), 3);
    ASSERT_NE(bar->get_track(), nullptr);
    EXPECT_EQ(bar->get_track()->get_parent(), bar);
    EXPECT_EQ(bar->get_track()->get_y(), 4);

    sui::spainter_progress painter(sui::sui_type_progress, nullptr);
    painter.minimum = 40;
    painter.maximum = 10;
    auto p = clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(sui::sui_type_progress));
    auto* progress = dynamic_cast<sprogress*>(p.get());
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->init(&painter));
    EXPECT_EQ(progress->get_min(), 10);
    EXPECT_EQ(progress->get_max(), 40);

    // A track bar's painter sets the range and puts the thumb back to the range's start.
    auto* thumb = (new box(&deaths))->place(0, 0, 20, 10);
    bar->set_track(thumb);
    thumb->del_ref();
    bar->change_value(100);
    EXPECT_EQ(thumb->get_x(), 183);
    sui::spainter_trackbar track_painter(sui::sui_type_trackbar, nullptr);
    track_painter.minimum = 50;
    track_painter.maximum = 150;
    ASSERT_TRUE(bar->init(&track_painter));
    EXPECT_EQ(bar->get_cur_value(), 50);
    EXPECT_EQ(thumb->get_x(), 3);
    bar->change_value(100);
    EXPECT_EQ(thumb->get_x(), 93);  // half of the 180 pixels the thumb travels, after the offset of 3
}

}  // namespace

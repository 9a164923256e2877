// test-labels: gl
// The rich box over the fake glyph renderer (10 x 12 glyphs, line height 20 at size 20) on the
// headless GL surface: widgets and text runs flowing into lines, cutting at the box edge, the content
// height, dragging with its threshold, the elastic pull and the bounce back on a hand-driven clock, the
// fling, and the clip of the flow to the box (pixels).
#include "sui/srichbox.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/matrix.h"
#include "sui/font_resources_manager.h"
#include "sui/sbase_factory.h"
#include "sui/slabel.h"
#include "sui/spainter.h"
#include "sui/srichbox_line.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"

namespace {

using sui::srichbox;
using test_widgets::box;

constexpr int W = 120;
constexpr int H = 120;

class richbox_test : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer fake{10, 12};
    test_support::manual_tick tick{5000};

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        sui::font_resources_manager::get_instance().clear();
    }
    void TearDown() override {
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
    }

    clib::ref_ptr<srichbox> make(int w, int h) {
        auto* raw = new srichbox();
        raw->engine::node::set_parent(scene.root());
        raw->set_position(0, 0);
        raw->set_width_height(w, h);
        raw->set_touch_event(true);
        clib::ref_ptr<srichbox> held(raw);
        raw->del_ref();
        return held;
    }

    // Inserts a w x h box; the rich box holds it.
    static box* put(srichbox& r, int w, int h, bool new_line = false, int* deaths = nullptr) {
        auto* b = (new box(deaths))->place(0, 0, w, h);
        EXPECT_TRUE(r.insert(b, new_line));
        b->del_ref();
        return b;
    }

    void draw(srichbox& r) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::matrix_stack::push();
        r.visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }

    static sui::touch_list at(float x, float y) {
        sui::touch_list t;
        t.push_back(sui::stouch{7, x, y, x, y, 0});
        return t;
    }

    // The texts of the labels of line i.
    static std::string line_text(const srichbox& r, std::size_t i) {
        std::string out;
        const sui::srichbox_line* l = r.get_line(i);
        for (std::size_t p = 0; p < l->piece_count(); ++p)
            if (auto* label = dynamic_cast<sui::slabel*>(l->get_piece(p))) out += label->get_text();
        return out;
    }
};

TEST_F(richbox_test, widgets_break_lines_at_the_box_width) {
    auto r = make(100, 200);
    EXPECT_FALSE(r->insert(nullptr, false));
    put(*r, 60, 20);
    put(*r, 50, 30);  // 60 + 50 > 100: a new line
    EXPECT_EQ(r->get_line_count(), 2u);
    put(*r, 150, 10, true);  // a new line, and another since it does not fit an empty one
    ASSERT_EQ(r->get_line_count(), 4u);
    EXPECT_EQ(r->get_line(2)->piece_count(), 0u);
    EXPECT_EQ(r->get_all_height(), 20 + 30 + 0 + 10);

    // Item spacing counts: 45 + 5 + 50 fits 100, a further 1 + 5 does not.
    auto s = make(100, 200);
    s->item_spacing = 5;
    put(*s, 45, 10);
    put(*s, 45, 10);
    EXPECT_EQ(s->get_line_count(), 1u);
    put(*s, 1, 10);
    EXPECT_EQ(s->get_line_count(), 2u);
}

TEST_F(richbox_test, text_runs_are_cut_into_lines_and_the_height_is_their_sum) {
    struct row {
        const char* why;
        int width;
        int spacing;
        bool gbk;
        std::string text;
        std::size_t lines;
    } rows[] = {
        {"35 glyphs of 10 in 100", 100, 0, false, std::string(35, 'a'), 4},
        {"item spacing 5: 9 per line", 100, 5, false, std::string(30, 'a'), 4},
        {"the GBK form leaves the same room", 100, 5, true, std::string(30, 'a'), 4},
        {"narrower than one glyph: one per line", 5, 0, false, "abc", 3},
        {"a line feed ends the line", 100, 0, false, "ab\ncd", 2},
    };
    for (const row& r : rows) {
        auto rb = make(r.width, 200);
        rb->item_spacing = r.spacing;
        int added = r.gbk ? rb->insert_gbk(r.text.c_str(), "Arial", 20, 4294967295.0, 0, false)
                          : rb->insert_utf8(r.text.c_str(), "Arial", 20, -1.0, 0, false);
        EXPECT_EQ(rb->get_line_count(), r.lines) << r.why;
        EXPECT_EQ(added, int(r.lines) * 20) << r.why;
        EXPECT_EQ(rb->get_all_height(), int(r.lines) * 20) << r.why;
        // No piece passes the box's right edge unless a single glyph is wider than the box.
        for (std::size_t i = 0; i < rb->get_line_count() && r.width > 10; ++i)
            EXPECT_LE(rb->get_line(i)->get_width(), r.width) << r.why << ", line " << i;
    }
    auto lf = make(100, 200);
    lf->insert_utf8("ab\ncd", "Arial", 20, 0, 0, false);
    EXPECT_EQ(line_text(*lf, 0), "ab\n");
    EXPECT_EQ(line_text(*lf, 1), "cd");
    auto* first = dynamic_cast<sui::slabel*>(lf->get_line(0)->get_piece(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_glyph_items().size(), 2u);  // the line feed is not shown
    EXPECT_EQ(first->get_font_color(), 0u);
    EXPECT_EQ(lf->insert_utf8("", "Arial", 20, 0, 0, false), 0);
    EXPECT_EQ(lf->insert_gbk("ab\x81", "Arial", 20, 0, 0, false), 0);
}

TEST_F(richbox_test, remove_all_releases_the_pieces_and_empties_the_height) {
    int deaths = 0;
    auto r = make(100, 200);
    put(*r, 60, 20, false, &deaths);
    put(*r, 60, 20, false, &deaths);
    EXPECT_EQ(r->get_all_height(), 40);
    EXPECT_TRUE(r->remove_all());
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(r->get_line_count(), 0u);
    EXPECT_EQ(r->get_all_height(), 0);
}

TEST_F(richbox_test, a_drag_starts_after_10_pixels_and_follows_the_finger) {
    auto r = make(100, 200);
    for (int i = 0; i < 3; ++i) put(*r, 100, 100);  // 300 of content
    draw(*r);
    auto begin = at(50, 100);
    ASSERT_TRUE(r->on_touch_begin(begin));
    auto eight = at(50, 108);
    r->on_touch_move(eight);
    EXPECT_FALSE(r->is_dragging());
    EXPECT_EQ(r->get_real_distance(), 0);
    auto twelve = at(50, 112);
    r->on_touch_move(twelve);
    EXPECT_TRUE(r->is_dragging());
    EXPECT_EQ(r->get_real_distance(), 12);
    EXPECT_EQ(r->get_line(0)->get_y(), r->get_show_y());
}

TEST_F(richbox_test, a_pull_past_the_end_is_eased_and_bounces_back_in_300_ms) {
    auto r = make(100, 200);
    for (int i = 0; i < 3; ++i) put(*r, 100, 100);
    draw(*r);
    ASSERT_EQ(r->get_all_height(), 300);
    auto begin = at(50, 180);
    ASSERT_TRUE(r->on_touch_begin(begin));
    auto up = at(50, 30);  // -150: an end gap of 50
    r->on_touch_move(up);
    EXPECT_EQ(r->get_real_distance(), -150);
    EXPECT_EQ(r->get_show_y(), -138);  // -100 - trunc(50.0 - 12)
    r->on_touch_end(up);
    EXPECT_EQ(r->get_real_distance(), -150);  // the release takes no second step
    EXPECT_TRUE(r->is_move());
    tick.advance(150);
    draw(*r);
    EXPECT_GT(r->get_real_distance(), -150);
    EXPECT_LT(r->get_real_distance(), -100);
    tick.advance(150);
    draw(*r);
    EXPECT_EQ(r->get_real_distance(), -100);
    EXPECT_FALSE(r->is_move());
    EXPECT_EQ(r->get_show_y(), -100);
}

TEST_F(richbox_test, a_cancel_releases_like_an_end_and_cancels_the_touched_piece) {
    // A piece that takes touches and counts the cancels it hears.
    struct piece : box {
        int cancels = 0;
        bool on_touch_begin(sui::touch_list& t) override { return check_touch(t); }
        bool on_touch_canel(sui::touch_list&) override {
            ++cancels;
            return true;
        }
    };
    auto r = make(100, 200);
    auto* p = new piece();
    p->place(0, 0, 100, 100)->set_touch_event(true);
    ASSERT_TRUE(r->insert(p, false));
    p->del_ref();
    for (int i = 0; i < 2; ++i) put(*r, 100, 100);
    draw(*r);
    auto begin = at(50, 50);
    ASSERT_TRUE(r->on_touch_begin(begin));
    ASSERT_EQ(r->get_touch_child(), p);
    EXPECT_TRUE(r->on_touch_canel(begin));
    EXPECT_EQ(p->cancels, 1);
    EXPECT_EQ(r->get_touch_child(), nullptr);

    // A pull past the end that is cancelled bounces back as after a release.
    auto low = at(50, 180);
    ASSERT_TRUE(r->on_touch_begin(low));
    auto up = at(50, 30);
    r->on_touch_move(up);
    ASSERT_EQ(r->get_real_distance(), -150);
    EXPECT_TRUE(r->on_touch_canel(up));
    EXPECT_FALSE(r->is_dragging());
    EXPECT_TRUE(r->is_move());
    tick.advance(300);
    draw(*r);
    EXPECT_EQ(r->get_real_distance(), -100);
}

TEST_F(richbox_test, a_release_after_a_timed_move_flings_from_the_last_move) {
    auto r = make(100, 200);
    for (int i = 0; i < 6; ++i) put(*r, 100, 100);  // 600 of content
    draw(*r);
    auto begin = at(50, 150);
    ASSERT_TRUE(r->on_touch_begin(begin));
    tick.advance(10);
    auto first = at(50, 120);
    r->on_touch_move(first);
    tick.advance(10);
    auto second = at(50, 90);  // the last move: -30 in 10 ms
    r->on_touch_move(second);
    EXPECT_EQ(r->get_real_distance(), -60);
    r->on_touch_end(second);
    EXPECT_TRUE(r->is_move());
    EXPECT_FLOAT_EQ(float(r->get_speed()), -1.0f);  // -30 / (3 x 10)
    EXPECT_EQ(r->get_real_distance(), -60);
    EXPECT_FALSE(r->is_dragging());
}

TEST_F(richbox_test, the_drag_counts_whole_pixels_and_keeps_the_last_travel_for_the_release) {
    struct row {
        const char* what;
        bool lose;  // a move of another finger before the release
    } rows[] = {{"the last move", false}, {"a move without the finger keeps the last travel", true}};
    for (const row& r : rows) {
        auto rb = make(100, 200);
        for (int i = 0; i < 6; ++i) put(*rb, 100, 100);  // 600 of content
        draw(*rb);
        auto begin = at(50, 150);
        ASSERT_TRUE(rb->on_touch_begin(begin));
        auto short_of = at(50, 139.5f);  // 10.5 px: 10 in whole pixels, not past the threshold
        rb->on_touch_move(short_of);
        EXPECT_FALSE(rb->is_dragging()) << r.what;
        auto past = at(50, 138.9f);  // 11.1 px: 11
        rb->on_touch_move(past);
        EXPECT_TRUE(rb->is_dragging()) << r.what;
        EXPECT_EQ(rb->get_real_distance(), -11) << r.what;
        tick.advance(10);
        auto last = at(50, 108.2f);  // 30.7 px: 30
        rb->on_touch_move(last);
        EXPECT_EQ(rb->get_real_distance(), -41) << r.what;
        if (r.lose) {
            sui::touch_list other;
            other.push_back(sui::stouch{8, 10, 20, 10, 20, 0});
            rb->on_touch_move(other);
        }
        rb->on_touch_end(last);
        EXPECT_TRUE(rb->is_move()) << r.what;
        EXPECT_FLOAT_EQ(float(rb->get_speed()), -1.0f) << r.what;  // -30 / (3 x 10)
    }
}

TEST_F(richbox_test, the_flow_is_clipped_to_the_box) {
    fake.value = 255;
    auto r = make(100, 20);
    r->insert_utf8("ab\ncd", "Arial", 20, 4294967295.0, 0, false);  // two lines of 20
    draw(*r);
    // Line 1: glyph rows 8..19 (middle of a 20-point line); line 2 would be rows 28..39.
    EXPECT_GT(ctx.pixel(4, 14)[3], 200);
    EXPECT_EQ(ctx.pixel(4, 34)[3], 0);
}

// A piece that takes every drop offered to it.
class drop_target : public box {
public:
    bool on_drag_enter(sui::sbase*, sui::touch_list&, bool& accepted) override {
        accepted = true;
        return true;
    }
};

TEST_F(richbox_test, a_drop_goes_to_the_first_accepting_piece_of_the_lines) {
    auto r = make(100, 200);
    r->set_drag_event(true);
    put(*r, 100, 50);  // a plain piece that refuses
    auto* target = new drop_target();
    target->place(0, 0, 100, 50);
    ASSERT_TRUE(r->insert(target, false));
    target->del_ref();
    draw(*r);
    auto touches = at(50, 75);
    auto* item = (new box())->place(0, 0, 5, 5);
    bool accepted = false;
    EXPECT_TRUE(r->on_drag_enter(item, touches, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(r->get_hover_child(), target);
    EXPECT_TRUE(r->is_hover());
    item->del_ref();
}

TEST_F(richbox_test, factory_and_painter_spacing) {
    sui::sbase* made = sui::sbase_factory::create_sbase(sui::sui_type_richbox);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<srichbox*>(made), nullptr);
    made->del_ref();

    sui::spainter_richbox painter(sui::sui_type_richbox, nullptr);
    painter.line_spacing = 4;
    painter.item_spacing = 3;
    auto r = make(100, 200);
    ASSERT_TRUE(r->init(&painter));
    EXPECT_EQ(r->line_spacing, 4);
    EXPECT_EQ(r->item_spacing, 3);
    put(*r, 50, 10);
    put(*r, 50, 10);  // 53 + 3 + 50 > 100
    EXPECT_EQ(r->get_all_height(), 2 * (10 + 4));
}

}  // namespace

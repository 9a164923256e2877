// test-labels: gl
// The label over the fake glyph renderer (10 x 12 glyphs) on the headless GL surface: single- and
// multi-line layout, wrapping, alignment, auto size, outline quads, the atlas references it holds, and
// pixels read back for colour, position and the clip to its box.
#include "sui/slabel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/matrix.h"
#include "platform/engine/shader_cache.h"
#include "sui/font_resources_manager.h"
#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/spainter.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using sui::slabel;
using rgba = std::array<std::uint8_t, 4>;

constexpr int W = 80;
constexpr int H = 80;

class label_test : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer fake{10, 12};
    engine::node* root = nullptr;  // the running scene

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        root = scene.root();
        sui::font_resources_manager::get_instance().clear();
    }

    void TearDown() override {
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
    }

    // A label with one reference for the test, placed under the root at (x, y).
    clib::ref_ptr<slabel> make(const char* text, int x = 10, int y = 10) {
        slabel* raw = new slabel();
        raw->engine::node::set_parent(root);
        raw->set_position(x, y);
        raw->set_text(text);
        clib::ref_ptr<slabel> held(raw);
        raw->del_ref();
        return held;
    }

    // One frame: clear (all of it, whatever scissor is in force), then the label drawn as the UI
    // manager draws a top-level widget.
    void draw(slabel* l, float alpha = 1) {
        bool scissor = engine::gl_state::is_scissor_enabled();
        engine::gl_state::enable_scissor(false);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::gl_state::enable_scissor(scissor);
        engine::matrix_stack::push();
        l->visit(0, 0, alpha, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }

    rgba px(int x, int y) { return ctx.pixel(x, y); }
};

// x of the left edge of each glyph item (points, y-up label space).
std::vector<float> lefts(const slabel& l) {
    std::vector<float> out;
    for (const auto& g : l.get_glyph_items()) out.push_back(g.vertices[0]);
    return out;
}

TEST_F(label_test, single_line_stops_at_the_line_feed_multi_line_breaks_there) {
    auto single = make("ab\ncd");
    EXPECT_EQ(single->get_glyph_items().size(), 2u);
    EXPECT_EQ(single->get_text_width(), 20);
    EXPECT_EQ(single->get_width(), 20);   // auto size
    EXPECT_EQ(single->get_height(), 20);  // line height: the font size, or a taller glyph

    auto multi = make("");
    multi->set_is_multiline(true);
    multi->set_text("ab\ncd");
    ASSERT_EQ(multi->get_glyph_items().size(), 4u);
    EXPECT_EQ(multi->get_line_breaks(), (clib::vector<int>{2}));
    EXPECT_EQ(lefts(*multi), (std::vector<float>{0, 10, 0, 10}));
    EXPECT_EQ(multi->get_end_x(), 20);   // the width of "cd"
    EXPECT_EQ(multi->get_end_y(), -40);  // -2 x line height
    // Glyph bottoms: the first line at -20, the second at -40.
    EXPECT_EQ(multi->get_glyph_items()[0].vertices[3], -20);
    EXPECT_EQ(multi->get_glyph_items()[2].vertices[3], -40);
    // Auto size with line breaks: the widest line, two line heights.
    EXPECT_EQ(multi->get_width(), 20);
    EXPECT_EQ(multi->get_height(), 40);

    multi->set_text("ab\n");  // a trailing line feed counts its empty line
    EXPECT_EQ(multi->get_end_x(), 0);
    EXPECT_EQ(multi->get_end_y(), -40);
}

TEST_F(label_test, wrapping_never_leaves_a_line_empty) {
    struct row {
        int width;
        const char* text;
        clib::vector<int> breaks;
    } rows[] = {
        {25, "abcdef", {2, 4}},  // two glyphs per line
        {5, "abc", {1, 2}},      // each glyph wider than the box stays alone on its line
        {25, "ab\ncdef", {2, 4}},
        {100, "abcdef", {}},
    };
    for (const row& r : rows) {
        auto l = make("");
        l->set_is_multiline(true);
        l->set_width(r.width);
        l->set_text(r.text);
        EXPECT_EQ(l->get_line_breaks(), r.breaks) << r.text << " in " << r.width;
        EXPECT_EQ(l->get_width(), r.width);  // a set width stays
        for (int b : l->get_line_breaks()) EXPECT_GT(l->get_glyph_items()[b].vertices[0], -0.5f);
    }
    // Every wrapped line starts at x = 0.
    auto l = make("");
    l->set_is_multiline(true);
    l->set_width(25);
    l->set_text("abcdef");
    EXPECT_EQ(lefts(*l), (std::vector<float>{0, 10, 0, 10, 0, 10}));
}

TEST_F(label_test, positions_are_divided_by_the_content_scale_factor) {
    auto& d = engine::director::get_instance();
    d.set_content_scale_factor(2);
    auto l = make("ab");
    d.set_content_scale_factor(1);
    ASSERT_EQ(l->get_glyph_items().size(), 2u);
    EXPECT_EQ(lefts(*l), (std::vector<float>{0, 5}));
    EXPECT_EQ(l->get_glyph_items()[0].vertices[3], -10);  // bottom: end y -20, halved
    EXPECT_EQ(l->get_text_width(), 20);                   // the pen is not scaled
}

TEST_F(label_test, layout_flags_are_bits) {
    struct row {
        int layout;
        float end_x;
        float end_y;
    } rows[] = {
        {sui::sui_text_layout_left | sui::sui_text_layout_top, 0, -20},
        {sui::sui_text_layout_right | sui::sui_text_layout_bottom, 50, -40},
        {sui::sui_text_layout_center | sui::sui_text_layout_middle, 25, -30},
        {0x05 | sui::sui_text_layout_top, 0, -20},   // left wins over right
        {0x06 | sui::sui_text_layout_top, 50, -20},  // right and centre: right
    };
    for (const row& r : rows) {
        auto l = make("abcde");  // 50 points
        l->set_width_height(100, 40);
        l->set_layout(r.layout);
        EXPECT_EQ(l->get_end_x(), r.end_x) << std::hex << r.layout;
        EXPECT_EQ(l->get_end_y(), r.end_y) << std::hex << r.layout;
        EXPECT_EQ(l->get_glyph_items()[0].vertices[0], r.end_x) << std::hex << r.layout;
    }
}

TEST_F(label_test, empty_text_size_zero_and_what_lays_out_again) {
    auto l = make("");
    EXPECT_TRUE(l->get_glyph_items().empty());
    EXPECT_EQ(l->get_width(), 0);
    EXPECT_EQ(l->get_height(), 20);  // (int)(size x node scale)
    l->set_text("ab");
    l->set_font_size(0);
    EXPECT_TRUE(l->get_glyph_items().empty());
    l->set_font_size(20);
    EXPECT_EQ(l->get_glyph_items().size(), 2u);

    draw(l.get());  // clears dirty
    l->set_font_size(20);
    l->set_layout(l->get_layout());
    l->set_font_name(nullptr);
    l->set_font_name("");
    EXPECT_FALSE(l->dirty);
    l->set_text("ab");
    EXPECT_TRUE(l->dirty);
}

TEST_F(label_test, glyphs_without_an_atlas_are_left_out_and_atlases_are_held_while_shown) {
    fake.empty = {"x", "?"};
    auto l = make("axb");
    ASSERT_EQ(l->get_glyph_items().size(), 2u);
    EXPECT_EQ(lefts(*l), (std::vector<float>{0, 10}));
    sui::font_texture* atlas = l->get_glyph_items()[0].atlas;
    EXPECT_EQ(atlas->get_ref(), 3);  // the cache and one per glyph item
    draw(l.get());
    l->set_text("");
    EXPECT_EQ(atlas->get_ref(), 1);
}

TEST_F(label_test, an_outline_takes_four_more_quads_per_glyph) {
    auto l = make("ab");
    draw(l.get());
    EXPECT_EQ(l->get_batch_quads(), (clib::vector<int>{2}));
    l->border_color = 0x01000000;  // any alpha
    l->update_border_color();
    l->dirty = true;
    draw(l.get());
    EXPECT_EQ(l->get_batch_quads(), (clib::vector<int>{10}));
    l->border_color = 0x00FFFFFF;  // alpha 0: none
    l->update_border_color();
    l->dirty = true;
    draw(l.get());
    EXPECT_EQ(l->get_batch_quads(), (clib::vector<int>{2}));
}

TEST_F(label_test, pixels_show_colour_place_and_clip) {
    fake.value = 255;
    // At (10, 10), box 20 x 20 (auto size), glyph tops 8 below the box top: "A" in x 10..19, "B" in
    // 20..29, rows 18..29.
    auto l = make("AB");
    l->set_font_color(0xFF00FF00);
    draw(l.get());
    EXPECT_EQ(px(14, 24), (rgba{0, 255, 0, 255}));
    EXPECT_EQ(px(24, 24), (rgba{0, 255, 0, 255}));
    EXPECT_EQ(px(14, 12), (rgba{0, 0, 0, 0}));
    EXPECT_EQ(px(32, 24), (rgba{0, 0, 0, 0}));

    // A new colour shows on the next frame.
    l->set_font_color(0xFFFF0000);
    draw(l.get());
    EXPECT_EQ(px(14, 24), (rgba{255, 0, 0, 255}));

    // A box narrower than the text clips it; without the scissor the rest shows.
    l->set_width_height(10, 20);
    draw(l.get());
    EXPECT_EQ(px(14, 24), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(px(24, 24), (rgba{0, 0, 0, 0}));
    l->need_scissor = false;
    draw(l.get());
    EXPECT_EQ(px(24, 24), (rgba{255, 0, 0, 255}));

    // An outer clip is intersected and restored.
    l->need_scissor = true;
    l->set_width_height(20, 20);
    engine::gl_state::enable_scissor(true);
    engine::gl_state::set_scissor_box({{0, 0}, {22, 80}});
    draw(l.get());
    EXPECT_EQ(px(14, 24), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(px(24, 24), (rgba{0, 0, 0, 0}));
    EXPECT_TRUE(engine::gl_state::is_scissor_enabled());
    EXPECT_EQ(engine::gl_state::get_scissor_box(), (engine::rect{{0, 0}, {22, 80}}));
    engine::gl_state::enable_scissor(false);

    // Half the inherited alpha: the colours are rebuilt at half their alpha.
    draw(l.get(), 0.5f);
    rgba half = px(14, 24);
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_EQ(half[1], 0);
}

TEST_F(label_test, cjk_text_is_drawn_by_the_engine_renderer_from_a_fallback_font) {
    sui::set_glyph_renderer(nullptr);  // the engine's text to image, default font "Thonburi-Bold"
    auto l = make("\xE4\xB8\xAD\xE6\x96\x87", 4, 4);  // two CJK characters
    l->set_font_size(24);
    ASSERT_EQ(l->get_glyph_items().size(), 2u);
    draw(l.get());
    std::vector<std::uint8_t> pixels = ctx.read_pixels();
    // Ink (lit pixels) within each glyph's columns of the label's box.
    for (int g = 0; g < 2; ++g) {
        const sui::font_render_data& item = l->get_glyph_items()[g];
        EXPECT_GT(item.width, 10) << g;
        int x0 = 4 + int(item.vertices[0]), x1 = 4 + int(item.vertices[4]);
        int lit = 0;
        for (int y = 4; y < 4 + l->get_height(); ++y)
            for (int x = x0; x < x1; ++x) lit += pixels[(std::size_t(y) * W + x) * 4 + 3] > 128;
        EXPECT_GT(lit, 20) << "glyph " << g;
    }
    sui::set_glyph_renderer(&fake);
}

TEST_F(label_test, records_give_font_layout_outline_and_the_painter_text) {
    sui::sdata_label rec(sui::sui_type_label, nullptr);
    rec.width = 100;
    rec.height = 40;
    rec.font_name = "Other";
    rec.font_size = 24.9f;
    rec.font_color = 0xFF00FF00;
    rec.layout = sui::sui_text_layout_right | sui::sui_text_layout_bottom;
    rec.multi_line = 1;
    rec.border_color = 0x80000000;
    rec.border_offset = 1.5f;
    auto l = make("abc");
    ASSERT_TRUE(l->init(&rec));
    EXPECT_STREQ(l->get_font_name(), "Other");
    EXPECT_EQ(l->get_font_size(), 24);
    EXPECT_EQ(l->get_font_color(), 0xFF00FF00u);
    EXPECT_EQ(l->get_layout(), 0x44);
    EXPECT_TRUE(l->get_is_multiline());
    EXPECT_EQ(l->border_color, 0x80000000u);
    EXPECT_FLOAT_EQ(l->border_weight, 1.5f);
    EXPECT_FALSE(l->is_auto_size());
    EXPECT_EQ(l->get_width(), 100);
    EXPECT_EQ(l->get_end_x(), 70);  // right in 100: 30 points of text
    draw(l.get());
    EXPECT_EQ(l->get_batch_quads(), (clib::vector<int>{15}));  // outlined

    sui::sdata_label other_kind(sui::sui_type_image, nullptr);
    EXPECT_FALSE(l->init(&other_kind));

    sui::spainter_label painter(sui::sui_type_label, nullptr);
    painter.text = "hi";
    painter.width = 50;
    painter.height = 30;
    ASSERT_TRUE(l->init(&painter));
    EXPECT_STREQ(l->get_text(), "hi");
    EXPECT_EQ(l->get_width(), 50);
    EXPECT_EQ(l->get_height(), 30);
}

TEST_F(label_test, factory_and_gbk_forms) {
    sui::sbase* made = sui::sbase_factory::create_sbase(sui::sui_type_label);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_type(), sui::sui_type_label);
    EXPECT_NE(dynamic_cast<slabel*>(made), nullptr);
    made->del_ref();

    auto l = make("");
    l->set_text_gbk("\xC4\xE3\xBA\xC3");
    EXPECT_EQ(std::string(l->get_text_utf8()), "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(std::string(l->get_text_gbk()), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(l->get_text_len(), 2);
    EXPECT_EQ(l->get_character_len(), 4);
    l->set_text_gbk("ab\x81");  // not GBK: empty
    EXPECT_STREQ(l->get_text(), "");
    l->set_text("x\xF0\x9F\x98\x80");  // no GBK form
    EXPECT_STREQ(l->get_text_gbk(), "?????");
    l->set_text_gbk(nullptr);
    EXPECT_STREQ(l->get_text(), "");
}

}  // namespace

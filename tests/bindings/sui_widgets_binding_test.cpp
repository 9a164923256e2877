// test-labels: gl
// Text measuring and conversion, the label and the image from Lua over the fixed-size glyph renderer and
// written image files, with pixels read back for a colour change and an invisible outline.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <lua.hpp>
#include <string>

#include "bindings/simage.h"
#include "bindings/slabel.h"
#include "bindings/sui.h"
#include "platform/engine/matrix.h"
#include "sui/font_resources_manager.h"
#include "sui/simage.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/texture_fixture.h"
#include "tests/support/fake_glyph_renderer.h"

namespace {

using rgba = std::array<std::uint8_t, 4>;
constexpr int W = 64;
constexpr int H = 64;

class widgets_binding_test : public test_support::file_root, protected test_support::script_host {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer glyphs{10, 12};
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    bool lazy = textures.get_lazy();

    void SetUp() override {
        file_root::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        sui::font_resources_manager::get_instance().clear();
        open({&swrap::luaopen_sui});
    }
    void TearDown() override {
        run("l, i = nil");
        collect();
        close();
        textures.set_lazy(lazy);
        sui::smanager::get_instance().clear();
        sui::sui_release_manager::get_instance().clear();
        sui::font_resources_manager::get_instance().clear();
        scene.stop();
        file_root::TearDown();
    }
    // A native object behind a script global.
    template <class T>
    T* global(const char* name) {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, name);
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<T>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<T*>(p) : nullptr;
    }
    void draw(sui::sbase* w) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::matrix_stack::push();
        w->visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }
};

TEST_F(widgets_binding_test, font_util_counts_cuts_and_converts) {
    EXPECT_EQ(run(R"(
        local f = sfont_util
        local cases = {
            {'a\228\184\173', 2, 3}, {'a\228', 2, 3}, {'\255', 1, 2}, {'a\255b', 3, 3}, {'ab\200\128', 3, 4},
            {'', 0, 0},
        }
        for _, c in ipairs(cases) do
            eq(f.get_font_item_len(c[1]), c[2], 'items of ' .. c[1])
            eq(f.get_character_len(c[1]), c[3], 'cells of ' .. c[1])
        end
        eq(f.get_font_item_len(nil), 0, 'nil items') eq(f.get_character_len(nil), 0, 'nil cells')
        eq(f.sub_text('abc', 0), '', 'none') eq(f.sub_text('abc', -3), '', 'negative')
        eq(f.sub_text('abc', 9), 'abc', 'all') eq(f.sub_text('\228\184\173x', 1), '\228\184\173', 'one wide')
        eq(f.sub_text(nil, 2), '', 'nil text')
        eq(f.measure_by('ab\ncd', nil, 20, 0, 1000), 'ab\n', 'cut after the line feed')
        eq(f.measure_by('abcd', 'Arial', 20, 0, 0), '', 'nothing fits')
        eq(f.measure_width(nil, nil, 20, 0), 0, 'nil width')
        local one, two = f.measure_width('a', nil, 20, 0), f.measure_width('aa', nil, 20, 3)
        assert(one > 0, 'a glyph has width') eq(two, 2 * one + 6, 'spacing after each')
        eq(f.measure_by('aaaa', nil, 20, 0, 2 * one), 'aa', 'cut at the width')
        eq(f.utf8_to_gbk(12), '12', 'number') eq(f.gbk_to_utf8('\214\208'), '\228\184\173', 'gbk')
        eq(f.utf8_to_gbk('\228\184\173'), '\214\208', 'utf-8') eq(f.gbk_to_utf8('\255\255'), '', 'invalid')
        eq(err(f.gbk_to_utf8), 'Error in sfont_util::gbk_to_utf8 expected 1 args, got 0 ')
        eq(err(f.utf8_to_gbk, {}), 'Error in sfont_util:utf8_to_gbk (arg 1) expected string, got table')
    )"),
              "");
}

TEST_F(widgets_binding_test, label_values_from_lua) {
    EXPECT_EQ(run(R"(
        l = slabel.create_slabel()
        eq(swrap_type(l), 'sui::slabel *', 'class') eq(l:get_ref_count(), 1, 'the script holds it')
        eq(l:get_font_name(), 'Arial', 'font') eq(l:get_font_size(), 20, 'size')
        eq(l:get_font_color(), 4294967295, 'colour') eq(l:get_border_color(), 0, 'border')
        eq(l:get_border_weight(), 0.800000011920929, 'weight') eq(l:get_layout(), 33, 'layout')
        eq(l:get_is_multiline(), false, 'lines')
        eq(l:get_filter_by_scene(), true, 'culled by scene') eq(l:get_filter_by_screen(), false, 'not by screen')
        l:set_font_color(-1) eq(l:get_font_color(), 4294967295, 'signed colour')
        l:set_border_color(0xFF000000) eq(l:get_border_color(), 4278190080, 'opaque black')
        l:set_font_color(0/0) eq(l:get_font_color(), 0, 'NaN')
        l:set_text_utf8(nil) eq(l:get_text_utf8(), '', 'nil utf-8')
        l:set_text_gbk(nil) eq(l:get_text_utf8(), '', 'nil gbk')
        l:set_text_utf8('ab\200\128') eq(l:get_text_len(), 3, 'len') eq(l:get_character_len(), 4, 'cells')
        l:set_text_utf8('\240\159\152\128') eq(l:get_text_gbk(), '?????', 'no gbk form')
        l:set_text_utf8('') eq(l:get_text_gbk(), '', 'empty')
        l:set_text_gbk('\214\208') eq(l:get_text_utf8(), '\228\184\173', 'from gbk')
        l:set_font_name('') eq(l:get_font_name(), 'Arial', 'empty name kept')
        eq(err(l.set_is_multiline, l, 1), "Error in sui::slabel::set_is_multiline (arg 2), expected 'bool' got 'number'")
        eq(err(slabel.create_slabel, 1), 'Error in create_slabel expected 0..0 args, got 1')
        eq(err(l.set_layout, sbase.spoint(), 34), "Error in slabel_set_layout (arg 1), expected 'sui::slabel *' got 'sui::spoint *'")
    )"),
              "");
}

TEST_F(widgets_binding_test, a_colour_change_shows_next_frame_and_a_clear_outline_draws_nothing) {
    glyphs.value = 255;
    ASSERT_EQ(run("l = slabel.create_slabel() l:set_position(10, 10) l:set_text_utf8('A') "
                  "l:set_font_color(0xFF00FF00) l:set_border_weight(3) l:set_border_color(0x00FF0000)"),
              "");
    sui::slabel* l = global<sui::slabel>("l");
    ASSERT_NE(l, nullptr);
    l->engine::node::set_parent(scene.root());
    // The glyph covers x 10..19, rows 18..29 of the 20 x 20 box at 10, 10; the copy shifted up shows
    // in rows 15..17 inside the box.
    draw(l);
    EXPECT_EQ(ctx.pixel(14, 24), (rgba{0, 255, 0, 255}));
    EXPECT_EQ(ctx.pixel(14, 16), (rgba{0, 0, 0, 0})) << "alpha 0: no outline";
    ASSERT_EQ(run("l:set_font_color(0xFF0000FF) l:set_border_color(0xFFFF0000)"), "");
    draw(l);
    EXPECT_EQ(ctx.pixel(14, 24), (rgba{0, 0, 255, 255}));
    EXPECT_EQ(ctx.pixel(14, 16), (rgba{255, 0, 0, 255})) << "an opaque outline";

    // Layout flags are bits: in a fixed 40 x 20 box, 34 centres the glyph (x 25..34), 1 puts it left, and
    // 0 (no bit) centres it as well.
    struct row {
        int layout;
        int lit_x, dark_x;
    } rows[] = {{34, 29, 15}, {1, 15, 29}, {0, 29, 15}};
    ASSERT_EQ(run("l:set_border_color(0) l:set_width_height(40, 20)"), "");
    for (const row& r : rows) {
        ASSERT_EQ(run("l:set_layout(" + std::to_string(r.layout) + ")"), "");
        draw(l);
        EXPECT_EQ(ctx.pixel(r.lit_x, 22), (rgba{0, 0, 255, 255})) << r.layout;
        EXPECT_EQ(ctx.pixel(r.dark_x, 22), (rgba{0, 0, 0, 0})) << r.layout;
    }
}

// The label's scissor switch, and the glyph cache's default font and keep time as smanager sets them:
// the font the glyphs are really rendered in, what a font-file name draws, and when an atlas nothing
// uses any more is let go.
TEST_F(widgets_binding_test, scissor_switch_default_font_and_glyph_keep_time_from_lua) {
    sui::font_resources_manager& cache = sui::font_resources_manager::get_instance();
    const unsigned keep = cache.keep_time;
    const std::string font = cache.default_font_name.c_str();
    const rgba green{0, 255, 0, 255}, clear{0, 0, 0, 0};
    glyphs.value = 255;
    // "A" covers x 10..19 and "B" 20..29 in rows 18..29 of the 20 x 20 box the text gives.
    ASSERT_EQ(run("smanager.set_default_font_name('serif') smanager.set_default_font_name(nil) "
                  "smanager.set_font_lazy_destroy_time(2000) "
                  "l = slabel.create_slabel() l:set_position(10, 10) l:set_text_utf8('AB') "
                  "l:set_font_color(0xFF00FF00)"),
              "");
    sui::slabel* l = global<sui::slabel>("l");
    ASSERT_NE(l, nullptr);
    l->engine::node::set_parent(scene.root());
    draw(l);
    EXPECT_EQ(glyphs.last_font, "serif") << "the glyphs are rendered in the default font, nil kept it";
    EXPECT_EQ(ctx.pixel(14, 24), green);
    EXPECT_EQ(ctx.pixel(24, 24), green);
    ASSERT_EQ(run("l:set_width_height(10, 20)"), "");
    draw(l);
    EXPECT_EQ(ctx.pixel(14, 24), green);
    EXPECT_EQ(ctx.pixel(24, 24), clear) << "clipped to the box";
    ASSERT_EQ(run("l:set_is_need_scissor(false)"), "");
    draw(l);
    EXPECT_EQ(ctx.pixel(24, 24), green) << "no scissor: the rest of the text shows";
    ASSERT_EQ(run("l:set_is_need_scissor(true)"), "");
    draw(l);
    EXPECT_EQ(ctx.pixel(24, 24), clear);

    // A font file is never rendered: with its name as the default, new glyphs draw nothing.
    ASSERT_EQ(run("smanager.set_default_font_name('fonts/a.ttf') l:set_text_utf8('CD')"), "");
    draw(l);
    EXPECT_EQ(ctx.pixel(14, 24), clear);

    // The atlas of "A" and "B", once the label has let go of it, is kept 2000 ms, not the 15000 before.
    l->engine::node::set_parent(nullptr);
    ASSERT_EQ(run("l = nil"), "");
    collect();
    sui::sui_release_manager::get_instance().clear();
    ASSERT_EQ(cache.get_atlases().size(), 1u);
    EXPECT_EQ(cache.get_atlases().begin()->first->get_ref(), 1);
    const unsigned t0 = 3000000000u;
    cache.update(t0);
    cache.update(t0 + 1500);
    EXPECT_EQ(cache.get_atlases().size(), 1u);
    cache.update(t0 + 2000);
    EXPECT_EQ(cache.get_atlases().size(), 0u);
    cache.keep_time = keep;
    cache.default_font_name = font.c_str();
}

TEST_F(widgets_binding_test, image_sizes_rectangles_and_files) {
    put_asset("img/q.png", texture_test::png_bytes(0, 64, 32));
    textures.set_lazy(false);
    EXPECT_EQ(run(R"(
        i = simage.create_simage()
        eq(swrap_type(i), 'sui::simage *', 'class')
        eq(type(simage.srect), 'function', 'the value classes it returns') eq(type(simage.spoint), 'nil', 'only those')
        eq(i:get_res_width(), 0, 'no texture') eq(i:get_res_height(), 0, 'no texture')
        local s = i:get_stexture_size() eq(s.width, 0, 'w') eq(s.height, 0, 'h')
        eq(i:get_flip_x(), false, 'flip') i:set_flip_x(true) eq(i:get_flip_x(), true, 'flipped')
        i:set_stexture_srect(1, 2, 3, 4) eq(i:get_stexture_srect().width, 0, 'nothing before a texture')
        i:set_path('img/q.png')
        s = i:get_stexture_size() eq(s.width, 64, 'w') eq(s.height, 32, 'h')
        i:set_stexture_srect(16, 8, 32, 16)
        local r = i:get_stexture_srect()
        eq(r.x, 16, 'x') eq(r.y, 8, 'y') eq(r.width, 32, 'w') eq(r.height, 16, 'h')
        eq(i:get_res_width(), 32, 'drawn width')
        eq(swrap_type(r), 'sui::srect *', 'a copy of its own')
        i:set_path('img/none.png') eq(i:get_stexture_size().width, 64, 'a missing file keeps it')
        eq(err(i.set_stexture_srect, i, 1, 'x', 3, 4),
           "Error in sui::simage::set_stexture_srect (arg 3), expected 'float' got 'string'")
    )"),
              "");

    // A damaged downloaded copy is deleted and the image keeps what it shows.
    put_copy("img/stored.png", std::vector<char>(20, 'y'));
    clib::file_util::clear_cache("img/stored.png", false);
    EXPECT_EQ(run("i:set_path('img/stored.png') eq(i:get_stexture_size().width, 64, 'kept')"), "");
    EXPECT_FALSE(std::filesystem::exists(copy_path("img/stored.png")));
    EXPECT_EQ(run("i:set_path('') eq(i:get_res_width(), 0, 'cleared')"), "");

    // Lazily: sized when the texture manager delivers it.
    textures.set_lazy(true);
    ASSERT_EQ(run("i:set_path('img/q.png')"), "");
    textures.update();
    EXPECT_EQ(run("eq(i:get_stexture_size().width, 64, 'lazy w') eq(i:get_res_height(), 32, 'lazy h')"), "");
}

}  // namespace

// test-labels: gl
// Simple widgets from UI libraries: an image's embedded texture and rectangle, loaded at once or
// lazily, from a writable copy, a packaged asset and a packed database entry, shows the same pixels; an
// image painter's flips; a rectangle painter's size and colours under its alpha; a line painter.
#include <gtest/gtest.h>

#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/simage.h"
#include "sui/sline.h"
#include "sui/smanager.h"
#include "sui/srectangle.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"
#include "tests/sui/texture_fixture.h"
#include "tests/support/gl_scene.h"
#include "tools/sui_writer.h"

namespace {

using namespace sui_writer;
using texture_test::quadrants;
using texture_test::rgba;

// The surface has to cover every point the tests probe, the furthest being (36, 46) in drawn().
constexpr int W = 64;
constexpr int H = 64;

// A rectangle painter at (10, 20), 20 x 10.
clib::sio_data rect(int alpha, unsigned fill, unsigned border) {
    // Keys 6 and 7 place the painter, 12 is its alpha, 25 and 26 are fill and border, 27 and 28
    // are width and height.
    return fields({{6, i32(10)},
                   {7, i32(20)},
                   {12, u8(alpha)},
                   {25, u32(fill)},
                   {26, u32(border)},
                   {27, i32(20)},
                   {28, i32(10)}});
}

// Builds the one library all tests here use. Texture 0 is the quadrant PNG, "pic" shows it, and
// "holder" has two frames. Frame 0 holds one flipped image painter at (30, 40), where drawn()
// samples. Frame 1 holds an opaque, a transparent and a half-transparent rectangle, then a line;
// painted() picks them by index, so their order matters.
std::vector<char> library_file() {
    const std::vector<char> png = texture_test::png_bytes();
    sui_writer::library lib;
    lib.ress({{sui::stexture_type_png, std::string(png.begin(), png.end())}})
        .elem(
            {{1,
              fields(
                  {{1, text("pic")}, {18, i32(0)}, {19, i32(0)}, {20, i32(0)}, {21, i32(8)}, {22, i32(8)}})},
             {6,
              fields(
                  {{1, text("holder")},
                   {23,
                    list({frame(
                              {{1,
                                fields({{0, u8(0)}, {1, u16(0)}, {6, i32(30)}, {7, i32(40)}, {25, u8(1)}})}}),
                          frame({{12, rect(255, 0xFF00FF00u, 0)},
                                 {12, rect(255, 0x0000FF00u, 0)},
                                 {12, rect(128, 0xFF00FF00u, 0x00FF0000u)},
                                 {3, fields({{25, i32(1)},
                                             {26, i32(2)},
                                             {27, i32(30)},
                                             {28, i32(40)},
                                             {29, i32(3)},
                                             {31, u32(0xFFFF0000u)}})}})})}})}});
    // Copying by range keeps the zero bytes of the binary format.
    const std::string f = lib.file();
    return std::vector<char>(f.begin(), f.end());
}

// Adds a GL scene to the temporary file roots and hangs the process-wide widget manager under the
// scene's root, so that a shown widget is drawn by scene.frame(). ctx is declared before scene
// because the scene needs a current context to start.
class image_lib : public test_support::file_root {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    sui::smanager& m = sui::smanager::get_instance();
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();

    void SetUp() override {
        file_root::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        scene.root()->add_child(&m);
        m.set_position(0, 0);
        textures.set_lazy_budget(-1);
    }
    // Widgets go first, then the libraries they were built from. Lazy loading is switched back on
    // because tests turn it off process-wide, and the file roots go last.
    void TearDown() override {
        m.clear();
        sui::sdata_manager::get_instance().clear();
        sui::sui_release_manager::get_instance().clear();
        textures.set_lazy(true);
        // Must come before scene.stop(), after which root() is null.
        scene.root()->remove_child(&m);
        scene.stop();
        file_root::TearDown();
    }
    // The colours at the four quadrants of an 8 x 8 picture drawn at (30, 40).
    std::array<rgba, 4> drawn(sui::sbase* w) {
        w->show();
        // Only one frame is drawn before the pixels are read, so even a lazily loaded texture has
        // to be in place after this update.
        textures.update();
        scene.frame();
        // The picture covers x 30 to 37 and y 40 to 47, in quadrants of 4 x 4. Each probe lies one
        // pixel in from an outer corner, clear of the seams. The order is top left, top right,
        // bottom left, bottom right.
        std::array<rgba, 4> out{ctx.pixel(31, 41), ctx.pixel(36, 41), ctx.pixel(31, 46), ctx.pixel(36, 46)};
        w->hide();
        // Draws once more without the widget, so the next call does not start from its picture.
        scene.frame();
        return out;
    }
    // order[q] names the source quadrant expected at probe q: {1, 0, 3, 2} wants quadrant 1 at the
    // top left. Each of the four channels may be off by 2, so 253 matches 255 and 252 does not.
    static bool same(const std::array<rgba, 4>& got, std::array<int, 4> order) {
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < 4; ++i)
                if (std::abs(int(got[q][i]) - int(quadrants[order[q]][i])) > 2) return false;
        return true;
    }
};

// Puts the same bytes in three places under three names, so a difference in pixels can only come
// from the route or the loading mode.
TEST_F(image_lib, every_source_lazy_or_at_once_shows_the_same_pixels) {
    put_copy("ui/copy.sui", library_file());
    put_asset("ui/asset.sui", library_file());
    register_db("pack.bigp", {{"ui/entry.sui", library_file()}});
    for (bool lazy : {false, true}) {
        textures.set_lazy(lazy);
        for (const char* name : {"copy", "asset", "entry"}) {
            const std::string path = std::string(name) + ":pic";
            // With this prefix "copy:pic" means element "pic" of ui/copy.sui.
            m.set_default_ui_path("ui/");
            clib::ref_ptr<sui::sbase> w = clib::ref_ptr<sui::sbase>::adopt(m.load_lib(path.c_str()));
            ASSERT_TRUE(w) << name;
            auto* image = dynamic_cast<sui::simage*>(w.get());
            ASSERT_NE(image, nullptr);
            // The widget must share the library's own texture object, not hold a second one; this
            // is checked before anything is drawn.
            EXPECT_EQ(image->get_stexture(),
                      sui::sdata_manager::get_instance().get_library(name)->get_texture(0));
            w->set_position(30, 40);
            EXPECT_TRUE(same(drawn(w.get()), {0, 1, 2, 3})) << name << " lazy " << lazy;
            // The widget is let go and the manager updated before its library is unloaded. The
            // unloading makes the lazy round load each library anew rather than meet the one left
            // by the first round.
            w.reset();
            m.update(16);
            sui::sdata_manager::get_instance().unload(name);
        }
    }
}

// The painters of the holder's frame 1, built one by one.
clib::ref_ptr<sui::sbase> painted(unsigned i) {
    // Needs the library already loaded as "shapes". A missing library, holder, frame or painter
    // gives an empty pointer, since each size is checked before it is used as an index.
    sui::sdata_library* l = sui::sdata_manager::get_instance().get_library("shapes");
    auto* holder = l ? dynamic_cast<sui::sdata_component*>(l->get_sdata("holder")) : nullptr;
    if (!holder || holder->frames.size() < 2 || holder->frames[1]->painters.size() <= i) return {};
    return clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(holder->frames[1]->painters[i]));
}

TEST_F(image_lib, rectangle_and_line_painters) {
    put_copy("ui/shapes.sui", library_file());
    ASSERT_NE(sui::sdata_manager::get_instance().load("ui/shapes.sui", "shapes"), nullptr);
    clib::ref_ptr<sui::sbase> opaque = painted(0), clear = painted(1), half = painted(2), line = painted(3);
    auto* r = dynamic_cast<sui::srectangle*>(opaque.get());
    auto* c = dynamic_cast<sui::srectangle*>(clear.get());
    auto* h = dynamic_cast<sui::srectangle*>(half.get());
    auto* l = dynamic_cast<sui::sline*>(line.get());
    // A painter that could not be built is null here too, because dynamic_cast passes null
    // through.
    ASSERT_TRUE(r && c && h && l);
    EXPECT_EQ(r->get_width(), 20);
    EXPECT_EQ(r->get_height(), 10);
    // A colour with an alpha byte takes the painter's alpha; one without stays transparent.
    EXPECT_EQ(h->get_fill_color(), 0x8000FF00u);
    // With the painter's alpha of 128, the fill's FF byte above becomes 80, while this colour's 00
    // byte stays 00.
    EXPECT_EQ(h->get_border_color(), 0x00FF0000u);
    EXPECT_EQ(c->get_fill_color(), 0x0000FF00u);
    EXPECT_EQ(r->get_fill_color(), 0xFF00FF00u);
    r->show();
    scene.frame();
    // The rectangle spans x 10 to 30 and y 20 to 30, so this point is five pixels from the nearest
    // edges.
    rgba inside = ctx.pixel(15, 25);
    EXPECT_GT(inside[1], 200);
    EXPECT_LT(inside[0], 10);
    // Both rectangles cover the same area; were the green one still shown, it would be seen
    // through the transparent one.
    r->hide();
    c->show();
    scene.frame();
    EXPECT_LT(ctx.pixel(15, 25)[1], 10);
    c->hide();
    scene.frame();

    EXPECT_EQ(l->get_color(), 0xFFFF0000u);
    EXPECT_FLOAT_EQ(l->get_line_width(), 3.0f);
    // The line keeps its points in the engine's space, whose y grows upwards.
    ASSERT_EQ(l->get_points().size(), 2u);
    // The library's points are (1, 2) and (30, 40), so only the sign of y changes.
    EXPECT_FLOAT_EQ(l->get_points()[0].x, 1.0f);
    EXPECT_FLOAT_EQ(l->get_points()[0].y, -2.0f);
    EXPECT_FLOAT_EQ(l->get_points()[1].x, 30.0f);
    EXPECT_FLOAT_EQ(l->get_points()[1].y, -40.0f);
}

TEST_F(image_lib, an_image_painter_flips_the_element) {
    put_copy("ui/copy.sui", library_file());
    textures.set_lazy(false);
    sui::sdata_library* l = sui::sdata_manager::get_instance().load("ui/copy.sui", "copy");
    ASSERT_NE(l, nullptr);
    auto* holder = dynamic_cast<sui::sdata_component*>(l->get_sdata("holder"));
    ASSERT_NE(holder, nullptr);
    clib::ref_ptr<sui::sbase> w =
        clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(holder->frames[0]->painters[0]));
    auto* image = dynamic_cast<sui::simage*>(w.get());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->get_flip_x());
    EXPECT_FALSE(image->get_flip_y());
    // A flip in x swaps left and right within each row: 0 with 1, and 2 with 3. No position is set
    // here, as the painter's own data puts it at (30, 40).
    EXPECT_TRUE(same(drawn(w.get()), {1, 0, 3, 2}));
}

}  // namespace

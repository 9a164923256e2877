// test-labels: gl
// The image over the real texture manager with lazy loading on: textures shown when they arrive, with
// the rectangle given or whole after a path, listeners dropped on replacement, the render alpha across a
// texture change, failed and damaged files; and its pixels read back: the box it fills (y down), flips,
// a sub-rectangle, alpha and gray.
#include <gtest/gtest.h>

#include <filesystem>

#include "sui/simage.h"
#include "sui/smanager.h"
#include "sui/stexture.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"
#include "tests/sui/texture_fixture.h"

namespace {

using texture_test::quadrants;
using texture_test::rgba;

constexpr int W = 64;
constexpr int H = 64;
constexpr rgba black{0, 0, 0, 0};

class image_test : public test_support::file_root {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    sui::smanager& m = sui::smanager::get_instance();
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    sui::simage* image = nullptr;

    void SetUp() override {
        file_root::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        scene.root()->add_child(&m);
        m.set_position(0, 0);
        textures.set_lazy(true);
        textures.set_lazy_budget(-1);
        put_asset("img/q.png", texture_test::png_bytes());
        put_asset("img/wide.png", texture_test::png_bytes(1, 128, 64));
        put_asset("img/broken.png", std::vector<char>(100, 'x'));
        image = new sui::simage();
        image->set_position(30, 40);
        image->show();
    }
    void TearDown() override {
        image->del_ref();
        m.clear();
        sui::sui_release_manager::get_instance().clear();
        scene.root()->remove_child(&m);
        scene.stop();
        file_root::TearDown();
    }
    // A texture of the file, still lazy; the caller's reference.
    clib::ref_ptr<sui::stexture> lazy(const char* path) {
        auto t = clib::ref_ptr<sui::stexture>::adopt(textures.load_texture(path));
        EXPECT_TRUE(t && t->is_lazy());
        return t;
    }
    void expect_pixel(int x, int y, rgba want, int tolerance = 2) {
        test_support::expect_pixel(ctx, x, y, want, tolerance);
    }
};

TEST_F(image_test, a_path_shows_the_whole_texture_once_it_arrives) {
    image->set_path("img/q.png");
    EXPECT_EQ(image->get_sprite(), nullptr);
    ASSERT_NE(image->get_stexture(), nullptr);
    textures.update();
    ASSERT_NE(image->get_sprite(), nullptr);
    EXPECT_EQ(image->get_res_width(), 8);
    EXPECT_EQ(image->get_res_height(), 8);

    // A missing name changes nothing; an empty one clears.
    image->set_path("img/none.png");
    EXPECT_NE(image->get_sprite(), nullptr);
    image->set_path("");
    EXPECT_EQ(image->get_sprite(), nullptr);
    EXPECT_EQ(image->get_stexture(), nullptr);
}

TEST_F(image_test, a_loading_texture_is_shown_with_the_rectangle_given) {
    auto t = lazy("img/q.png");
    image->set_stexture(t.get(), sui::_srect{4, 0, 4, 4});
    scene.frame();
    expect_pixel(30, 40, black);
    textures.update();
    EXPECT_EQ(image->get_res_width(), 4);
    scene.frame();
    expect_pixel(30, 40, quadrants[1]);  // the top-right quadrant
    expect_pixel(34, 40, black);
}

TEST_F(image_test, a_replaced_loading_texture_never_reaches_the_image) {
    auto first = lazy("img/q.png");
    auto second = lazy("img/wide.png");
    image->set_stexture(first.get(), sui::_srect{0, 0, 8, 8});
    image->set_stexture(second.get(), sui::_srect{0, 0, 16, 16});
    textures.update();
    EXPECT_EQ(image->get_stexture(), second.get());
    ASSERT_NE(image->get_sprite(), nullptr);
    EXPECT_EQ(image->get_sprite()->get_texture(), second->get_prototype());
    EXPECT_EQ(image->get_res_width(), 16);
}

TEST_F(image_test, sub_rectangles_are_relative_to_the_source) {
    textures.set_lazy(false);
    auto t = clib::ref_ptr<sui::stexture>::adopt(textures.load_texture("img/wide.png"));
    ASSERT_TRUE(t && !t->is_lazy());
    EXPECT_FALSE(image->set_stexture_srect(1, 1, 1, 1));
    image->set_stexture(t.get(), sui::_srect{100, 50, 20, 10});
    ASSERT_TRUE(image->set_stexture_srect(2, 3, 10, 10));
    const engine::rect& r = image->get_sprite()->get_texture_rect();
    EXPECT_EQ(r.origin.x, 102);
    EXPECT_EQ(r.origin.y, 53);
    sui::_srect back = image->get_stexture_srect();
    EXPECT_EQ(back.x, 2);
    EXPECT_EQ(back.y, 3);
    EXPECT_EQ(back.width, 10);
    EXPECT_EQ(image->get_stexture_size().width, 20);
}

TEST_F(image_test, render_alpha_with_and_without_a_sprite) {
    // Without a sprite the value is lost, even after the texture arrives.
    auto t = lazy("img/q.png");
    image->set_stexture(t.get());
    image->set_render_alpha(0.5f);
    textures.update();
    ASSERT_NE(image->get_sprite(), nullptr);
    EXPECT_EQ(image->get_sprite()->get_alpha(), 255);

    // With one it is kept by the next sprite: a texture change does not turn a faded image opaque.
    image->set_render_alpha(0.5f);
    EXPECT_EQ(image->get_sprite()->get_alpha(), 127);
    textures.set_lazy(false);
    auto other = clib::ref_ptr<sui::stexture>::adopt(textures.load_texture("img/wide.png"));
    image->set_stexture(other.get());
    EXPECT_EQ(image->get_sprite()->get_alpha(), 127);
    image->set_alpha(128);
    scene.frame();
    EXPECT_NEAR(ctx.pixel(30, 40)[1], 125, 3);  // wide.png's top-left is green (shifted quadrants)
}

TEST_F(image_test, failed_and_damaged_files) {
    image->set_path("img/broken.png");
    textures.update();
    EXPECT_EQ(image->get_sprite(), nullptr);
    scene.frame();
    expect_pixel(30, 40, black);

    // A damaged stored copy is deleted and leaves the image as it was.
    image->set_path("img/q.png");
    textures.update();
    ASSERT_NE(image->get_sprite(), nullptr);
    sui::stexture* before = image->get_stexture();
    put_copy("img/stored.png", std::vector<char>(20, 'y'));
    clib::file_util::clear_cache("img/stored.png", false);
    image->set_path("img/stored.png");
    EXPECT_EQ(image->get_stexture(), before);
    EXPECT_FALSE(std::filesystem::exists(copy_path("img/stored.png")));
}

TEST_F(image_test, pixels_of_the_box_flips_and_gray) {
    image->set_path("img/q.png");
    textures.update();
    scene.frame();
    // The 8 x 8 picture fills (30, 40) to (37, 47), y down.
    expect_pixel(30, 40, quadrants[0]);
    expect_pixel(37, 40, quadrants[1]);
    expect_pixel(30, 47, quadrants[2]);
    expect_pixel(37, 47, quadrants[3]);
    for (auto [x, y] : {std::pair{29, 40}, {38, 40}, {30, 39}, {30, 48}}) expect_pixel(x, y, black);

    image->set_flip_x(true);
    scene.frame();
    expect_pixel(30, 40, quadrants[1]);
    image->set_flip_x(false);
    image->set_flip_y(true);
    scene.frame();
    expect_pixel(30, 40, quadrants[2]);
    image->set_flip_y(false);

    ASSERT_TRUE(image->set_stexture_srect(4, 4, 4, 4));
    scene.frame();
    expect_pixel(30, 40, quadrants[3]);
    expect_pixel(34, 40, black);
    ASSERT_TRUE(image->set_stexture_srect(0, 0, 8, 8));

    image->set_enable_gray(true);
    scene.frame();
    std::uint8_t grey = std::uint8_t(0.299 * 250 + 0.5);
    expect_pixel(30, 40, {grey, grey, grey, 255});
}

}  // namespace

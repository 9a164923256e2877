// Images, rectangles and lines built from UI library records: an image element's texture and source
// rectangle, an image painter's flips, a rectangle painter's size and colours under the painter's alpha,
// and a line painter's end points, colour and width.
#include <gtest/gtest.h>

#include <string>

#include "sui/scomponent.h"
#include "sui/simage.h"
#include "sui/sline.h"
#include "sui/smanager.h"
#include "sui/srectangle.h"
#include "sui/stexture_manager.h"
#include "tests/support/sui_fixture.h"

namespace {

using namespace sui_writer;
using clib::sio_data;

// Writes a small UI library into the test's files, loads its elements through the manager and
// compares the built widgets with the records. The image is loaded on its own; the flipped image,
// the rectangle and the line are loaded as children of the holder and found there by name. The
// path prefix is state of the shared manager, so it is set before loading and reset afterwards.
class widget_lib : public test_support::sui_fixture {
protected:
    sui::smanager& ui = sui::smanager::get_instance();

    void SetUp() override {
        sui_fixture::SetUp();
        ui.set_default_ui_path("ui/");
        // Lazy: the texture bytes are never decoded here.
        sui::stexture_manager::get_instance().set_lazy(true);
    }
    void TearDown() override {
        ui.set_default_ui_path("");
        sui_fixture::TearDown();
    }
    // Adopts the reference that load_lib returns without adding another. A widget of a different
    // type is released and gives an empty pointer, so the caller's one check covers both a failed
    // load and a wrong type.
    template <class T>
    clib::ref_ptr<T> built(const char* path) {
        sui::sbase* w = ui.load_lib(path);
        auto* t = dynamic_cast<T*>(w);
        if (!t && w) w->del_ref();
        return clib::ref_ptr<T>::adopt(t);
    }
};

TEST_F(widget_lib, images_rectangles_and_lines_from_records) {
    // Fields 19 to 22 are the source rectangle's x, y, width and height, here 2, 1, 4 and 3.
    sio_data pic =
        fields({{1, text("pic")}, {18, i32(0)}, {19, i32(2)}, {20, i32(1)}, {21, i32(4)}, {22, i32(3)}});
    // Field 25 flips in x and field 26 in y. They belong to the painter, so the element pic itself
    // stays unflipped.
    sio_data placed_pic = fields({{0, u8(0)}, {1, u16(0)}, {5, text("flipped")}, {25, u8(1)}, {26, u8(0)}});
    sio_data rect = fields({{5, text("rect")},
                            {12, u8(255)},
                            {25, u32(0x80FF0000u)},
                            {26, u32(0x00123456u)},
                            {27, i32(20)},
                            {28, i32(10)}});
    // Fields 25 to 28 hold the two end points, 29 the width and 31 the colour.
    sio_data line = fields({{5, text("line")},
                            {25, i32(1)},
                            {26, i32(2)},
                            {27, i32(11)},
                            {28, i32(12)},
                            {29, i32(3)},
                            {31, u32(0xFF00FF00u)}});
    library lib;
    // Sixty-four letters are no PNG, so loading depends on the lazy setting made in SetUp.
    lib.ress({{sui::stexture_type_png, std::string(64, 'p')}});
    lib.elem(
        {{1, pic},
         {6, fields({{1, text("holder")}, {23, list({frame({{1, placed_pic}, {12, rect}, {3, line}})})}})}});
    put("ui/w.sui", lib);

    auto image = built<sui::simage>("w:pic");
    ASSERT_TRUE(image);
    ASSERT_NE(image->get_stexture(), nullptr);
    EXPECT_TRUE(image->get_stexture()->is_lazy());
    EXPECT_EQ(image->get_sprite(), nullptr);  // shown once the texture arrives
    const sui::_srect& r = image->get_source_rect();
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.y, 1);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 3);
    EXPECT_FALSE(image->get_flip_x());

    auto holder = built<sui::scomponent>("w:holder");
    ASSERT_TRUE(holder);
    auto* flipped = dynamic_cast<sui::simage*>(holder->find("flipped"));
    ASSERT_NE(flipped, nullptr);
    EXPECT_TRUE(flipped->get_flip_x());
    EXPECT_FALSE(flipped->get_flip_y());
    // Both images come from the same library texture and share one object.
    EXPECT_EQ(flipped->get_stexture(), image->get_stexture());

    auto* box = dynamic_cast<sui::srectangle*>(holder->find("rect"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->get_width(), 20);
    EXPECT_EQ(box->get_height(), 10);
    // The alphas are not multiplied: the record's 0x80 gives way to the painter's 255, while the
    // colour FF0000 is kept.
    EXPECT_EQ(box->get_fill_color(), 0xFFFF0000u);    // half-transparent red under painter alpha 255
    EXPECT_EQ(box->get_border_color(), 0x00123456u);  // alpha 0 stays transparent

    auto* stroke = dynamic_cast<sui::sline*>(holder->find("line"));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->get_color(), 0xFF00FF00u);
    EXPECT_EQ(stroke->get_line_width(), 3);
    ASSERT_EQ(stroke->get_points().size(), 2u);
    EXPECT_EQ(stroke->get_points()[0].x, 1);
    // The line's y values change sign on the way in, 2 to -2 and 12 to -12; x is kept.
    EXPECT_EQ(stroke->get_points()[0].y, -2);
    EXPECT_EQ(stroke->get_points()[1].x, 11);
    EXPECT_EQ(stroke->get_points()[1].y, -12);
}

}  // namespace

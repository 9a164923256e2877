// test-labels: unit
// Element, painter and indicator records read from libraries written by tools/sui_writer.h.
#include <bit>
#include <functional>

#include "core/sdata_map.h"
#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/spainter.h"
#include "sui/stexture.h"
#include "tests/support/sui_fixture.h"

using clib::sio_data;
using sui_writer::fields;
using sui_writer::frame;
using sui_writer::list;
using sui_writer::painter;
using namespace sui_writer;

namespace {

// The base fields 1 to 16 with distinct values.
sio_data base_fields() {
    // Keys 8 to 16 carry a different text each, so a callback stored in the wrong member shows up
    // by name. The decoded-map test also uses this record as the complete set from which it drops
    // one key at a time.
    return fields({{1, text("panel")},
                   {2, i32(100)},
                   {3, i32(50)},
                   {4, i32(-10)},
                   {5, i32(-5)},
                   {6, u8(1)},
                   {7, u8(1)},
                   {8, text("on_begin")},
                   {9, text("on_cancel")},
                   {10, text("on_move")},
                   {11, text("on_end")},
                   {12, text("d_start")},
                   {13, text("d_cancel")},
                   {14, text("d_enter")},
                   {15, text("d_out")},
                   {16, text("d_end")}});
}

// The base painter fields 5 to 23 with distinct values.
const std::vector<sui_writer::field>& painter_base() {
    // Built once and returned by reference, so callers can iterate it or copy it into a record
    // without rebuilding it. Kind and reference keys are left out on purpose: a record made from
    // this list alone names no referenced element.
    static const std::vector<sui_writer::field> f = {{5, text("child")},  {6, i32(7)},
                                                     {7, i32(-8)},        {8, f32(2.0f)},
                                                     {9, f32(0.5f)},      {10, u8(1)},
                                                     {11, u8(1)},         {12, u8(128)},
                                                     {13, u8(9)},         {14, u8(3)},
                                                     {15, text("began")}, {16, text("moved")},
                                                     {17, text("ended")}, {18, text("cancelled")},
                                                     {19, text("ds")},    {20, text("dc")},
                                                     {21, text("de")},    {22, text("do")},
                                                     {23, text("dd")}};
    return f;
}

// Tests get their records through the fixture: one() is given a kind and a field map and hands
// back the element read from them, while load() takes a whole library. An element obtained this
// way is not deleted by the tests, unlike the objects made directly by a factory.
class record_test : public test_support::sui_fixture {};

TEST_F(record_test, factory_makes_the_kinds_that_have_records) {
    // The range runs past both ends of the accepted kinds. Kinds 0, 16, 19, 20 and 21 must give
    // null from both factories, and the other seventeen must give an object that reports the kind
    // it was asked for.
    for (int k = 0; k <= 21; ++k) {
        sui::sdata* d = sui::sdata_factory::create(sui::sui_type(k), nullptr);
        const bool expected = k >= 1 && k <= 18 && k != 16;
        EXPECT_EQ(d != nullptr, expected) << "kind " << k;
        // EXPECT does not stop the test on a mismatch, so the pointer is checked again before it
        // is used. The delete below needs no such guard because deleting null does nothing.
        if (d) {
            EXPECT_EQ(d->get_type(), k);
        }
        delete d;
        sui::spainter* p = sui::spainter_factory::create_painter(sui::sui_type(k), nullptr);
        EXPECT_EQ(p != nullptr, expected) << "painter kind " << k;
        if (p) {
            EXPECT_EQ(p->get_type(), k);
        }
        delete p;
    }
}

TEST_F(record_test, base_fields_of_every_kind_and_element_callback_order) {
    // The same seventeen kinds that the factory test expects to exist. Adding a kind to the
    // factories means extending this list too, or its base fields go unchecked.
    for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18}) {
        sui::sdata* d = one(unsigned(k), base_fields());
        // ASSERT rather than EXPECT, since the lines below dereference the pointer. A failure
        // leaves the whole test, so later kinds are not tried; the streamed kind tells which one
        // stopped it.
        ASSERT_NE(d, nullptr) << k;
        EXPECT_STREQ(d->get_name(), "panel");
        EXPECT_EQ(d->get_width(), 100);
        EXPECT_EQ(d->get_height(), 50);
        EXPECT_EQ(d->origin_x, -10);
        EXPECT_EQ(d->origin_y, -5);
        EXPECT_EQ(d->touch_event, 1);
        EXPECT_EQ(d->drag_event, 1);
        // Element records: 8 begin, 9 cancel, 10 move, 11 end.
        EXPECT_EQ(d->script_begin, "on_begin");
        EXPECT_EQ(d->script_canel, "on_cancel");
        EXPECT_EQ(d->script_move, "on_move");
        EXPECT_EQ(d->script_end, "on_end");
        EXPECT_EQ(d->script_drag_start, "d_start");
        EXPECT_EQ(d->script_drag_canel, "d_cancel");
        EXPECT_EQ(d->script_drag_enter, "d_enter");
        EXPECT_EQ(d->script_drag_out, "d_out");
        EXPECT_EQ(d->script_drag_end, "d_end");
        // The element must point back to the library it was read from. That library is looked up
        // as "t" plus serial_ - 1, so this has to run before another library is loaded in the same
        // pass, or the number would belong to the newer one.
        EXPECT_EQ(d->get_library(), sui::sdata_manager::get_instance().get_library(
                                        ("t" + std::to_string(serial_ - 1)).c_str()));
    }
}

TEST_F(record_test, defaults_of_fields_a_file_leaves_out) {
    // An empty field map leaves the constructor values in place. The dynamic_cast covers two
    // failures at once: it yields null both for a missing element and for one of the wrong class.
    auto* c = dynamic_cast<sui::sdata_component*>(one(6, fields({})));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frame_interval, 120);
    EXPECT_EQ(c->loop, 1);
    EXPECT_EQ(c->start_frame, 0);
    EXPECT_EQ(c->restart, 0);
    EXPECT_EQ(c->repeat_count, -1);
    EXPECT_TRUE(c->frames.empty());

    auto* l = dynamic_cast<sui::sdata_list*>(one(7, fields({})));
    ASSERT_NE(l, nullptr);
    // 0x10 packs two directions: the low four bits are 0 and the high four bits are 1. The list
    // direction test below takes the two halves apart.
    EXPECT_EQ(l->direction, 0x10);
    EXPECT_EQ(l->elastic, 1);
    EXPECT_EQ(l->page_items, 9);
    EXPECT_EQ(l->elastic_distance, 50);
    EXPECT_EQ(l->elastic_range, 100);
    EXPECT_EQ(l->scroll_threshold, 5);
    EXPECT_EQ(l->spring_back_ms, 300);
    EXPECT_EQ(l->fling_ms, 800);
    EXPECT_FLOAT_EQ(l->fling_factor, 3.0f);

    auto* lb = dynamic_cast<sui::sdata_label*>(one(2, fields({})));
    ASSERT_NE(lb, nullptr);
    // The same 0.8 is expected again where key 26 holds a non-number and where a decoded map lacks
    // it, so changing this default affects three tests.
    EXPECT_FLOAT_EQ(lb->border_offset, 0.8f);
    auto* cv = dynamic_cast<sui::sdata_conveyor*>(one(18, fields({})));
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(cv->speed, 150);
    EXPECT_EQ(cv->mode, 0);
}

TEST_F(record_test, base_class_takes_its_keys_first) {
    // A flop's keys 18 to 23 land in the component; the flop's own six settings keep their values.
    auto* f = dynamic_cast<sui::sdata_flop*>(one(17, fields({{18, i32(40)},
                                                             {19, u8(0)},
                                                             {20, i32(2)},
                                                             {21, u8(1)},
                                                             {22, i32(3)},
                                                             {24, i32(4)},
                                                             {25, i32(1)},
                                                             {26, f32(12.5f)}})));
    ASSERT_NE(f, nullptr);
    // Keys 18 to 22 reach the members that a plain component has, with values that differ from the
    // component defaults (120, 1, 0, 0, -1), so a key that was dropped would be noticed.
    EXPECT_EQ(f->frame_interval, 40);
    EXPECT_EQ(f->loop, 0);
    EXPECT_EQ(f->start_frame, 2);
    EXPECT_EQ(f->restart, 1);
    EXPECT_EQ(f->repeat_count, 3);
    // The flop's own keys follow the component's: 24, 25 and 26 fill these three members.
    EXPECT_EQ(f->layout_mode, 4);
    EXPECT_EQ(f->locked, 1);
    EXPECT_FLOAT_EQ(f->turn_distance, 12.5f);
    // No key in the record sets these six, so they show the constructor values. A nonzero result
    // here would mean that a component key had been taken by the flop as well.
    EXPECT_EQ(f->first_item, 0);
    EXPECT_EQ(f->item_count, 5);
    EXPECT_EQ(f->item_spacing, 0);
    EXPECT_EQ(f->further, 0);
    EXPECT_FLOAT_EQ(f->scale_step_x, 0.0f);
    EXPECT_FLOAT_EQ(f->scale_step_y, 0.0f);
    // The text box's key 30 after the label's 24: both kept, the text box's decides in the widget.
    auto* t = dynamic_cast<sui::sdata_textbox*>(
        one(10, fields({{24, u8(1)}, {30, u8(0)}, {28, u16(0x1234)}, {29, u8(1)}})));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->multi_line, 1);
    EXPECT_EQ(t->textbox_multi_line, 0);
    // Two different bytes in 0x1234 show that the full 16 bits are kept and in the right order.
    EXPECT_EQ(t->max_length, 0x1234);
    EXPECT_EQ(t->password, 1);
}

TEST_F(record_test, values_are_taken_as_raw_payload_bits) {
    // Each field is written in the width its member has, except key 26, which is given an integer
    // on purpose for the bit check below.
    auto* lb = dynamic_cast<sui::sdata_label*>(one(
        2,
        fields(
            {{18, text("serif")}, {19, f32(18.7f)}, {21, u32(0xFF102030u)}, {22, u8(0x21)}, {26, i32(3)}})));
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->font_name, "serif");
    EXPECT_FLOAT_EQ(lb->font_size, 18.7f);
    // Conversion to int cuts 18.7 down to 18, so code that needs the fraction has to use the float
    // member itself.
    EXPECT_EQ(int(lb->font_size), 18);
    EXPECT_EQ(lb->font_color, 0xFF102030u);
    EXPECT_EQ(lb->layout, 0x21);
    // An int stored under a float key keeps its bits: no conversion.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lb->border_offset), 3u);
    // A byte key takes the low 8 bits of a wider value; a 16-bit key the low 16.
    auto* t = dynamic_cast<sui::sdata_textbox*>(one(10, fields({{29, i32(0x1FF)}, {28, i32(0x12345)}})));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->password, 0xFF);
    EXPECT_EQ(t->max_length, 0x2345);
}

TEST_F(record_test, number_fields_take_only_number_values) {
    // A text, list, map or byte value carries an address where a number would be: such a field keeps
    // its default, in elements and painters alike, and the string and number fields beside it are read.
    const unsigned char raw[] = {1, 2, 3};
    // One value of each non-number type: text, list, map and bytes. The loop puts the same value
    // under several numeric keys, so a new value type can be covered by adding it here.
    const sio_data not_numbers[] = {text("x"), list({i32(1), i32(2)}), fields({{2, i32(9)}}),
                                    sio_data(raw, 3)};
    for (const sio_data& odd : not_numbers) {
        SCOPED_TRACE("value type " + std::to_string(odd.type));
        // Valid values at keys 1 and 19 sit among the odd ones. Reading them back proves that a
        // rejected field does not end the record or shift the fields after it.
        auto* t = dynamic_cast<sui::sdata_textbox*>(one(10, fields({{1, text("l")},
                                                                    {2, odd},
                                                                    {3, odd},
                                                                    {19, f32(20.0f)},
                                                                    {21, odd},
                                                                    {22, odd},
                                                                    {26, odd},
                                                                    {28, odd}})));
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->get_name(), "l");
        EXPECT_EQ(t->get_width(), 0);
        EXPECT_EQ(t->get_height(), 0);
        EXPECT_FLOAT_EQ(t->font_size, 20.0f);
        EXPECT_EQ(t->font_color, 0u);
        EXPECT_EQ(t->layout, 0);
        EXPECT_FLOAT_EQ(t->border_offset, 0.8f);
        EXPECT_EQ(t->max_length, 0);

        // The painter gets the odd value for x, alpha and both reference keys, while its name and
        // y stay valid.
        sio_data pf = fields({{5, text("p")}, {6, odd}, {7, i32(4)}, {12, odd}, {0, odd}, {1, odd}});
        auto* c = dynamic_cast<sui::sdata_component*>(
            one(6, fields({{18, odd}, {22, odd}, {23, list({frame({{1, pf}})})}})));
        ASSERT_NE(c, nullptr);
        // Key 18 would set the interval and key 22 the repeat count. Both keep their defaults, and
        // the frame list under key 23 is still read.
        EXPECT_EQ(c->frame_interval, 120);
        EXPECT_EQ(c->repeat_count, -1);
        ASSERT_EQ(c->frames.size(), 1u);
        ASSERT_EQ(c->frames[0]->painters.size(), 1u);
        sui::spainter* p = c->frames[0]->painters[0];
        EXPECT_EQ(p->name, "p");
        EXPECT_EQ(p->get_x(), 0);
        EXPECT_EQ(p->get_y(), 4);
        EXPECT_EQ(p->get_alpha(), 255);
        // With no number under key 0 the painter has no reference kind to take, so the reference
        // stays at none in spite of the value under key 1.
        EXPECT_EQ(p->ref.get_kind(), sui::sdata_ref::none);

        // A painter kind that is no number names no painter: the frame fails.
        c = dynamic_cast<sui::sdata_component*>(
            one(6, fields({{23, list({fields({{25, list({odd, fields({{5, text("q")}})})}})})}})));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->frames.empty());
    }
}

TEST_F(record_test, list_direction_and_spacing) {
    // An empty key25 means that the key is left out of the record, which tests the default
    // direction rather than a stored zero.
    struct row {
        std::optional<int> key25;
        int item_dir, scroll_dir;
    };
    // Worked through: 0x10 & 0x0F is 0 and 0x10 >> 4 is 1; 0x01 gives 1 and 0. The row without the
    // key matches the first row because the default is 0x10.
    for (const row& r : {row{0x10, 0, 1}, row{0x01, 1, 0}, row{std::nullopt, 0, 1}}) {
        sio_data m = r.key25 ? fields({{25, u8(*r.key25)}, {26, i32(4)}, {27, i32(6)}})
                             : fields({{26, i32(4)}, {27, i32(6)}});
        auto* l = dynamic_cast<sui::sdata_list*>(one(7, m));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->direction & 0x0F, r.item_dir);
        EXPECT_EQ(l->direction >> 4, r.scroll_dir);
        EXPECT_EQ(l->spacing_x, 4);
        EXPECT_EQ(l->spacing_y, 6);
    }
    // Rows and columns come from the list view's own keys 46 and 47, whereas key 37 fills
    // page_items, the member whose default in a plain list is 9.
    auto* lv =
        dynamic_cast<sui::sdata_listview*>(one(8, fields({{46, i32(3)}, {47, i32(4)}, {37, i32(12)}})));
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->rows, 3);
    EXPECT_EQ(lv->columns, 4);
    EXPECT_EQ(lv->page_items, 12);
}

TEST_F(record_test, painter_fields_and_callback_order) {
    sio_data pf = fields(painter_base());
    // The nesting used throughout: key 23 of a component holds a list of frames, and each frame
    // holds pairs of a painter kind and that painter's field map. Kind 1 here is the image.
    auto* c = dynamic_cast<sui::sdata_component*>(one(6, fields({{23, list({frame({{1, pf}})})}})));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->frames.size(), 1u);
    ASSERT_EQ(c->frames[0]->painters.size(), 1u);
    sui::spainter* p = c->frames[0]->painters[0];
    EXPECT_EQ(p->get_type(), sui::sui_type_image);
    EXPECT_EQ(p->name, "child");
    // One positive and one negative coordinate, so swapped axes or a lost sign would both fail.
    EXPECT_EQ(p->get_x(), 7);
    EXPECT_EQ(p->get_y(), -8);
    EXPECT_FLOAT_EQ(p->scale_x, 2.0f);
    EXPECT_FLOAT_EQ(p->scale_y, 0.5f);
    EXPECT_EQ(p->touch_event, 1);
    EXPECT_EQ(p->drag_event, 1);
    EXPECT_EQ(p->get_alpha(), 128);
    EXPECT_EQ(p->spare, 9);
    EXPECT_EQ(p->get_layout(), 3);
    // Painters: 15 began, 16 moved, 17 end, 18 cancel (the element's order is begin, cancel, move, end).
    EXPECT_STREQ(p->get_on_touch_began(), "began");
    EXPECT_STREQ(p->get_on_touch_moved(), "moved");
    EXPECT_STREQ(p->get_on_touch_end(), "ended");
    EXPECT_STREQ(p->get_on_touch_cancel(), "cancelled");
    // The drag callbacks run start, cancel, enter, out, end under keys 19 to 23, the same order as
    // the element's keys 12 to 16. Just the touch callbacks differ in order between the two
    // records.
    EXPECT_EQ(p->on_drag_start, "ds");
    EXPECT_EQ(p->on_drag_cancel, "dc");
    EXPECT_EQ(p->on_drag_enter, "de");
    EXPECT_EQ(p->on_drag_out, "do");
    EXPECT_EQ(p->on_drag_end, "dd");
    // The record has neither key 0 nor a reference target, and it still loads in this encoded
    // form. The decoded-map form is stricter and refuses a painter without key 0.
    EXPECT_EQ(p->ref.get_kind(), sui::sdata_ref::none);
    EXPECT_EQ(p->get_sdata(), nullptr);
}

TEST_F(record_test, painter_kinds_own_fields_and_defaults) {
    // One row per painter kind: the keys written beyond the base ones, and a check on the finished
    // painter. The checks return void because ASSERT macros need that; a failed ASSERT leaves the
    // check alone, and the loop goes on to the next kind.
    struct row {
        unsigned kind;
        std::vector<sui_writer::field> own;
        std::function<void(sui::spainter*)> check;
    };
    const std::vector<row> rows = {
        {1,
         {{25, u8(1)}, {26, u8(1)}},
         [](sui::spainter* p) {
             auto* i = dynamic_cast<sui::spainter_image*>(p);
             ASSERT_NE(i, nullptr);
             EXPECT_EQ(i->flip_x, 1);
             EXPECT_EQ(i->flip_y, 1);
         }},
        {10,
         {{25, text("hello")}, {26, i32(80)}, {27, i32(20)}},
         [](sui::spainter* p) {
             // Kind 10 is the text box among elements, yet its painter is reached as a label
             // painter. Keys 25 to 27 are text, width and height here, so a key's meaning depends
             // on the painter class.
             auto* l = dynamic_cast<sui::spainter_label*>(p);
             ASSERT_NE(l, nullptr);
             EXPECT_STREQ(l->get_text(), "hello");
             EXPECT_EQ(l->width, 80);
             EXPECT_EQ(l->height, 20);
         }},
        {3,
         {{25, i32(1)},
          {26, i32(2)},
          {27, i32(30)},
          {28, i32(40)},
          {29, i32(3)},
          {30, u8(1)},
          {31, u32(0xFF00FF00u)}},
         [](sui::spainter* p) {
             auto* l = dynamic_cast<sui::spainter_line*>(p);
             ASSERT_NE(l, nullptr);
             EXPECT_EQ(l->get_x1(), 1);
             EXPECT_EQ(l->get_y1(), 2);
             EXPECT_EQ(l->get_x2(), 30);
             EXPECT_EQ(l->get_y2(), 40);
             EXPECT_EQ(l->get_line_width(), 3);
             EXPECT_EQ(l->get_style(), 1);
             EXPECT_EQ(l->get_color(), 0xFF00FF00u);
         }},
        {5,
         {{25, i32(-3)}, {26, i32(4)}},
         [](sui::spainter* p) {
             // A negative offset next to a positive one checks both the sign and the order of the
             // two keys.
             auto* a = dynamic_cast<sui::spainter_animation*>(p);
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->offset_x, -3);
             EXPECT_EQ(a->offset_y, 4);
         }},
        {9,
         {},
         [](sui::spainter* p) {
             // No own keys for kind 9, so the playback settings show their defaults: looping, from
             // frame 0, no restart, repeat count -1. The next row sets the same four members
             // through keys 25 to 28.
             auto* c = dynamic_cast<sui::spainter_component*>(p);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->loop, 1);
             EXPECT_EQ(c->start_frame, 0);
             EXPECT_EQ(c->restart, 0);
             EXPECT_EQ(c->repeat_count, -1);
         }},
        {13,
         {{25, u8(0)}, {26, i32(2)}, {27, u8(1)}, {28, i32(5)}},
         [](sui::spainter* p) {
             // Kind 13 shares the component painter class. Each value is the opposite of or
             // different from the default checked in the previous row, so an ignored key cannot
             // pass.
             auto* c = dynamic_cast<sui::spainter_component*>(p);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->loop, 0);
             EXPECT_EQ(c->start_frame, 2);
             EXPECT_EQ(c->restart, 1);
             EXPECT_EQ(c->repeat_count, 5);
         }},
        {4,
         {{30, i32(100)}, {31, i32(0)}, {25, u8(0)}},
         [](sui::spainter* p) {
             // The minimum is larger than the maximum on purpose: the reader must store 100 and 0
             // as they are, without swapping or clamping them. Key 25 is the loop flag for this
             // class.
             auto* g = dynamic_cast<sui::spainter_progress*>(p);
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->minimum, 100);
             EXPECT_EQ(g->maximum, 0);
             EXPECT_EQ(g->loop, 0);
         }},
        {14,
         {},
         [](sui::spainter* p) {
             // Kind 14 uses the progress painter too and shows its default range, 0 to 100.
             auto* g = dynamic_cast<sui::spainter_progress*>(p);
             ASSERT_NE(g, nullptr);
             EXPECT_EQ(g->minimum, 0);
             EXPECT_EQ(g->maximum, 100);
         }},
        {15,
         {{30, i32(2)}, {31, i32(6)}},
         [](sui::spainter* p) {
             // Keys 30 and 31 are spacings here, while in the progress painter above they are the
             // range.
             auto* r = dynamic_cast<sui::spainter_richbox*>(p);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->line_spacing, 2);
             EXPECT_EQ(r->item_spacing, 6);
         }},
        {12,
         {{25, u32(0xFF00FF00u)}, {26, u32(0x00123456u)}, {27, i32(30)}, {28, i32(40)}},
         [](sui::spainter* p) {
             // The border colour has a zero top byte and must come back unchanged: reading does
             // not fill in an alpha. Alpha is dealt with later, in paint_color.
             auto* r = dynamic_cast<sui::spainter_rectangle*>(p);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->get_width(), 30);
             EXPECT_EQ(r->get_height(), 40);
             EXPECT_EQ(r->fill_color, 0xFF00FF00u);
             EXPECT_EQ(r->border_color, 0x00123456u);
         }},
        {18,
         {{25, i32(9)}},
         [](sui::spainter* p) {
             // Key 25 is written but the check looks for no member that holds it. The painter must
             // still load with the right type, and without key 5 its name is empty.
             EXPECT_EQ(p->get_type(), sui::sui_type_conveyor);
             EXPECT_EQ(p->name, "");
         }},
    };
    for (const row& r : rows) {
        // Wraps the row's painter in a component with a single frame, since painters are read as
        // part of a frame. The frame and painter counts are asserted first because a painter that
        // fails takes its frame with it, leaving nothing to index.
        auto* c = dynamic_cast<sui::sdata_component*>(
            one(6, fields({{23, list({frame({{r.kind, fields(r.own)}})})}})));
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->frames.size(), 1u) << r.kind;
        ASSERT_EQ(c->frames[0]->painters.size(), 1u) << r.kind;
        sui::spainter* p = c->frames[0]->painters[0];
        // A painter without an alpha draws opaque.
        EXPECT_EQ(p->get_alpha(), 255) << r.kind;
        // Called through the base pointer; the row's check does the cast to the class it expects.
        r.check(p);
    }
}

TEST_F(record_test, rectangle_colour_takes_the_painter_alpha_above_0x00ffffff) {
    sui::spainter_rectangle r(sui::sui_type_rectangle, nullptr);
    r.alpha = 128;
    // The colour's top byte is replaced by the painter's alpha, not multiplied with it: 128 is
    // 0x80, so 0xFF00FF00 becomes 0x8000FF00.
    EXPECT_EQ(r.paint_color(0xFF00FF00u), 0x8000FF00u);
    EXPECT_EQ(r.paint_color(0x0000FF00u), 0x0000FF00u);
    // The two sides of the limit. 0x00FFFFFF itself is left alone, while 0x01000000, the first
    // value above it, has its top byte 0x01 replaced by 0x80.
    EXPECT_EQ(r.paint_color(0x00FFFFFFu), 0x00FFFFFFu);
    EXPECT_EQ(r.paint_color(0x01000000u), 0x80000000u);
}

TEST_F(record_test, frames_end_at_the_first_that_fails) {
    sio_data good = frame({{1, fields({{5, text("a")}})}, {12, fields({{5, text("b")}})}});
    // The kind 1 painter comes first and is valid, so this shows that a bad second painter
    // discards the frame as a whole instead of leaving it half filled.
    sio_data unknown_kind = frame({{1, fields({})}, {16, fields({})}});
    // The good frame at the end must not appear: reading stops at the failure rather than stepping
    // over it. Skipping is reserved for entries that are not maps, such as the 5.
    auto* c = dynamic_cast<sui::sdata_component*>(
        one(6, fields({{23, list({good, i32(5), good, unknown_kind, good})}})));
    ASSERT_NE(c, nullptr);
    // The int entry is skipped; the frame with kind 16 ends the list; the frames before it stay.
    ASSERT_EQ(c->frames.size(), 2u);
    ASSERT_EQ(c->frames[1]->painters.size(), 2u);
    EXPECT_EQ(c->frames[1]->painters[0]->name, "a");
    EXPECT_EQ(c->frames[1]->painters[1]->get_type(), sui::sui_type_rectangle);

    // A map without key 25 fails the frame; a key 25 that is not a list gives a frame without painters;
    // a pair whose second entry is not a map is skipped.
    sio_data no_25 = fields({{24, i32(1)}});
    sio_data not_list = fields({{25, i32(3)}});
    // The first pair is kind 1 with an integer where a map belongs; the second is kind 12 with a
    // proper map. Reading must move on by a full pair, or the 12 would be taken out of step.
    sio_data skip_pair = fields({{25, list({i32(1), i32(7), i32(12), fields({{5, text("kept")}})})}});
    // Expected in order: not_list gives an empty frame, skip_pair gives a frame with one painter,
    // no_25 ends the list, and the last good frame is not reached.
    c = dynamic_cast<sui::sdata_component*>(one(6, fields({{23, list({not_list, skip_pair, no_25, good})}})));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->frames.size(), 2u);
    EXPECT_TRUE(c->frames[0]->painters.empty());
    ASSERT_EQ(c->frames[1]->painters.size(), 1u);
    EXPECT_EQ(c->frames[1]->painters[0]->name, "kept");
}

TEST_F(record_test, progress_thumb_and_list_indicators) {
    // The thumb is a single painter stored directly under key 28, built by the writer's painter()
    // from a kind and a field map, without a frame around it.
    auto* g = dynamic_cast<sui::sdata_process*>(
        one(4, fields({{25, i32(3)}, {26, i32(-2)}, {28, painter(1, fields({{5, text("thumb")}}))}})));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->thumb_x, 3);
    EXPECT_EQ(g->thumb_y, -2);
    ASSERT_NE(g->thumb, nullptr);
    EXPECT_EQ(g->thumb->name, "thumb");

    // Keys 28 to 32 map to indicators 0 to 4, that is key minus 28. Key 31 is left out of this
    // record, so index 3 tests an absent key and index 2 a value of the wrong type.
    auto* l = dynamic_cast<sui::sdata_list*>(
        one(7, fields({{28, fields({{1, i32(7)}, {15, painter(12, fields({{5, text("bar")}}))}})},
                       {29, fields({{15, painter(16, fields({}))}})},
                       {30, i32(4)},
                       {32, fields({})}})));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->indicators[0], nullptr);
    EXPECT_EQ(l->indicators[0]->setting_1, 7);
    ASSERT_NE(l->indicators[0]->get_painter(), nullptr);
    EXPECT_EQ(l->indicators[0]->get_painter()->name, "bar");
    // An unknown painter kind: an indicator without a painter.
    ASSERT_NE(l->indicators[1], nullptr);
    EXPECT_EQ(l->indicators[1]->get_painter(), nullptr);
    // Not a map: no indicator.
    EXPECT_EQ(l->indicators[2], nullptr);
    EXPECT_EQ(l->indicators[3], nullptr);
    // An empty map: the indicator's defaults.
    ASSERT_NE(l->indicators[4], nullptr);
    const sui::sindicate& d = *l->indicators[4];
    // Listed in the order of setting_1 to setting_13. Index i in the arrays is setting i + 1,
    // which is also the number shown when a check fails.
    const int defaults[13] = {2, 0, 180, 255, 400, 0, 255, 180, 400, 0, 1, 10, 0};
    const int got[13] = {d.setting_1,  d.setting_2,  d.setting_3, d.setting_4, d.setting_5,
                         d.setting_6,  d.setting_7,  d.setting_8, d.setting_9, d.setting_10,
                         d.setting_11, d.setting_12, d.setting_13};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(got[i], defaults[i]) << "setting " << i + 1;
    // The copy the list makes of an indicator's settings.
    sui::sindicate copy(*l->indicators[0]);
    EXPECT_EQ(copy.setting_1, 7);
    // The copy starts with a count of its own, 1, instead of taking over the count of the
    // indicator it was made from.
    EXPECT_EQ(copy.get_ref(), 1);
}

TEST_F(record_test, image_texture_by_index_with_a_repeated_key) {
    // An encoded map may repeat a key: the later valid index replaces the earlier texture.
    clib::sdata_map_writer* w = clib::sdata_map_writer::create();
    // The indices arrive as 0, 5, 1. With three texture slots, 5 is out of range and must not
    // disturb the result, and the last one, 1, has to win.
    w->write(i32(18), i32(0));
    w->write(i32(18), i32(5));
    w->write(i32(18), i32(1));
    sio_data repeated(static_cast<clib::sdata_map*>(w));
    // The value is built from the map before the writer is deleted and is used afterwards, so this
    // order matters.
    clib::sdata_map_writer::del(w);
    sui_writer::library lib;
    lib.ress({{0, "first"}, {0, "second"}}).elem({{1, repeated}, {1, fields({{18, i32(2)}})}});
    sui::sdata_library* l = load("img", lib);
    ASSERT_NE(l, nullptr);
    // Two resources are written but the count is 3, and the slot at index 2 holds null. Code that
    // walks the textures by count has to expect a null entry.
    ASSERT_EQ(l->get_texture_count(), 3u);
    EXPECT_EQ(l->get_texture(2), nullptr);
    auto* a = dynamic_cast<sui::sdata_image*>(l->get_sdata(0u));
    auto* b = dynamic_cast<sui::sdata_image*>(l->get_sdata(1u));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->get_texture(), l->get_texture(1));
    // Texture 0 is back at a count of 1, so the image gave up the reference when index 1 replaced
    // it. Texture 1 stands at 2 because the image still holds it. A missed release or a missed
    // retain would change one of these numbers.
    EXPECT_EQ(l->get_texture(0)->get_ref(), 1);
    EXPECT_EQ(l->get_texture(1)->get_ref(), 2);
    // Index 2 equals the texture count: no texture.
    EXPECT_EQ(b->get_texture(), nullptr);
}

TEST_F(record_test, decoded_map_forms_require_the_base_keys) {
    clib::sio_data full = base_fields();
    sui::sdata_label label(sui::sui_type_label, nullptr);
    // The base keys alone are enough for a label: its own fields may be absent and keep their
    // defaults.
    EXPECT_EQ(label.unserialize(full.get_map()), 1);
    EXPECT_EQ(label.name, "panel");
    EXPECT_FLOAT_EQ(label.border_offset, 0.8f);
    // Adds a label key to the same map and reads it into the same object again, so a second
    // unserialize on a filled element must also succeed.
    full.get_map()->write(i32(19), f32(12.0f));
    EXPECT_EQ(label.unserialize(full.get_map()), 1);
    EXPECT_FLOAT_EQ(label.font_size, 12.0f);
    for (unsigned missing = 1; missing <= 16; ++missing) {
        clib::sdata_map* m = clib::sdata_map::create();
        for (const auto& e : *full.get_map())
            if (sui::field::key_of(e.first) != missing) m->write(e.first, e.second);
        // A fresh element for each round, so no value from an earlier read can hide a missing key.
        sui::sdata d(sui::sui_type_line, nullptr);
        EXPECT_EQ(d.unserialize(m), 0) << "without key " << missing;
        clib::sdata_map::del(m);
    }

    // Painters: 5 to 23 and the reference keys; a nested painter is a map with its kind under key 4.
    auto painter_map = [](const std::vector<sui_writer::field>& extra, int skip) {
        clib::sdata_map* m = clib::sdata_map::create();
        for (const auto& f : painter_base())
            if (int(f.first) != skip) m->write(i32(int(f.first)), f.second);
        for (const auto& f : extra)
            if (int(f.first) != skip) m->write(i32(int(f.first)), f.second);
        sio_data v(m);
        clib::sdata_map::del(m);
        return v;
    };
    struct row {
        std::vector<sui_writer::field> ref;
        int skip;
        int expected;
    };
    // Key 0 is required and decides what else is needed: 255 needs no target, 1 needs the text
    // under key 2, and 0 needs the number under key 1. Text under key 2 does not satisfy kind 0.
    // The second row drops base key 12 and must fail although its reference is complete.
    for (const row& r : {row{{{0, u8(255)}}, -1, 1}, row{{{0, u8(255)}}, 12, 0}, row{{}, -1, 0},
                         row{{{0, u8(1)}, {2, text("x:y")}}, -1, 1}, row{{{0, u8(1)}}, -1, 0},
                         row{{{0, u8(0)}, {1, u16(3)}}, -1, 1}, row{{{0, u8(0)}, {2, text("x:y")}}, -1, 0}}) {
        sui::spainter_image p(sui::sui_type_image, nullptr);
        // The value returned by painter_map is a temporary that lives until the end of this
        // statement, so the map pointer is valid during the read but must not be kept after it.
        EXPECT_EQ(p.unserialize(painter_map(r.ref, r.skip).get_map()), r.expected);
    }
    sui::sdata_component_frame f(nullptr);
    sio_data decoded_painter = painter_map({{0, u8(255)}, {4, i32(12)}, {27, i32(9)}}, -1);
    clib::sdata_map* fm = clib::sdata_map::create();
    // The list holds the painter map alone, without a kind number in front as in the encoded form.
    // Key 4 with value 12 is what makes the frame create a rectangle, and key 27 gives its width
    // of 9.
    fm->write(i32(25), list({decoded_painter}));
    EXPECT_EQ(f.unserialize(fm), 1);
    ASSERT_EQ(f.painters.size(), 1u);
    auto* rect = dynamic_cast<sui::spainter_rectangle*>(f.painters[0]);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->get_width(), 9);
    clib::sdata_map::del(fm);
}

TEST_F(record_test, stream_form_reads_base_values_in_key_order) {
    // A stream has no keys, so position alone identifies a value. The writes must follow keys 1 to
    // 16: the name, four ints, two bytes and nine strings, cb0 for key 8 up to cb8 for key 16.
    clib::somem_stream out;
    out.write_string("name");
    for (int v : {10, 20, 1, 2}) out.write_int(v);
    out.write_uchar(1);
    out.write_uchar(0);
    for (int i = 0; i < 9; ++i) out.write_string("cb" + std::to_string(i));
    // Copied before the two ints are added, so the plain stream stays as it is for the failing
    // cases further down.
    clib::somem_stream with_conveyor(out);
    with_conveyor.write_int(99);
    with_conveyor.write_int(1);

    clib::simem_stream in(out.get_data(), out.get_data_size(), false);
    sui::sdata d(sui::sui_type_rectangle, nullptr);
    ASSERT_EQ(d.unserialize(&in), 1);
    EXPECT_EQ(d.name, "name");
    EXPECT_EQ(d.width, 10);
    EXPECT_EQ(d.height, 20);
    EXPECT_EQ(d.origin_x, 1);
    EXPECT_EQ(d.origin_y, 2);
    EXPECT_EQ(d.touch_event, 1);
    EXPECT_EQ(d.script_begin, "cb0");
    EXPECT_EQ(d.script_drag_end, "cb8");

    clib::simem_stream in2(with_conveyor.get_data(), with_conveyor.get_data_size(), false);
    sui::sdata_conveyor c(sui::sui_type_conveyor, nullptr);
    // The base values are consumed first, which leaves the reader at 99 and 1 for speed and mode.
    // Reading them in another order would misplace what follows.
    ASSERT_EQ(c.unserialize(&in2), 1);
    EXPECT_EQ(c.speed, 99);
    EXPECT_EQ(c.mode, 1);
    // The conveyor's own values are missing from the plain stream.
    clib::simem_stream in3(out.get_data(), out.get_data_size(), false);
    sui::sdata_conveyor c2(sui::sui_type_conveyor, nullptr);
    // Unlike the encoded form, where an absent conveyor key just leaves the default, a stream that
    // ends before the element's own values is a failure.
    EXPECT_EQ(c2.unserialize(&in3), 0);
    // One byte less cuts into the last string, so even a shortfall at the very end must be
    // reported as 0.
    clib::simem_stream cut(out.get_data(), out.get_data_size() - 1, false);
    sui::sdata d2(sui::sui_type_rectangle, nullptr);
    EXPECT_EQ(d2.unserialize(&cut), 0);
}

}  // namespace

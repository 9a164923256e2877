// test-labels: unit
// Components from UI libraries: frames built from painter records, the timing and start frame of the
// record, painter settings over the element's (a button's loop on and off), and children added by
// library path with a placeholder that the component's own replace swaps for the element on arrival.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/android/android_log.h"
#include "sui/sbutton.h"
#include "sui/scomponent.h"
#include "sui/sdown.h"
#include "sui/smanager.h"
#include "tests/sui/recording_down.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/manual_tick.h"
#include "tests/support/sui_fixture.h"

namespace {

using namespace sui_writer;
using clib::sio_data;
using test_widgets::recording_down;

sio_data child(const char* name, int x, int y) {
    return fields({{5, text(name)}, {6, i32(x)}, {7, i32(y)}});
}

// A component of three frames: "a"; "b" and "c"; "d", timed 50 ms, no loop, start frame 1, two runs,
// restarting on each run unless told otherwise.
sio_data panel(int restart = 1) {
    return fields(
        {{1, text("panel")},
         {18, i32(50)},
         {19, u8(0)},
         {20, i32(1)},
         {21, u8(std::uint8_t(restart))},
         {22, i32(2)},
         {23, list({frame({{6, child("a", 1, 2)}}), frame({{9, child("b", 3, 4)}, {13, child("c", 5, 6)}}),
                    frame({{6, child("d", 7, 8)}})})}});
}

class component_lib : public test_support::sui_fixture {
protected:
    test_support::manual_tick tick{0};
    sui::smanager& ui = sui::smanager::get_instance();
    sui::sdown_manager& downs = sui::sdown_manager::get_instance();
    recording_down* down = nullptr;

    void SetUp() override {
        sui_fixture::SetUp();
        down = new recording_down;
        downs.set_down(down);
        ui.set_default_ui_path("ui/");
    }
    void TearDown() override {
        downs.clear();
        downs.set_down(nullptr);
        down->del_ref();
        ui.set_default_ui_path("");
        sui_fixture::TearDown();
    }
    clib::ref_ptr<sui::scomponent> built(const char* path) {
        sui::sbase* w = ui.load_lib(path);
        auto* c = dynamic_cast<sui::scomponent*>(w);
        if (!c && w) w->del_ref();
        return clib::ref_ptr<sui::scomponent>::adopt(c);
    }
    static std::vector<std::string> shown(sui::scomponent* c) {
        std::vector<std::string> out;
        for (sui::sbase* w : c->get_show_list()) out.push_back(w->get_name());
        return out;
    }
};

TEST_F(component_lib, frames_timing_and_start_frame_come_from_the_record) {
    sui_writer::library lib;
    lib.elem({{6, panel()}});
    put("ui/c.sui", lib);
    clib::ref_ptr<sui::scomponent> c = built("c:panel");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get_frame_count(), 3);
    EXPECT_EQ(c->get_delay(), 50);
    EXPECT_FALSE(c->get_loop());
    EXPECT_EQ(c->get_start_frame(), 1u);
    EXPECT_EQ(c->get_rep_count(), 2);
    EXPECT_EQ(c->get_cur_frame(), 1);
    EXPECT_EQ(shown(c.get()), (std::vector<std::string>{"b", "c"}));
    for (sui::sbase* w : c->get_show_list()) EXPECT_EQ(w->get_parent(), c.get());
    EXPECT_EQ(c->get_frame(1)->get_child(0)->get_type(), sui::sui_type_button);
    EXPECT_EQ(c->get_frame(1)->get_child(1)->get_type(), sui::sui_type_checkbox);
    EXPECT_EQ(c->get_frame(1)->get_child(1)->get_x(), 5);
    EXPECT_EQ(c->get_frame(1)->get_child(1)->get_y(), 6);

    // Stepping on the tick: one frame per 50 ms from the start frame.
    ASSERT_TRUE(c->start_run());
    c->update(16);
    tick.advance(50);
    c->update(16);
    EXPECT_EQ(c->get_cur_frame(), 2);
    EXPECT_EQ(shown(c.get()), (std::vector<std::string>{"d"}));
}

TEST_F(component_lib, the_first_start_keeps_the_records_start_frame_without_restart) {
    sui_writer::library lib;
    lib.elem({{6, panel(0)}});
    put("ui/k.sui", lib);
    clib::ref_ptr<sui::scomponent> c = built("k:panel");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->get_cur_frame(), 1);
    ASSERT_TRUE(c->start_run());
    EXPECT_EQ(c->get_cur_frame(), 1);
    EXPECT_EQ(shown(c.get()), (std::vector<std::string>{"b", "c"}));
}

TEST_F(component_lib, painter_settings_override_the_element_and_decide_a_buttons_loop) {
    sio_data button = fields({{1, text("ok")}, {19, u8(0)}, {23, list({frame({}), frame({})})}});
    sio_data placed_default = fields({{0, u8(0)}, {1, u16(0)}, {5, text("default")}});
    sio_data placed_off = fields({{0, u8(0)}, {1, u16(0)}, {25, u8(0)}});
    sio_data placed_all =
        fields({{0, u8(0)}, {1, u16(0)}, {25, u8(1)}, {26, i32(1)}, {27, u8(1)}, {28, i32(3)}});
    sui_writer::library lib;
    lib.elem({{9, button},
              {6, fields({{1, text("holder")},
                          {23, list({frame({{9, placed_default}, {9, placed_off}, {9, placed_all}})})}})}});
    put("ui/b.sui", lib);

    // The element alone: its loop off.
    clib::ref_ptr<sui::scomponent> alone = built("b:ok");
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->get_type(), sui::sui_type_button);
    EXPECT_FALSE(alone->get_loop());

    clib::ref_ptr<sui::scomponent> holder = built("b:holder");
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->get_frame(0)->get_element_count(), 3u);
    auto at = [&](unsigned i) { return dynamic_cast<sui::sbutton*>(holder->get_frame(0)->get_child(i)); };
    ASSERT_NE(at(0), nullptr);
    // A painter without key 25 turns the loop on: records decide, whatever the button's own default.
    EXPECT_TRUE(at(0)->get_loop());
    EXPECT_STREQ(at(0)->get_name(), "default");
    EXPECT_EQ(at(0)->get_frame_count(), 2);
    EXPECT_EQ(at(0)->get_cur_frame(), 0);
    EXPECT_FALSE(at(1)->get_loop());
    EXPECT_TRUE(at(2)->get_loop());
    EXPECT_EQ(at(2)->get_start_frame(), 1u);
    EXPECT_EQ(at(2)->get_cur_frame(), 1);
    EXPECT_EQ(at(2)->get_rep_count(), 3);
}

TEST_F(component_lib, a_library_referring_to_itself_goes_one_update_after_its_last_widget) {
    sui_writer::library lib;
    lib.elem({{6, fields({{1, text("outer")},
                          {23, list({frame({{6, fields({{0, u8(1)}, {2, text("selfie:inner")}})}})})}})},
              {6, fields({{1, text("inner")}, {2, i32(17)}})}});
    put("ui/selfie.sui", lib);
    clib::ref_ptr<sui::scomponent> c = built("selfie:outer");
    ASSERT_TRUE(c);
    sui::sbase* inner = c->get_frame(0)->get_child(0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->get_width(), 17);
    sui::sdata_manager& libs = sui::sdata_manager::get_instance();
    // The manager, the component and its child: the reference by name into its own library is not one.
    EXPECT_EQ(libs.get_library("selfie")->get_ref(), 3);
    ui.update(16);
    EXPECT_TRUE(libs.contain("selfie"));
    c.reset();
    ui.update(16);
    EXPECT_FALSE(libs.contain("selfie"));
}

// A component named name whose one frame places count components, each built from element index.
sio_data placing(const std::string& name, unsigned count, unsigned index) {
    std::vector<std::pair<unsigned, sio_data>> painters(count,
                                                        {6, fields({{0, u8(0)}, {1, u16(int(index))}})});
    return fields({{1, text(name.c_str())}, {23, list({frame(painters)})}});
}

TEST_F(component_lib, loads_past_the_widget_limits_are_refused_whole) {
    // f0 .. f16: each places two of the next, so f1 makes 2^16 - 1 widgets and f0 2^17 - 1. c0 .. c64:
    // each places one of the next, so c1 nests 64 deep and c0 65. "self" places itself.
    sui_writer::library lib;
    std::vector<sui_writer::element> elements;
    for (unsigned k = 0; k < 16; ++k) elements.push_back({6, placing("f" + std::to_string(k), 2, k + 1)});
    elements.push_back({6, fields({{1, text("f16")}})});
    for (unsigned k = 0; k < 64; ++k) elements.push_back({6, placing("c" + std::to_string(k), 1, 18 + k)});
    elements.push_back({6, fields({{1, text("c64")}})});
    elements.push_back({6, placing("self", 1, 82)});
    lib.elem(elements);
    put("ui/deep.sui", lib);

    struct row {
        const char* element;
        const char* refusal;  // null: it builds
    };
    const row rows[] = {
        {"deep:f0", "[UI ERROR] load refused: more than 65536 widgets\n"},          {"deep:f1", nullptr},
        {"deep:c0", "[UI ERROR] load refused: more than 64 levels of nesting\n"},   {"deep:c1", nullptr},
        {"deep:self", "[UI ERROR] load refused: more than 64 levels of nesting\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.element);
        platform::scoped_log_capture log;
        clib::ref_ptr<sui::scomponent> c = built(r.element);
        if (r.refusal) {
            EXPECT_FALSE(c);
            EXPECT_TRUE(log.contains(r.refusal));
            continue;
        }
        ASSERT_TRUE(c);
        EXPECT_FALSE(log.contains("refused"));
        // Down the first child of every level to the innermost element.
        unsigned levels = 1;
        for (sui::scomponent* w = c.get(); w->get_frame_count() > 0; ++levels)
            w = dynamic_cast<sui::scomponent*>(w->get_frame(0)->get_child(0));
        EXPECT_EQ(levels, r.element == std::string("deep:f1") ? 16u : 64u);
    }
}

TEST_F(component_lib, children_by_path_with_download_on_and_off) {
    sui_writer::library lib;
    lib.elem({{6, fields({{1, text("here")}})}, {6, fields({{1, text("stand_in")}})}});
    put("ui/have.sui", lib);
    clib::ref_ptr<sui::scomponent> c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    clib::ref_ptr<sui::sbase> fallback = clib::ref_ptr<sui::sbase>::adopt(new test_widgets::box());
    fallback->set_name("fallback");

    EXPECT_FALSE(c->add(0, static_cast<const char*>(nullptr), fallback.get(), true));
    EXPECT_TRUE(c->add(0, "have:here", fallback.get(), true));
    EXPECT_STREQ(c->get_frame(0)->get_child(0)->get_name(), "here");
    // Download off: the fallback itself; without one, nothing.
    EXPECT_TRUE(c->add(0, "gone:x", fallback.get(), false));
    EXPECT_EQ(c->get_frame(0)->get_child(1), fallback.get());
    EXPECT_FALSE(c->add(0, "gone:x", static_cast<sui::sbase*>(nullptr), false));
    EXPECT_TRUE(down->files.empty());

    // Download on: a placeholder drawing the fallback, at the index asked for.
    clib::ref_ptr<sui::sbase> second = clib::ref_ptr<sui::sbase>::adopt(new test_widgets::box());
    EXPECT_TRUE(c->add(0, 0u, "far/late:two", second.get(), true));
    auto* p = dynamic_cast<sui::stemp*>(c->get_frame(0)->get_child(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_replace(), second.get());
    EXPECT_EQ(p->get_parent(), c.get());
    // Drawing the component draws the fallback in the placeholder's place.
    auto* stand = static_cast<test_widgets::box*>(second.get());
    c->visit(0, 0, 1, 1, 1, false);
    EXPECT_EQ(stand->draws, 1);
    // The replacement form: the placeholder draws the named element.
    EXPECT_TRUE(c->add(1, "late:one", "have:stand_in"));
    auto* q = dynamic_cast<sui::stemp*>(c->get_frame(1)->get_child(0));
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->get_replace(), nullptr);
    EXPECT_STREQ(q->get_replace()->get_name(), "stand_in");
    EXPECT_EQ(down->files, (std::vector<std::string>{"far/late.sui", "ui/late.sui"}));

    // Arrival: the component's replace swaps each placeholder for its element, in place.
    sui_writer::library late;
    late.elem({{6, fields({{1, text("one")}})}, {9, fields({{1, text("two")}})}});
    put("far/late.sui", late);
    put("ui/late.sui", late);
    downs.complete("far/late.sui", sui::sui_file_down_ok);
    downs.complete("ui/late.sui", sui::sui_file_down_ok);
    sui::sbase* two = c->get_frame(0)->get_child(0);
    EXPECT_STREQ(two->get_name(), "two");
    EXPECT_EQ(two->get_type(), sui::sui_type_button);
    EXPECT_EQ(two->get_parent(), c.get());
    EXPECT_STREQ(c->get_frame(1)->get_child(0)->get_name(), "one");
    EXPECT_EQ(c->get_frame(0)->get_element_count(), 3u);
    // Frame 0 is shown: its show list has the element too.
    EXPECT_EQ(shown(c.get()), (std::vector<std::string>{"two", "here", "fallback"}));
}

}  // namespace

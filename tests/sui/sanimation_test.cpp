// test-labels: gl
// The animation widget and its base on the test clock: the frame step and loop counting (no frame ever
// set, interval 0), stop frames, spare states, view geometry, pixel-mask and rectangle hit tests, parts
// loaded at once and in the background (all appear together, a part failing after the others arrived,
// deliveries for removed or loaded parts, a widget destroyed while loads wait), the loaded and loop-end
// scripts, the common settings with their exclusions and resets, key-frame and file times, attached
// widgets; and, drawn by the engine's frame and read back as pixels: two parts at their anchor with
// flip, y offset and z order, three parts appearing in one frame, and the click animation at a touch.
#include "sui/sanimation.h"

#include <gtest/gtest.h>

#include "platform/engine/director.h"
#include "platform/engine/touch_dispatcher.h"
#include "sui/sbase_factory.h"
#include "sui/smanager.h"
#include "sui/spainter.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/animation_fixture.h"

namespace {

using anim_test::factory_double;
using anim_test::solid_animation;
using rgba = texture_test::rgba;
using sui::sanimation;

constexpr rgba red{250, 0, 0, 255};
constexpr rgba green{0, 250, 0, 255};
constexpr rgba blue{0, 0, 250, 255};
constexpr rgba clear{0, 0, 0, 0};

class animation_widget : public anim_test::anim_files, protected test_support::script_host {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    sanimation* a = nullptr;

    void SetUp() override {
        anim_files::SetUp();
        open({});
        ASSERT_EQ(run("log = {}\n"
                      "function loaded(id, n) log[#log + 1] = 'loaded ' .. n; return true end\n"
                      "function loop_end(id, n) log[#log + 1] = 'loop ' .. n; return true end\n"
                      "function touched(e) log[#log + 1] = e.type; return true end\n"),
                  "");
        root->add_child(&m);
        // The manager spans the scene, so window positions of its widgets land on the screen.
        m.set_content_size(root->get_content_size());
        a = new sanimation();
    }
    void TearDown() override {
        if (a) a->del_ref();
        m.clear();
        m.set_content_size({0, 0});
        root->remove_child(&m);
        close();
        anim_files::TearDown();
    }
    std::string script_log() { return anim_test::lua_text(engine, "return table.concat(log, ',')"); }
    sui::animated_resource* resource(std::uint16_t type) {
        return a->get_resource_data(type)->get_resource();
    }
    void expect_pixel(int x, int y, rgba want) {
        rgba got = ctx.pixel(x, y);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 2) << "pixel (" << x << ", " << y << ") " << i;
    }
    void frame() { engine::director::get_instance().main_loop(); }
};

TEST_F(animation_widget, frames_step_by_whole_intervals_only_while_playing) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4, 4, 100));
    tick.set(0);
    a->load_file("ani/a.sad", 1);
    ASSERT_EQ(a->get_res_count(), 1u);
    sui::animated_draw_info* info = a->get_draw_info(resource(1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->frame_clock, 0u);
    a->animated_base::update(500ul);  // not playing yet
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 0);
    a->play();
    a->animated_base::update(250ul);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 1);
    EXPECT_EQ(info->frame_clock, 200u);
    a->animated_base::update(300ul);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 1);
    a->animated_base::update(301ul);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 2);
    a->animated_base::update(100000ul);  // one frame at most, the clock aligned
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 3);
    EXPECT_EQ(info->frame_clock, 99900u);
    // The shown sprites follow the frame.
    ASSERT_EQ(a->get_sprite_layer()->get_children().size(), 1u);
    EXPECT_EQ(a->get_sprite_layer()->get_children()[0], (*info->current)[3][0]);
}

TEST_F(animation_widget, interval_zero_counts_as_one_millisecond) {
    put("ani/zero.sad", solid_animation({250, 0, 0}, 4, 4, 3, 0));
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4, 3, 100));
    tick.set(0);
    a->set_curr_interval(0, 0);
    a->load_file("ani/zero.sad", 1);
    a->load_file("ani/b.sad", 2);
    a->play();
    a->animated_base::update(2ul);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 1);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(2)), 1);  // the override, not its own 100
    int loops = 0;
    EXPECT_TRUE(a->is_frame_end(resource(1), 7, &loops));
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(a->get_play_total_time(std::uint16_t(1), 0), 3u);
}

TEST_F(animation_widget, loop_counts_start_with_the_view_and_end_in_removal_with_events) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4, 4, 250));  // a 1000 ms cycle
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4, 2, 100));
    tick.set(50000);  // no frame is ever set: the loop clock starts at the first view
    a->set_script_ani_loop_end("loop_end");
    a->load_file("ani/a.sad", 7);
    a->load_file("ani/b.sad", 8);
    a->set_loopcount(std::uint16_t(7), 2, true);
    a->update(50999ul);
    EXPECT_EQ(script_log(), "");
    a->update(51000ul);
    EXPECT_EQ(script_log(), "loop 7");
    EXPECT_TRUE(a->is_contain_type(7));
    a->update(51999ul);
    a->update(52000ul);
    EXPECT_EQ(script_log(), "loop 7,loop 7");
    EXPECT_FALSE(a->is_contain_type(7));
    EXPECT_EQ(a->get_res_count(), 1u);
    a->update(60000ul);  // loop count -1: never an event
    EXPECT_EQ(script_log(), "loop 7,loop 7");
}

TEST_F(animation_widget, a_finite_loop_without_removal_stops_on_the_frame_before_the_common_one) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4, 5, 100));
    tick.set(0);
    a->load_file("ani/a.sad", 1);
    a->play();
    a->set_curr_frame(char(3));
    a->update_view();
    a->set_loopcount(std::uint16_t(1), 1, false);
    a->update(500ul);
    EXPECT_TRUE(a->get_stop_by(1));
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 2);
    a->update(900ul);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 2);
}

TEST_F(animation_widget, stop_frames_wrap_and_spare_states_substitute) {
    sad_writer::animation eight = solid_animation({250, 0, 0}, 4, 4, 8);
    sad_writer::animation ten = solid_animation({0, 250, 0}, 4, 4, 10);
    ten.states[0].id = 6;
    put("ani/8.sad", eight);
    put("ani/10.sad", ten);
    a->set_spare_map({{5, 6}, {0, 6}});
    a->load_file("ani/8.sad", 1);
    a->load_file("ani/10.sad", 2);
    a->set_curr_state(5, false);
    a->update_view();
    EXPECT_EQ(a->get_ani_state(resource(1)), 6);  // no state 5; 5 maps to 6, which it lacks too
    EXPECT_EQ(a->get_frame_count(std::uint16_t(1)), 255);
    EXPECT_EQ(a->get_ani_state(resource(2)), 6);
    EXPECT_EQ(a->get_frame_count(std::uint16_t(2)), 10);
    a->set_curr_state(0, false);
    a->update_view();
    EXPECT_EQ(a->get_ani_state(resource(2)), 6);  // 0 is missing, mapped to 6
    a->set_stop_by(1, true);
    a->set_stop_by(2, true);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(1)), 7);
    EXPECT_EQ(a->get_curr_frame(std::uint16_t(2)), 5);
    EXPECT_EQ(a->get_play_total_time(std::uint16_t(5)), 1000u);  // through the spare map
    EXPECT_EQ(a->get_play_total_time(std::uint16_t(9)), 0u);
    a->set_curr_interval(3, 50);
    a->set_curr_interval(3, 80);
    EXPECT_EQ(a->get_curr_interval(3), 50);
}

TEST_F(animation_widget, view_geometry_over_the_shown_sprites) {
    sad_writer::animation a1 = solid_animation({250, 0, 0}, 20, 6, 1, 100, 10, 4);
    a1.states[0].frames[0].push_back({0, 30, -2, 0, 255});  // x 10..50, y -2..10
    put("ani/a.sad", a1);
    a->set_position(100, 200);
    a->load_file("ani/a.sad", 1);
    EXPECT_EQ(a->get_view_width(), 50);
    EXPECT_EQ(a->get_view_height(), 12);
    sui::_srect b = a->get_bounds_by_anchor();
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.y, -2);
    EXPECT_EQ(a->get_view_height_by_anchor(), 2);
    sui::_srect v = a->get_view_rect();
    EXPECT_EQ(v.x, 110);
    EXPECT_EQ(v.y, 198);
    EXPECT_EQ(v.width, 40);
    EXPECT_EQ(v.height, 12);
    a->set_position(0, 0);
    EXPECT_EQ(a->get_view_rect().x, 10);
    clib::vector<std::uint16_t> none{9};
    EXPECT_EQ(a->get_bounds_by_anchor2(none).width, 0);
}

TEST_F(animation_widget, hit_tests_by_mask_with_flip_and_by_rectangles) {
    sad_writer::animation masked = solid_animation({250, 0, 0}, 8, 8);
    masked.masks = sad_writer::hit_masks{};
    masked.masks->scale = 2;
    sad_writer::mask bit = sad_writer::solid_mask(4, 4, false);
    bit.bits[1 * 4 + 2] = true;  // local (2, 1)
    masked.masks->masks = {bit};
    masked.masks->placements = {{0, 3, 0}};
    masked.masks->states = {{0, {{0}}}};
    put("ani/m.sad", masked);
    a->load_file("ani/m.sad", 1);
    ASSERT_TRUE(drain());
    ASSERT_EQ(resource(1)->hit_mask.has_mask, 1);
    a->visit(0, 0, 1, 1, 1, false);          // draw_rect at the origin
    EXPECT_TRUE(a->contain_point({11, 3}));  // gx 5 - 3 = 2, gy 1
    EXPECT_FALSE(a->contain_point({13, 3}));
    EXPECT_FALSE(a->contain_point({6, 1}));  // local x 0 never hits
    a->set_curr_state(0, true);
    a->update_view();
    EXPECT_TRUE(a->contain_point({-11, 3}));
    EXPECT_FALSE(a->contain_point({11, 3}));
}

TEST_F(animation_widget, async_parts_appear_together_and_on_loaded_runs_once) {
    factory_double factory;
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4));
    a->set_script_loaded("loaded");
    int native = 0;
    std::size_t shown_at_load = 0;
    a->set_native_loaded([&](sanimation* w) {
        ++native;
        shown_at_load = w->get_sprite_layer()->get_children().size();
        EXPECT_EQ(script_log(), "");  // the native callback runs first
    });
    a->load_async("ani/a.sad", 1);
    a->load_async("ani/b.sad", 2);
    a->load_async("ani/a.sad", 3);  // the same file again: refused
    EXPECT_EQ(a->get_type_count(), 2u);
    a->load_async_start();
    ASSERT_TRUE(factory.complete(true));
    EXPECT_EQ(native, 0);
    EXPECT_TRUE(a->get_sprite_layer()->get_children().empty());
    ASSERT_TRUE(factory.complete(true));
    EXPECT_EQ(native, 1);
    EXPECT_EQ(shown_at_load, 2u);
    EXPECT_EQ(script_log(), "loaded 0");
    // A second widget finds the files cached: delivered inside load_async_start.
    sanimation* b = new sanimation();
    int b_loaded = 0;
    b->set_native_loaded([&](sanimation*) { ++b_loaded; });
    b->load_async("ani/a.sad", 1);
    b->load_async_start();
    EXPECT_EQ(b_loaded, 1);
    // A delivery for a loaded part is ignored.
    b->ani_res_data_loaded(b->get_resource_data(1));
    EXPECT_EQ(b_loaded, 1);
    EXPECT_EQ(b->get_res_count(), 1u);
    b->del_ref();
}

TEST_F(animation_widget, a_part_failing_after_the_others_arrived_completes_the_count) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    int sign = 1;
    ASSERT_NE(sui::animated_resource_manager::get_instance().load("ani/a.sad", &sign, nullptr, false, -1),
              nullptr);
    int native = 0;
    a->set_native_loaded([&](sanimation*) { ++native; });
    a->load_async("ani/a.sad", 1);     // cached: arrives during the walk
    a->load_async("ani/gone.sad", 2);  // fails afterwards
    a->load_async_start();
    EXPECT_EQ(native, 1);
    EXPECT_EQ(a->get_type_count(), 1u);
    EXPECT_FALSE(a->get_sprite_layer()->get_children().empty());
}

TEST_F(animation_widget, pending_loads_of_a_destroyed_or_changed_widget_are_dropped) {
    factory_double factory;
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4));
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4));
    sanimation* gone = new sanimation();
    int calls = 0;
    gone->set_native_loaded([&](sanimation*) { ++calls; });
    gone->load_async("ani/a.sad", 1);
    gone->load_async_start();
    gone->del_ref();  // its waiting callback is cancelled
    a->load_async("ani/b.sad", 1);
    a->load_async_start();
    a->remove_part(std::uint16_t(1));  // the delivery finds no part
    ASSERT_TRUE(factory.complete());
    ASSERT_TRUE(factory.complete());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(a->get_res_count(), 0u);
    EXPECT_EQ(sui::animated_resource_manager::get_instance().find_cached("ani/a.sad")->get_ref(), 0);
    EXPECT_EQ(sui::animated_resource_manager::get_instance().find_cached("ani/b.sad")->get_ref(), 0);
    // Refusals: a null file, a taken part type.
    a->load_async_ex(nullptr, 4, -1, true);
    EXPECT_EQ(a->get_type_count(), 0u);
    a->load_file("ani/a.sad", 2);
    a->load_file("ani/b.sad", 2);
    EXPECT_EQ(a->get_res_count(), 1u);
    EXPECT_EQ(sui::animated_resource_manager::get_instance().find_cached("ani/b.sad")->get_ref(), 0);
}

TEST_F(animation_widget, a_touch_ending_outside_the_drawn_pixels_is_a_cancel) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 8, 8, 1, 100, 0, 0, 4, 4));
    a->set_position(10, 10);
    a->load_file("ani/a.sad", 1);
    a->set_touch_event(true);
    a->set_script_end("touched");
    a->set_script_canel("touched");
    a->show();
    frame();
    sui::touch_list inside{{1, 12, 12, 12, 12}};
    sui::touch_list beside{{1, 15, 12, 15, 12}};  // the sprite covers 6..14
    EXPECT_TRUE(a->on_touch_end(inside));
    a->on_touch_end(beside);
    EXPECT_EQ(script_log(), "end,canel");
}

TEST_F(animation_widget, the_factory_builds_kind_5_and_its_painter_sets_the_drawing_offset) {
    put("ani/a.sad", solid_animation({250, 0, 0}, 8, 8));
    sui::spainter_animation painter(sui::sui_type_animation, nullptr);
    painter.offset_x = 5;
    painter.offset_y = -3;
    sui::sbase* w = sui::sbase_factory::create_sbase(&painter);
    ASSERT_NE(w, nullptr);
    auto* made = dynamic_cast<sanimation*>(w);
    ASSERT_NE(made, nullptr);
    made->load_file("ani/a.sad", 1);
    ASSERT_EQ(made->get_sprite_layer()->get_children().size(), 1u);
    engine::point p = made->get_sprite_layer()->get_children()[0]->get_position();
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 3);  // y downwards: -3 is 3 up
    w->del_ref();
    sui::sbase* plain = sui::sbase_factory::create_sbase(sui::sui_type_animation);
    EXPECT_NE(dynamic_cast<sanimation*>(plain), nullptr);
    plain->del_ref();
}

// Two parts of four frames in states 0 and 1; part 2 is excluded from every common setting in turn.
TEST_F(animation_widget, common_settings_pass_over_excluded_parts_and_the_resets_bring_them_back) {
    sad_writer::animation two = solid_animation({250, 0, 0}, 4, 4, 4, 100);
    two.states.push_back(two.states[0]);
    two.states[1].id = 1;
    put("ani/a.sad", two);
    put("ani/b.sad", two);
    tick.set(1000);
    a->load_file("ani/a.sad", 1);
    a->load_file("ani/b.sad", 2);
    sui::animated_resource* r1 = resource(1);
    sui::animated_resource* r2 = resource(2);
    a->set_excluded_state(2);
    a->set_excluded_frame(2);
    a->set_excluded_offsety(2);
    a->set_curr_state(1, true);
    a->set_curr_frame(char(2));
    a->set_curr_offsety(7);
    a->update_view();
    EXPECT_EQ(a->get_ani_state(r1), 1);
    EXPECT_EQ(a->get_ani_state(r2), 0);
    EXPECT_EQ(a->get_ani_frame(r1), 2);
    EXPECT_EQ(a->get_ani_frame(r2), 0);
    EXPECT_EQ(a->get_ani_offsety(r1), 7);
    EXPECT_EQ(a->get_ani_offsety(r2), 0);
    EXPECT_TRUE(a->get_is_start_frame(std::uint16_t(2)));
    EXPECT_FALSE(a->get_is_start_frame(std::uint16_t(1)));
    // A part's own state wins over the exclusion and is applied at every rebuild, changed or not.
    a->set_curr_state(std::uint16_t(2), std::uint16_t(1), false);
    a->update_view();
    EXPECT_EQ(a->get_ani_state(r2), 1);
    a->set_curr_frame(std::uint16_t(2), char(3));
    a->update_view();
    EXPECT_TRUE(a->get_is_end_frame(std::uint16_t(2)));
    EXPECT_EQ(a->get_ani_frame(r1), 2);  // no frame change pending: the common frame is not applied again

    a->set_ani_offset_y(2, 3);
    a->reset_all_state();
    a->reset_all_frame();
    a->reset_all_offsety();
    EXPECT_FALSE(a->is_excluded_state(2));
    EXPECT_FALSE(a->is_excluded_frame(2));
    EXPECT_FALSE(a->is_excluded_offsety(2));
    a->update_view();
    EXPECT_EQ(a->get_ani_state(r1), 0);
    EXPECT_EQ(a->get_ani_state(r2), 0);  // its own state went back to "follow the common one"
    EXPECT_EQ(a->get_ani_frame(r1), 0);
    EXPECT_EQ(a->get_ani_frame(r2), 0);
    EXPECT_EQ(a->get_ani_offsety(r2), 0);

    // Loop: a common count of 0 stops every part not excluded from the loop; the reset restarts them.
    a->set_excluded_loop(2);
    a->set_curr_loopcount(0, false);
    a->update_view();
    EXPECT_TRUE(a->get_stop_by(1));
    EXPECT_FALSE(a->get_stop_by(2));
    EXPECT_EQ(a->get_type_data(1)->loop_count, 0);
    EXPECT_EQ(a->get_type_data(2)->loop_count, -1);
    a->reset_all_loop();
    EXPECT_FALSE(a->is_excluded_loop(2));
    a->update_view();
    EXPECT_FALSE(a->get_stop_by(1));
    EXPECT_FALSE(a->get_stop_by(2));
    EXPECT_EQ(a->get_type_data(1)->loop_count, -1);
}

TEST_F(animation_widget, key_frame_times_file_times_and_hidden_parts) {
    sad_writer::animation k = solid_animation({250, 0, 0}, 4, 4, 4, 100, 0, 0, 6, 9);
    k.keys = {{0, {{2, 5}, {0, 1}}}};  // (value, key): key 5 has value 2, key 1 value 0
    put("ani/k.sad", k);
    a->load_file("ani/k.sad", 3);
    EXPECT_EQ(a->get_interval_time(std::uint16_t(3), std::uint16_t(0), std::uint8_t(5)),
              300u);  // 100 x (2 + 1)
    EXPECT_EQ(a->get_interval_time(std::uint16_t(3), std::uint16_t(0), std::uint8_t(1)), 100u);
    EXPECT_EQ(a->get_interval_time(std::uint16_t(0), std::uint8_t(5)), 300u);
    EXPECT_EQ(a->get_interval_time(std::uint16_t(3), std::uint16_t(0), std::uint8_t(4)), 0u);  // no such key
    EXPECT_EQ(a->get_interval_time(std::uint16_t(3), std::uint16_t(1), std::uint8_t(5)),
              0u);  // no such state
    EXPECT_EQ(a->get_interval_time(std::uint16_t(4), std::uint16_t(0), std::uint8_t(5)), 0u);  // no such part
    // The class-wide forms ask the cache for the file and leave out the + 1.
    EXPECT_EQ(sanimation::get_interval_time("ani/k.sad", 0, 5), 200u);
    EXPECT_EQ(sanimation::get_play_total_time("ani/k.sad", 0), 400u);
    EXPECT_EQ(sanimation::get_play_total_time("ani/none.sad", 0), 0u);
    EXPECT_EQ(a->get_anchor_x(), 6);
    EXPECT_EQ(a->get_anchor_y(), 9);
    EXPECT_STREQ(a->get_filename_by_type(3), "ani/k.sad");
    EXPECT_EQ(a->get_filename_by_type(4), nullptr);
    // A hidden part shows nothing from the next rebuild on, and comes back when shown again.
    ASSERT_EQ(a->get_sprite_layer()->get_children().size(), 1u);
    EXPECT_TRUE(a->set_visible(resource(3), false));
    EXPECT_FALSE(a->get_visiible(resource(3)));
    EXPECT_EQ(a->get_sprite_layer()->get_children().size(), 1u);
    a->update_view();
    EXPECT_TRUE(a->get_sprite_layer()->get_children().empty());
    a->set_visible(resource(3), true);
    a->update_view();
    EXPECT_EQ(a->get_sprite_layer()->get_children().size(), 1u);
}

TEST_F(animation_widget, attached_widgets_are_held_once_moved_to_the_end_and_let_go) {
    sui::sbase* x = sui::sbase_factory::create_sbase(sui::sui_type_rectangle);
    sui::sbase* y = sui::sbase_factory::create_sbase(sui::sui_type_rectangle);
    a->add(0, nullptr);
    a->add(0, x);
    a->add(0, y);
    EXPECT_EQ(x->get_ref_count(), 2);
    EXPECT_EQ(x->get_parent(), a);
    a->add(0, x);  // again: restarted and drawn last, no second reference
    EXPECT_EQ(x->get_ref_count(), 2);
    ASSERT_EQ(a->get_attached().size(), 2u);
    EXPECT_EQ(a->get_attached().back(), x);
    a->remove_child(x);
    EXPECT_EQ(x->get_ref_count(), 1);
    EXPECT_EQ(x->get_parent(), nullptr);
    EXPECT_EQ(a->get_attached().size(), 1u);
    a->remove_child(x);  // not attached: nothing
    EXPECT_EQ(x->get_ref_count(), 1);
    x->del_ref();
    // The widget's destruction lets go of what is still attached.
    a->del_ref();
    a = nullptr;
    EXPECT_EQ(y->get_ref_count(), 1);
    EXPECT_EQ(y->get_parent(), nullptr);
    y->del_ref();
}

// ---- pixels ----

TEST_F(animation_widget, two_parts_draw_at_the_anchor_with_flip_offset_and_z_order) {
    // Part 1: red 8 x 8 at (0, 0) about anchor (4, 4), above; part 2: green 8 x 8 at (4, 0), below.
    put("ani/a.sad", solid_animation({250, 0, 0}, 8, 8, 1, 100, 0, 0, 4, 4, 1));
    put("ani/b.sad", solid_animation({0, 250, 0}, 8, 8, 1, 100, 4, 0, 4, 4, 0));
    a->set_position(10, 10);
    a->load_file("ani/a.sad", 1);
    a->load_file("ani/b.sad", 2);
    a->show();
    frame();
    expect_pixel(7, 7, red);     // red covers 6..14
    expect_pixel(12, 12, red);   // red above green where they meet
    expect_pixel(16, 8, green);  // green alone 14..18
    expect_pixel(19, 8, clear);
    expect_pixel(4, 8, clear);
    // Green flipped about the anchor: 4 - 4 - 8 = -8, so 2..10; red lifted by 3: 3..11.
    a->set_curr_state(2, 0, true);
    a->update_view();
    a->set_ani_offset_y(1, 3);
    frame();
    expect_pixel(3, 8, green);
    expect_pixel(16, 8, clear);
    expect_pixel(12, 4, red);
    expect_pixel(12, 12, clear);
}

TEST_F(animation_widget, three_parts_appear_in_the_same_frame) {
    factory_double factory;
    put("ani/a.sad", solid_animation({250, 0, 0}, 4, 4, 1, 100, 0, 0));
    put("ani/b.sad", solid_animation({0, 250, 0}, 4, 4, 1, 100, 8, 0));
    put("ani/c.sad", solid_animation({0, 0, 250}, 4, 4, 1, 100, 16, 0));
    a->set_position(4, 4);
    a->load_async("ani/a.sad", 1);
    a->load_async("ani/b.sad", 2);
    a->load_async("ani/c.sad", 3);
    a->load_async_start();
    a->show();
    ASSERT_TRUE(factory.complete(true));
    ASSERT_TRUE(factory.complete(true));
    frame();
    expect_pixel(6, 6, clear);
    expect_pixel(14, 6, clear);
    expect_pixel(22, 6, clear);
    ASSERT_TRUE(factory.complete(true));
    frame();
    expect_pixel(6, 6, red);
    expect_pixel(14, 6, green);
    expect_pixel(22, 6, blue);
}

TEST_F(animation_widget, a_touch_end_plays_the_click_animation_at_the_touch_point) {
    put("ani/eff/click.sad", solid_animation({0, 0, 250}, 6, 6, 2, 100, 0, 0, 3, 3));
    sui::click_ani::install();
    m.init_event();
    frame();
    expect_pixel(20, 12, clear);
    engine::touch_set set{engine::touch{1, {20, 12}, {20, 12}}};
    engine::director::get_instance().get_touch_dispatcher().touches(&set, engine::touch_phase_began);
    engine::director::get_instance().get_touch_dispatcher().touches(&set, engine::touch_phase_ended);
    frame();
    expect_pixel(20, 12, blue);
    expect_pixel(18, 10, blue);
    expect_pixel(24, 12, clear);
    sanimation* click = sui::click_ani::get_instance().get_animation();
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->get_type_data(0)->loop_count, 1);
    // The manager's clear lets it go; the next touch builds a new one.
    m.clear();
    EXPECT_EQ(sui::click_ani::get_instance().get_animation(), nullptr);
    m.set_click_animation(nullptr);
}

}  // namespace

// test-labels: gl
// The carousel and the ticker: the flop's depth and scale per layout mode, its drawing order, paging by
// drag steps and its items' parents; the conveyor's roll pass on the UI clock, the loop model's swing
// for strips narrower and wider than the box, pass counts, the conveyed script (once, and safe when it
// drops the conveyor), and what an empty or hidden conveyor draws.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/matrix.h"
#include "sui/sbase_factory.h"
#include "sui/sconveyor.h"
#include "sui/sdata.h"
#include "sui/sflop.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"

namespace {

using sui::sconveyor;
using sui::sflop;
using test_widgets::box;

class carousel_test : public ::testing::Test, protected test_support::script_host {
protected:
    test_support::gl_context ctx{320, 60};
    test_support::gl_scene scene;
    test_support::manual_tick tick{5000};
    int deaths = 0;
    int made = 0;

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(320, 60);
        open({});
    }
    void TearDown() override {
        close();
        scene.stop();
        EXPECT_EQ(deaths, made);
    }
    box* item(int w, int h) {
        ++made;
        return (new box(&deaths))->place(0, 0, w, h);
    }
    template <class T>
    clib::ref_ptr<T> make(int w, int h) {
        auto* raw = new T();
        raw->engine::node::set_parent(scene.root());
        raw->set_position(0, 0);
        raw->set_width_height(w, h);
        raw->set_touch_event(true);
        return clib::ref_ptr<T>::adopt(raw);
    }
    std::vector<box*> fill(sflop& f, int n) {
        std::vector<box*> out;
        for (int i = 0; i < n; ++i) {
            box* b = item(20, 20);
            EXPECT_TRUE(f.insert(b));
            b->del_ref();
            out.push_back(b);
        }
        return out;
    }
    void draw(sui::sbase& w) {
        engine::matrix_stack::push();
        w.visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
    }
    // The UI clock at ms past the start.
    void at_ms(unsigned long long ms) {
        tick.set(5000 + ms);
        sui::smanager::get_instance().update(0);
    }
    static sui::touch_list touch(float x) {
        sui::touch_list t;
        t.push_back(sui::stouch{4, x, 10, x, 10, 0});
        return t;
    }
};

TEST_F(carousel_test, flop_modes_give_depth_scale_and_drawing_order) {
    struct row {
        int mode;
        std::vector<float> scales;  // left to right
        std::vector<int> order;     // drawing order, by place
    };
    for (const row& r : {row{1, {0.6f, 0.7f, 0.8f, 0.9f, 1.0f}, {0, 1, 2, 3, 4}},
                         row{2, {1.4f, 1.3f, 1.2f, 1.1f, 1.0f}, {4, 3, 2, 1, 0}},
                         row{3, {0.9f, 1.0f, 0.9f, 0.8f, 0.7f}, {4, 3, 0, 2, 1}},
                         row{4, {0.8f, 0.7f, 0.8f, 0.9f, 1.0f}, {1, 0, 2, 3, 4}},
                         row{0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {0, 1, 2, 3, 4}}}) {
        auto f = make<sflop>(200, 40);
        f->set_layout_mode(r.mode);
        f->set_interval_scale(0.1f, 0.125f);
        f->set_interval_x(5);
        auto items = fill(*f, 6);
        draw(*f);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(items[i]->get_scale_x(), r.scales[i], 1e-5) << "mode " << r.mode << " item " << i;
            EXPECT_EQ(items[i]->get_x(), 25 * i) << "mode " << r.mode;
            EXPECT_EQ(items[i]->draws, 1) << "mode " << r.mode;
        }
        EXPECT_EQ(items[5]->draws, 0);
        ASSERT_EQ(f->get_flop_show_list().size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f->get_flop_show_list()[i], items[r.order[i]]) << "mode " << r.mode;
        // A shrunken item stays centred: 20 x (1 - 0.5) / 2.
        if (r.mode == 1) {
            EXPECT_EQ(items[0]->get_y(), 5);
        }
    }
}

TEST_F(carousel_test, flop_drags_page_by_steps_and_keep_the_remainder) {
    auto f = make<sflop>(300, 40);
    auto items = fill(*f, 10);
    draw(*f);
    auto down = touch(50);
    ASSERT_TRUE(f->on_touch_begin(down));
    auto right = touch(90);  // +40: two steps of 15, 10 left
    EXPECT_TRUE(f->on_touch_move(right));
    EXPECT_EQ(f->get_first(), 2);
    EXPECT_FLOAT_EQ(f->get_drag_sum(), 10);
    EXPECT_TRUE(f->is_flop_dirty());
    draw(*f);
    EXPECT_EQ(f->get_flop_show_list().size(), 5u);
    EXPECT_EQ(items[2]->get_x(), 0);

    // At the last item a drag to the right steps no further and the sum grows.
    f->set_first(9);
    auto further = touch(140);
    EXPECT_FALSE(f->on_touch_move(further));
    EXPECT_EQ(f->get_first(), 9);
    EXPECT_FLOAT_EQ(f->get_drag_sum(), 60);
    f->on_touch_canel(further);

    // To the left: back to earlier items, the remainder kept; at the first item no step and the sum grows.
    f->set_first(5);
    ASSERT_TRUE(f->on_touch_begin(down));
    auto left = touch(10);  // -40
    EXPECT_TRUE(f->on_touch_move(left));
    EXPECT_EQ(f->get_first(), 3);
    EXPECT_FLOAT_EQ(f->get_drag_sum(), -10);
    f->set_first(0);
    auto more = touch(0);
    EXPECT_FALSE(f->on_touch_move(more));
    EXPECT_EQ(f->get_first(), 0);
    EXPECT_FLOAT_EQ(f->get_drag_sum(), -20);
    // The end goes to the touch child only: none here, so false, and the flop calls no end script.
    ASSERT_EQ(run("ended = 0\nfunction flop_end(e) ended = ended + 1; return true end"), "");
    f->set_script_end("flop_end");
    EXPECT_FALSE(f->on_touch_end(more));
    EXPECT_EQ(run("eq(ended, 0, 'end scripts')"), "");
    f->set_first(9);

    // A smaller refill: first is brought back within the items at the next layout.
    clib::ref_ptr<sui::sbase> kept(items[0]);
    f->remove_all();
    EXPECT_EQ(items[0]->get_parent(), nullptr);
    EXPECT_EQ(items[0]->get_ref_count(), 1);
    fill(*f, 3);
    draw(*f);
    EXPECT_EQ(f->get_first(), 2);
    EXPECT_EQ(f->get_flop_show_list().size(), 1u);
}

TEST_F(carousel_test, flop_items_belong_to_it_until_taken_or_removed) {
    auto f = make<sflop>(300, 40);
    auto items = fill(*f, 3);
    EXPECT_EQ(items[0]->get_parent(), f.get());  // from the insert, before any layout
    draw(*f);
    auto other = make<sflop>(300, 40);
    ASSERT_TRUE(other->insert(items[1]));
    EXPECT_EQ(f->get_count(), 2u);
    EXPECT_EQ(items[1]->get_ref_count(), 1);
    draw(*f);
    EXPECT_EQ(items[1]->draws, 1);  // drawn once, before it moved
    EXPECT_TRUE(f->remove(static_cast<sui::sbase*>(nullptr)));
    clib::ref_ptr<sui::sbase> keep(items[0]);
    EXPECT_TRUE(f->remove(items[0]));
    EXPECT_FALSE(f->remove(items[0]));
    EXPECT_EQ(items[0]->get_parent(), nullptr);
    EXPECT_EQ(items[0]->get_ref_count(), 1);

    // Keys the component takes first leave the flop's first item and count at their defaults.
    sui::sdata_flop rec(sui::sui_type_flop, nullptr);
    rec.layout_mode = 2;
    rec.locked = 1;
    rec.turn_distance = 30;
    rec.first_item = 4;
    rec.item_count = 2;
    auto made_flop = clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(&rec));
    auto* g = dynamic_cast<sflop*>(made_flop.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->get_layout_mode(), 2);
    EXPECT_EQ(g->get_drag_locked(), 1);
    EXPECT_FLOAT_EQ(g->get_drag_step(), 30);
    EXPECT_EQ(g->get_first(), 0);
    EXPECT_EQ(g->get_show_count(), 5u);
}

TEST_F(carousel_test, conveyor_roll_pass_and_counts) {
    ASSERT_EQ(run("calls = 0\nfunction on_conveyed(id) calls = calls + 1; last = id end\n"), "");
    auto c = make<sconveyor>(300, 40);
    c->set_script_conveyed("on_conveyed");
    box* twice = item(100, 20);
    box* none = item(50, 20);
    c->add(none, 0, 0);  // no passes: not added
    none->del_ref();
    c->add(twice, 0, 2);
    twice->del_ref();
    EXPECT_EQ(c->get_view()->get_total_width(), 100);

    at_ms(0);
    draw(*c);  // starts the pass, draws nothing
    EXPECT_EQ(twice->draws, 0);
    at_ms(1);
    draw(*c);
    EXPECT_EQ(c->get_view()->get_x(), 300);  // enters at the right edge
    at_ms(2667);
    draw(*c);
    EXPECT_EQ(c->get_view()->get_x(), -100);  // 400 px gone: the pass is not over yet
    EXPECT_EQ(c->get_view()->get_items()[0].passes, 2);
    at_ms(2674);
    draw(*c);
    EXPECT_EQ(c->get_view()->get_items()[0].passes, 1);
    EXPECT_EQ(c->get_view()->get_x(), 300);
    EXPECT_EQ(run("eq(calls, 0, 'calls')"), "");
    at_ms(2674 + 2674);
    draw(*c);
    EXPECT_TRUE(c->get_view()->get_items().empty());
    EXPECT_EQ(run("eq(calls, 1, 'calls'); eq(last, " + std::to_string(c->get_pid()) + ", 'id')"), "");
    for (int i = 1; i <= 3; ++i) {
        at_ms(2674 * 2 + 3000 * i);
        draw(*c);
    }
    EXPECT_EQ(run("eq(calls, 1, 'calls after further frames')"), "");

    // Endless entries never leave; a hidden conveyor draws nothing.
    box* endless = item(100, 20);
    c->add(endless, 0, -1);
    endless->del_ref();
    box* below = item(10, 10);  // passes below -1 stay endless too
    c->add(below, 0, -5);
    below->del_ref();
    for (int i = 0; i < 4; ++i) {
        at_ms(20000 + 2674 * i);
        draw(*c);
    }
    EXPECT_EQ(c->get_view()->get_items().size(), 2u);
    int draws = endless->draws;
    EXPECT_GT(draws, 0);
    c->set_shown(false);
    at_ms(40000);
    draw(*c);
    EXPECT_EQ(endless->draws, draws);
}

TEST_F(carousel_test, an_empty_conveyor_draws_nothing_and_starts_no_pass) {
    auto c = make<sconveyor>(300, 40);
    at_ms(0);
    draw(*c);
    at_ms(100);
    draw(*c);
    EXPECT_EQ(c->get_pass_start(), 0u);
    EXPECT_EQ(c->get_draw_rect().width, 0);  // not even its box was taken
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(carousel_test, a_conveyor_takes_its_speed_and_mode_from_its_record) {
    sui::sdata_conveyor rec(sui::sui_type_conveyor, nullptr);
    rec.width = 300;
    rec.speed = 40;
    rec.mode = 1;
    auto made = clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(&rec));
    auto* c = dynamic_cast<sconveyor*>(made.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_width(), 300);
    EXPECT_EQ(c->get_speed(), 40);
    EXPECT_EQ(c->get_convey_model(), 1);
    // Another kind's record is refused and changes nothing.
    sui::sdata other(sui::sui_type_image, nullptr);
    EXPECT_FALSE(c->init(&other));
    EXPECT_EQ(c->get_speed(), 40);
}

TEST_F(carousel_test, conveyor_loop_swings_between_the_aligned_places) {
    struct row {
        int strip;
        unsigned long long ms;
        int x;
    };
    // 300 wide at 150 px/s. Narrow strip of 100: from 200 to 0 and back. Wide strip of 400: from 0
    // to -100 and back.
    for (row r : {row{100, 1, 200}, row{100, 1000, 50}, row{100, 2000, 100}, row{400, 1, 0},
                  row{400, 600, -90}, row{400, 1000, -50}}) {
        auto c = make<sconveyor>(300, 40);
        c->set_convey_model(sui::sui_convey_model_loop);
        box* b = item(r.strip, 20);
        c->add(b, 0, -1);
        b->del_ref();
        at_ms(0);
        draw(*c);
        at_ms(r.ms);
        draw(*c);
        EXPECT_EQ(c->get_view()->get_x(), r.x) << r.strip << " at " << r.ms;
        // A new model begins its pass afresh.
        c->set_convey_model(sui::sui_convey_model_roll);
        EXPECT_EQ(c->get_pass_start(), 0u);
    }
}

// The only reference on the conveyor, dropped by the script through drop_conveyor().
clib::ref_ptr<sconveyor>* held_conveyor = nullptr;
int drop_conveyor(lua_State*) {
    held_conveyor->reset();
    return 0;
}

TEST_F(carousel_test, a_conveyed_script_that_drops_the_conveyor_runs_clean) {
    lua_register(engine->get_vm(), "drop_conveyor", drop_conveyor);
    ASSERT_EQ(run("function drop(id) drop_conveyor() end\n"), "");
    int conveyor_deaths = 0;
    struct counted : sconveyor {
        int* d;
        explicit counted(int* d) : d(d) {}
        ~counted() override { ++*d; }
    };
    auto* c = new counted(&conveyor_deaths);
    c->set_width_height(100, 20);
    c->set_script_conveyed("drop");
    box* b = item(10, 10);
    c->add(b, 0, 1);
    b->del_ref();
    auto held = clib::ref_ptr<sconveyor>::adopt(c);
    held_conveyor = &held;
    at_ms(0);
    draw(*c);
    at_ms(5000);
    draw(*c);  // the pass ends, the strip empties, the script drops the conveyor
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(conveyor_deaths, 1);
    held_conveyor = nullptr;
}

}  // namespace

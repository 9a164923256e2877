// test-labels: gl
// The scrolling lists on the headless GL surface with a hand-driven clock: the elastic pull and the
// bounce back, the drag threshold, a touch that stops a motion, the fling from the last move, paging of
// the list and the grid, item bookkeeping, the clip of the items to the box and the indicators (pixels),
// and lists built from records.
#include "sui/slist.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/engine/matrix.h"
#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/spainter.h"
#include "sui/srectangle.h"
#include "sui/ui_clip.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"

namespace {

using sui::slist;
using sui::slistview;
using test_widgets::box;

constexpr int W = 120;
constexpr int H = 120;

class list_test : public ::testing::Test, protected test_support::script_host {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    test_support::manual_tick tick{5000};
    int deaths = 0;
    int made = 0;

    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        open({});
        ASSERT_EQ(run("ends = 0\nfunction on_end(e) ends = ends + 1 end\n"), "");
    }
    void TearDown() override {
        close();
        scene.stop();
        // Every item made by the test is gone with its list.
        EXPECT_EQ(deaths, made);
    }

    template <class L = slist>
    clib::ref_ptr<L> make(int w, int h) {
        auto* raw = new L();
        raw->engine::node::set_parent(scene.root());
        raw->set_position(0, 0);
        raw->set_width_height(w, h);
        raw->set_touch_event(true);
        raw->set_offset(0, 0);
        return clib::ref_ptr<L>::adopt(raw);
    }

    // Appends a w x h box that takes touches; the list holds it.
    box* put(slist& l, int w, int h) {
        auto* b = (new box(&deaths))->place(0, 0, w, h);
        ++made;
        b->set_touch_event(true);
        b->set_script_begin("item_begin");
        EXPECT_TRUE(l.add(b));
        b->del_ref();
        return b;
    }

    void draw(sui::sbase& l) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        engine::matrix_stack::push();
        l.visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }

    static sui::touch_list at(float x, float y) {
        sui::touch_list t;
        t.push_back(sui::stouch{7, x, y, x, y, 0});
        return t;
    }
    int ends() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "ends");
        int n = int(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }
};

TEST_F(list_test, a_pull_past_the_end_is_eased_and_bounces_back_without_a_jump) {
    auto l = make(100, 50);
    put(*l, 100, 50);
    put(*l, 100, 50);
    draw(*l);
    ASSERT_EQ(l->get_all_element_w(), 200);
    // Two drags of 90 (a touch stays inside the box).
    for (int i = 0; i < 2; ++i) {
        auto down = at(95, 20);
        ASSERT_TRUE(l->on_touch_begin(down));
        auto left = at(5, 20);
        ASSERT_TRUE(l->on_touch_move(left));
        if (i == 0) l->on_touch_end(left);
    }
    auto far = at(5, 20);  // -180: an end gap of 80
    EXPECT_EQ(l->get_real_distance(), -180);
    EXPECT_EQ(l->get_show_x(), -148);  // -100 - trunc(50 x (1.6 - 0.64))
    l->on_touch_end(far);
    EXPECT_EQ(l->get_real_distance(), -180);  // the release repeats no step
    ASSERT_TRUE(l->is_move());
    tick.advance(150);
    draw(*l);
    EXPECT_GT(l->get_real_distance(), -180);
    EXPECT_LT(l->get_real_distance(), -100);
    tick.advance(150);
    draw(*l);
    EXPECT_EQ(l->get_real_distance(), -100);
    EXPECT_EQ(l->get_show_x(), -100);
    EXPECT_FALSE(l->is_move());
}

TEST_F(list_test, the_drag_threshold_keeps_the_item_touch_until_passed) {
    ASSERT_EQ(run("item_begins = 0\nfunction item_begin(e) item_begins = item_begins + 1; return true end\n"
                  "cancels = 0\n"),
              "");
    auto l = make(100, 50);
    box* first = put(*l, 60, 50);
    put(*l, 60, 50);
    draw(*l);
    auto down = at(30, 20);
    ASSERT_TRUE(l->on_touch_begin(down));
    EXPECT_EQ(l->get_touch_child(), first);
    auto small = at(26, 20);  // 4 px: below the threshold of 5
    l->on_touch_move(small);
    EXPECT_FALSE(l->is_dragging());
    EXPECT_EQ(l->get_real_distance(), 0);
    EXPECT_EQ(l->get_touch_child(), first);
    auto more = at(24, 20);  // 6 px from the start
    l->on_touch_move(more);
    EXPECT_TRUE(l->is_dragging());
    EXPECT_EQ(l->get_real_distance(), -6);
    EXPECT_EQ(l->get_touch_child(), nullptr);
    l->on_touch_canel(more);
}

TEST_F(list_test, a_touch_on_a_moving_list_stops_it_with_one_move_end) {
    ASSERT_EQ(run("item_begins = 0\nfunction item_begin(e) item_begins = item_begins + 1; return true end\n"),
              "");
    auto l = make(100, 50);
    for (int i = 0; i < 4; ++i) put(*l, 100, 50);
    l->set_move_end_script("on_end");
    draw(*l);
    l->move_effect(0, -200, 400, 0);
    ASSERT_TRUE(l->is_move());
    tick.advance(100);
    draw(*l);
    EXPECT_EQ(l->get_real_distance(), -50);
    auto down = at(50, 20);
    ASSERT_TRUE(l->on_touch_begin(down));
    EXPECT_FALSE(l->is_move());
    EXPECT_EQ(ends(), 1);
    EXPECT_EQ(l->get_touch_child(), nullptr);
    EXPECT_EQ(run("eq(item_begins, 0, 'item begins')"), "");
    // A second touch on the idle list calls no move end.
    l->on_touch_end(down);
    ASSERT_TRUE(l->on_touch_begin(down));
    EXPECT_EQ(ends(), 1);
    l->on_touch_canel(down);
}

TEST_F(list_test, a_release_flings_from_the_last_move) {
    auto l = make(100, 50);
    for (int i = 0; i < 6; ++i) put(*l, 100, 50);
    draw(*l);
    auto down = at(90, 20);
    ASSERT_TRUE(l->on_touch_begin(down));
    tick.advance(10);
    auto first = at(60, 20);
    l->on_touch_move(first);
    tick.advance(10);
    auto second = at(30, 20);  // the last move: -30 in 10 ms
    l->on_touch_move(second);
    EXPECT_EQ(l->get_real_distance(), -60);
    l->on_touch_end(second);
    ASSERT_TRUE(l->is_move());
    EXPECT_FLOAT_EQ(float(l->get_speed()), -1.0f);  // -30 / (3 x 10)
    EXPECT_EQ(l->get_real_distance(), -60);
    EXPECT_FALSE(l->is_dragging());
}

TEST_F(list_test, the_drag_counts_fractions_of_a_pixel_and_a_lost_finger_leaves_no_fling) {
    struct row {
        const char* what;
        float to;     // the second move's x, 10 ms after the first
        bool lose;    // a move of another finger before the release
        bool flings;  // the release starts a motion
        float speed;  // its start speed
    } rows[] = {
        {"a fractional last move", 54.2f, false, true, (54.2f - 84.5f) / 30},
        {"the travel of a move without the finger is none", 54.2f, true, false, 0},
    };
    for (const row& r : rows) {
        auto l = make(100, 50);
        for (int i = 0; i < 6; ++i) put(*l, 100, 50);
        draw(*l);
        auto down = at(90, 20);
        ASSERT_TRUE(l->on_touch_begin(down));
        auto first = at(84.5f, 20);  // 5.5 px: past the threshold of 5 only with the fraction
        l->on_touch_move(first);
        EXPECT_TRUE(l->is_dragging()) << r.what;
        EXPECT_EQ(l->get_real_distance(), -5) << r.what;
        tick.advance(10);
        auto second = at(r.to, 20);
        l->on_touch_move(second);
        EXPECT_EQ(l->get_real_distance(), -35) << r.what;  // -5 - trunc(30.3)
        if (r.lose) {
            sui::touch_list other;
            other.push_back(sui::stouch{8, 10, 20, 10, 20, 0});
            l->on_touch_move(other);
        }
        l->on_touch_end(second);
        EXPECT_EQ(l->is_move(), r.flings) << r.what;
        if (r.flings) {
            EXPECT_FLOAT_EQ(float(l->get_speed()), r.speed) << r.what;
        }
        EXPECT_FALSE(l->is_dragging()) << r.what;
    }
}

TEST_F(list_test, paging_of_the_list_and_the_grid) {
    struct row {
        unsigned items, ask, page;
        int distance;
    };
    // Page size 3, items 40 wide, gap 2: a pitch of 126.
    for (row r : {row{9, 0, 1, 0}, row{9, 9, 3, -252}, row{9, 2, 2, -126}, row{0, 5, 1, 0}}) {
        auto l = make(126, 40);
        l->set_offset(2, 2);
        l->set_page_size(3);
        for (unsigned i = 0; i < r.items; ++i) put(*l, 40, 40);
        l->set_cur_page(r.ask);
        EXPECT_EQ(l->get_real_distance(), r.distance) << r.items << " items, page " << r.ask;
        draw(*l);
        EXPECT_EQ(l->get_cur_page(), r.page) << r.items << " items, page " << r.ask;
    }
    {
        // Without a page size nothing pages and the offsets stay 0.
        auto l = make(100, 40);
        put(*l, 40, 40);
        l->set_cur_page(2);
        int x = 7, y = 7;
        l->calc_page_offset(2, x, y);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(l->get_cur_page(), 1u);
    }
    {
        auto v = make<slistview>(186, 186);
        v->set_offset(2, 2);
        for (int i = 0; i < 20; ++i) put(*v, 60, 60);
        v->set_cur_page(5);
        EXPECT_EQ(v->get_real_distance(), -372);  // page 3 of 3: 2 x 3 x 62
        draw(*v);
        EXPECT_EQ(v->get_cur_page(), 3u);
        // Mid-page the next page is answered.
        v->set_real_distance(-100);
        v->set_cur_page(0);
        v->set_real_distance(-100);
        draw(*v);
        EXPECT_EQ(v->get_cur_page(), 2u);
    }
    {
        auto v = make<slistview>(186, 186);
        v->set_rows_columns(0, 3);
        put(*v, 60, 60);
        v->set_cur_page(2);
        EXPECT_EQ(v->get_real_distance(), 0);
        EXPECT_EQ(v->get_cur_page(), 1u);
    }
}

TEST_F(list_test, paging_motions_under_each_law_end_on_the_page) {
    // Page size 3, items 40 wide, gap 2: pages at 0, -126 and -252; the content ends with page 3.
    struct row {
        const char* law;
        unsigned page;
        std::function<void(slist&)> start;
        unsigned ms;
    };
    const row rows[] = {
        {"svt", 2, [](slist& l) { l.move_page_svt(2, 0, 1000); }, 1000},  // from rest
        // 252 = 0.5 x 512 - 2^-15 x 512^2 / 2: slowing down, it arrives at 512 ms (its first arrival).
        {"sva", 3, [](slist& l) { l.move_page_sva(3, -0.5f, 1.0f / 32768); }, 512},
        // 126 = a x 512^2 / 2 with a = 63 / 65536: from the speed -(t a) to rest.
        {"sat", 2, [](slist& l) { l.move_page_sat(2, 63.0f / 65536, 512); }, 512},
    };
    for (const row& r : rows) {
        auto l = make(126, 40);
        l->set_offset(2, 2);
        l->set_page_size(3);
        for (int i = 0; i < 9; ++i) put(*l, 40, 40);
        draw(*l);
        r.start(*l);
        ASSERT_TRUE(l->is_move()) << r.law;
        EXPECT_EQ(l->get_cur_page(), 1u) << r.law << ": the page is not jumped to";
        tick.advance(r.ms / 2);
        draw(*l);
        EXPECT_LT(l->get_real_distance(), 0) << r.law;
        EXPECT_GT(l->get_real_distance(), (1 - int(r.page)) * 126) << r.law;
        tick.advance(r.ms);
        draw(*l);
        EXPECT_FALSE(l->is_move()) << r.law;
        EXPECT_EQ(l->get_real_distance(), (1 - int(r.page)) * 126) << r.law;
        EXPECT_EQ(l->get_cur_page(), r.page) << r.law;
    }
}

TEST_F(list_test, vertical_lists_and_grids_page_along_y) {
    // A stacked list scrolling vertically: page size 3, items 40 high, gap 2, a pitch of 126.
    auto l = make(40, 126);
    l->set_direction_style(sui::sui_direction_vert);
    l->set_scroll_axis(1);
    l->set_offset(2, 2);
    l->set_page_size(3);
    std::vector<box*> items;
    for (int i = 0; i < 9; ++i) items.push_back(put(*l, 40, 40));
    l->set_cur_page(2);
    EXPECT_EQ(l->get_real_distance(), -126);
    draw(*l);
    EXPECT_EQ(l->get_cur_page(), 2u);
    EXPECT_EQ(items[3]->get_x(), 0);
    EXPECT_EQ(items[3]->get_y(), 0) << "the fourth item opens page 2";
    EXPECT_EQ(items[5]->get_y(), 84);
    l->move_page_effect(3, 300);
    ASSERT_TRUE(l->is_move());
    tick.advance(150);
    draw(*l);
    EXPECT_EQ(l->get_real_distance(), -189);
    tick.advance(150);
    draw(*l);
    EXPECT_FALSE(l->is_move());
    EXPECT_EQ(l->get_cur_page(), 3u);
    EXPECT_EQ(items[6]->get_y(), 0);
    int x = 7, y = 7;
    l->calc_page_offset(2, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, -126);

    // A 2 x 2 grid filling columns top to bottom, paging downwards by two rows.
    auto v = make<slistview>(60, 60);
    v->set_rows_columns(2, 2);
    v->set_direction_style(sui::sui_direction_vert);
    v->set_scroll_axis(1);
    std::vector<box*> cells;
    for (int i = 0; i < 8; ++i) cells.push_back(put(*v, 30, 30));
    draw(*v);
    const int want[8][2] = {{0, 0}, {0, 30}, {30, 0}, {30, 30}, {0, 60}, {0, 90}, {30, 60}, {30, 90}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(cells[i]->get_x(), want[i][0]) << "cell " << i;
        EXPECT_EQ(cells[i]->get_y(), want[i][1]) << "cell " << i;
    }
    v->set_cur_page(2);
    EXPECT_EQ(v->get_real_distance(), -60);
    draw(*v);
    EXPECT_EQ(cells[4]->get_y(), 0);
    EXPECT_EQ(v->get_cur_page(), 2u);
}

TEST_F(list_test, the_grid_puts_the_tenth_item_on_page_two_at_the_first_cell) {
    auto v = make<slistview>(90, 90);
    box* items[10];
    for (auto& b : items) b = put(*v, 30, 30);
    draw(*v);
    EXPECT_EQ(items[9]->get_x(), 90);
    EXPECT_EQ(items[9]->get_y(), 0);
    EXPECT_EQ(items[4]->get_x(), 30);
    EXPECT_EQ(items[4]->get_y(), 30);
    EXPECT_FALSE(items[9]->is_show());
    EXPECT_TRUE(v->is_clip_items());
    // Stacked cells fill a column first; the paging axis stays horizontal.
    v->set_direction_style(sui::sui_direction_vert);
    EXPECT_EQ(items[1]->get_x(), 0);
    EXPECT_EQ(items[1]->get_y(), 30);
    EXPECT_EQ(items[9]->get_x(), 90);
}

TEST_F(list_test, item_bookkeeping) {
    auto l = make(100, 50);
    box* a = put(*l, 30, 10);
    box* wide = put(*l, 80, 20);
    put(*l, 50, 40);
    EXPECT_EQ(l->get_element_w(), 80);
    EXPECT_TRUE(l->remove_at(1));
    EXPECT_EQ(l->get_element_w(), 50);  // the widest remaining
    EXPECT_EQ(l->get_element_h(), 40);
    (void)wide;
    EXPECT_FALSE(l->remove_at(5));
    EXPECT_FALSE(l->add(nullptr));
    EXPECT_FALSE(l->remove(static_cast<sui::sbase*>(nullptr)));
    EXPECT_TRUE(l->remove(a->get_pid()));
    EXPECT_EQ(l->get_count(), 1u);

    // An item another list takes leaves the first one, reference and all.
    auto other = make(100, 50);
    sui::sbase* moved = l->get_at(0);
    EXPECT_TRUE(other->add_at(moved, 0));
    EXPECT_EQ(l->get_count(), 0u);
    EXPECT_EQ(moved->get_parent(), other.get());
    EXPECT_EQ(moved->get_ref_count(), 1);
    // Inserted in the middle, the item lands before the index.
    box* b = put(*other, 10, 10);
    auto* c = (new box(&deaths))->place(0, 0, 10, 10);
    ++made;
    EXPECT_TRUE(other->add_at(c, 1));
    c->del_ref();
    EXPECT_EQ(other->get_at(1), c);
    EXPECT_EQ(other->get_at(2), b);
    clib::ref_ptr<sui::sbase> keep(c);
    EXPECT_TRUE(other->remove_all());
    EXPECT_EQ(c->get_parent(), nullptr);
    EXPECT_EQ(c->get_ref_count(), 1);
    EXPECT_EQ(other->get_element_w(), 0);
    EXPECT_FALSE(l->add(l.get()));  // a list cannot hold itself
}

TEST_F(list_test, the_plain_list_follows_item_sizes_at_every_draw) {
    auto l = make(100, 50);
    box* a = put(*l, 30, 10);
    box* b = put(*l, 30, 10);
    draw(*l);
    EXPECT_EQ(b->get_x(), 30);
    a->set_width_height(45, 10);
    draw(*l);
    EXPECT_EQ(b->get_x(), 45);
    l->set_direction_style(sui::sui_direction_vert);  // laid out at once
    EXPECT_EQ(b->get_x(), 0);
    EXPECT_EQ(b->get_y(), 10);
}

TEST_F(list_test, items_outside_the_box_are_not_drawn_and_crossing_items_are_clipped) {
    auto l = make(60, 20);
    l->set_position(10, 10);
    auto* inside = new sui::srectangle();
    inside->set_width_height(40, 20);
    inside->set_fill_color(0xFF00FF00);
    auto* crossing = new sui::srectangle();
    crossing->set_width_height(40, 20);
    crossing->set_fill_color(0xFFFF0000);
    ASSERT_TRUE(l->add(inside));
    ASSERT_TRUE(l->add(crossing));
    box* beyond = put(*l, 40, 20);
    inside->del_ref();
    crossing->del_ref();
    draw(*l);
    EXPECT_EQ(beyond->draws, 0);
    EXPECT_FALSE(beyond->is_show());
    EXPECT_TRUE(l->is_clip_items());
    EXPECT_EQ(ctx.pixel(20, 15)[1], 255);  // the first item
    EXPECT_EQ(ctx.pixel(60, 15)[0], 255);  // the second, inside the box
    EXPECT_EQ(ctx.pixel(80, 15)[0], 0);    // the second past the box's right edge
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(list_test, a_clip_that_misses_the_active_box_draws_no_item) {
    auto l = make(60, 20);
    l->set_position(10, 10);
    box* crossing = put(*l, 80, 20);  // crosses the right edge: the items are clipped
    {
        sui::ui_clip outer(engine::rect{{100, 0}, {20, 20}});  // beside the list
        ASSERT_TRUE(outer.visible());
        draw(*l);
    }
    EXPECT_TRUE(l->is_clip_items());
    EXPECT_EQ(crossing->draws, 0);
    draw(*l);
    EXPECT_EQ(crossing->draws, 1);
}

TEST_F(list_test, indicators_draw_with_the_list_alpha) {
    auto l = make(60, 20);
    auto* rect = new sui::srectangle();
    rect->set_width_height(10, 10);
    rect->set_fill_color(0xFF0000FF);
    rect->set_parent(l.get(), true);
    auto* ind = new sui::sui_indicate();
    ind->set_child(rect);
    rect->del_ref();
    l->set_indicate(4, ind);
    l->set_indicate(2, ind);  // vertical only: not drawn by a horizontal list
    ind->del_ref();
    l->set_alpha(128);
    draw(*l);
    EXPECT_NEAR(ctx.pixel(5, 5)[2], 128, 3);  // half of blue: the list's 0.5 times the indicator's 1
    l->set_indicate_alpha(4, 255);
    l->set_indicate_show(4, false);
    draw(*l);
    EXPECT_EQ(ctx.pixel(5, 5)[2], 0);
    // A widget another container takes leaves the indicator.
    auto other = make(60, 20);
    ASSERT_TRUE(other->add(rect));
    EXPECT_EQ(l->get_indicate(4)->get_child(), nullptr);
    EXPECT_EQ(rect->get_ref_count(), 1);
}

TEST_F(list_test, a_list_from_its_record) {
    struct row {
        std::uint8_t direction;
        unsigned style, axis;
    };
    for (row r : {row{0x10, 0, 1}, row{0x00, 0, 0}, row{0x23, 1, 1}, row{0x01, 1, 0}}) {
        sui::sdata_list rec(sui::sui_type_list, nullptr);
        rec.width = 80;
        rec.height = 40;
        rec.direction = r.direction;
        rec.spacing_x = 4;
        rec.page_items = 2;
        rec.elastic_distance = 30;
        auto* painter = new sui::spainter_indicate(nullptr);
        painter->setting_5 = 77;
        painter->painter = new sui::spainter(sui::sui_type_rectangle, nullptr);
        rec.indicators[4] = painter;
        auto l = clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(&rec));
        ASSERT_NE(l, nullptr);
        auto* list = dynamic_cast<slist*>(l.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->get_direction_style(), r.style) << int(r.direction);
        EXPECT_EQ(list->get_scroll_axis(), r.axis) << int(r.direction);
        EXPECT_EQ(list->get_offsetx(), 4);
        EXPECT_EQ(list->get_page_size(), 2u);
        sui::sui_indicate* ind = list->get_indicate(4);
        ASSERT_NE(ind, nullptr);
        EXPECT_NE(static_cast<sui::sindicate*>(ind), static_cast<sui::sindicate*>(painter));
        EXPECT_EQ(ind->setting_5, 77);
        ASSERT_NE(ind->get_child(), nullptr);
        EXPECT_EQ(ind->get_child()->get_parent(), list);
    }
    // The list view takes its grid from its record; a script-made list keeps the horizontal axis.
    sui::sdata_listview rec(sui::sui_type_listview, nullptr);
    rec.rows = 2;
    rec.columns = 4;
    auto v = clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(&rec));
    auto* view = dynamic_cast<slistview*>(v.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->get_rows(), 2u);
    EXPECT_EQ(view->get_columns(), 4u);
    auto made_by_script =
        clib::ref_ptr<sui::sbase>::adopt(sui::sbase_factory::create_sbase(sui::sui_type_list));
    EXPECT_EQ(dynamic_cast<slist*>(made_by_script.get())->get_scroll_axis(), 0u);
}

}  // namespace

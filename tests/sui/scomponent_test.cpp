// The component: frames and the show list, frame stepping on the settable tick, start and stop, z sort,
// touch and drop forwarding, and the lifetimes of children that outlive it, move between containers or
// are pulled from under a walk (run under ASan).
#include "sui/scomponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/android/android_log.h"
#include "sui/smanager.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/manual_tick.h"

namespace {

using test_widgets::box;

// A component that records its frame changes and play ends instead of calling scripts.
class rec_component : public sui::scomponent {
public:
    using sui::scomponent::scomponent;
    bool call_script_frame_change(int f) override {
        changes.push_back(f);
        return true;
    }
    bool call_script_play_end() override {
        ++play_ends;
        return true;
    }
    // An end script that takes the end.
    bool call_script_end(sui::touch_list&, bool& handled) override {
        if (!end_script) return false;
        ++end_calls;
        handled = true;
        return true;
    }
    std::vector<int> changes;
    int play_ends = 0;
    bool end_script = false;
    int end_calls = 0;
};

// A box with scripted touch and drop answers.
class hook_box : public box {
public:
    using box::box;
    bool on_touch_begin(sui::touch_list& t) override {
        ++begins;
        return begin ? begin(t) : false;
    }
    bool on_touch_move(sui::touch_list&) override {
        ++moves;
        return true;
    }
    bool on_touch_end(sui::touch_list&) override {
        ++ends;
        return end_result;
    }
    bool on_touch_canel(sui::touch_list&) override {
        ++cancels;
        return true;
    }
    bool on_drag_enter(sui::sbase*, sui::touch_list&, bool& accepted) override {
        accepted = accept_drop;
        return accept_drop;
    }
    bool on_drag_out(sui::sbase*) override {
        ++drag_outs;
        return true;
    }
    std::function<bool(sui::touch_list&)> begin;
    bool end_result = false;
    bool accept_drop = false;
    int begins = 0, moves = 0, ends = 0, cancels = 0, drag_outs = 0;
};

class component_test : public ::testing::Test {
protected:
    test_support::manual_tick tick{0};
    sui::smanager& m = sui::smanager::get_instance();
    sui::touch_list touch{{1, 5, 5, 5, 5, 0}};

    void TearDown() override { m.clear(); }

    // A component of n frames holding one box each; the boxes are owned by their frames.
    clib::ref_ptr<rec_component> frames(int n, std::vector<box*>* boxes = nullptr) {
        auto c = clib::ref_ptr<rec_component>::adopt(new rec_component());
        for (int i = 0; i < n; ++i) {
            auto* b = new box();
            c->add(unsigned(i), b);
            if (boxes) boxes->push_back(b);
            b->del_ref();
        }
        c->changes.clear();
        return c;
    }
};

TEST_F(component_test, stepping_table) {
    struct row {
        const char* what;
        int rep_count;
        int delay;
        std::vector<int> advances;  // ms before each update
        std::vector<int> changes;   // frames shown after the start
        int play_ends;
        bool running;
    } rows[] = {
        {"forever", -1, 100, {100, 100, 100, 100, 100, 100, 100, 100}, {1, 2, 3, 0, 1, 2, 3, 0}, 0, true},
        {"once", 0, 100, {100, 100, 100, 100, 100}, {1, 2, 3}, 1, false},
        {"twice", 2, 100, {100, 100, 100, 100, 100, 100, 100, 100, 100}, {1, 2, 3, 0, 1, 2, 3}, 1, false},
        {"twice in one update", 2, 100, {1000}, {3}, 1, false},
        {"late and early", -1, 100, {250, 40, 10}, {2, 3}, 0, true},
        {"delay 0", -1, 0, {0, 500, 500}, {1, 2, 3}, 0, true},
        {"delay -5", -1, -5, {1000, 1000}, {1, 2}, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto c = frames(4);
        c->set_delay(r.delay);
        c->set_rep_count(r.rep_count);
        EXPECT_EQ(c->get_rep_count(), r.rep_count);
        ASSERT_TRUE(c->start_run());
        EXPECT_EQ(c->get_cur_frame(), 0);
        EXPECT_TRUE(c->is_run());
        c->update(16);  // the first update only reads the clock (which starts at 0)
        for (int ms : r.advances) {
            if (!c->is_run()) break;
            tick.advance(ms);
            c->update(16);
        }
        EXPECT_EQ(c->changes, r.changes);
        EXPECT_EQ(c->play_ends, r.play_ends);
        EXPECT_EQ(c->is_run(), r.running);
        m.clear();
    }
}

TEST_F(component_test, stop_keeps_the_clock_and_a_new_start_counts_again) {
    auto c = frames(4);
    c->set_delay(100);
    c->set_rep_count(1);
    c->start_run();
    c->update(16);
    tick.advance(100);
    c->update(16);
    c->stop_run();
    EXPECT_FALSE(c->is_run());
    tick.advance(250);  // spent stopped: caught up at the next update
    c->start_run();
    c->update(16);
    EXPECT_EQ(c->get_cur_frame(), 3);
    tick.advance(100);
    c->update(16);
    EXPECT_EQ(c->play_ends, 1);
    EXPECT_FALSE(c->is_run());
    EXPECT_EQ(c->get_cur_frame(), 3);
    // A later start begins a new count.
    c->start_run();
    EXPECT_EQ(c->get_rep_done(), 0);
    EXPECT_TRUE(c->is_run());
}

TEST_F(component_test, start_conditions) {
    auto one = frames(1);
    EXPECT_TRUE(one->start_run());
    EXPECT_FALSE(one->is_run());

    auto no_loop = frames(3);
    no_loop->set_loop(false);
    EXPECT_TRUE(no_loop->start_run());
    EXPECT_FALSE(no_loop->is_run());

    auto hidden = frames(3);
    hidden->hide();
    EXPECT_FALSE(hidden->start_run());
    EXPECT_FALSE(hidden->is_run());

    // A frame chosen before the first start stays, even with restart_on_run.
    auto pinned = frames(3);
    pinned->set_restart_on_run(true);
    pinned->frame(2);
    pinned->start_run();
    EXPECT_EQ(pinned->get_cur_frame(), 2);
    pinned->stop_run();
    pinned->set_start_frame(1);
    pinned->start_run();
    EXPECT_EQ(pinned->get_cur_frame(), 1);
}

TEST_F(component_test, frames_and_the_show_list) {
    auto c = clib::ref_ptr<rec_component>::adopt(new rec_component());
    auto* late = new box();
    EXPECT_FALSE(c->add(0, nullptr));
    EXPECT_TRUE(c->add(3, late));
    EXPECT_EQ(c->get_frame_count(), 4);
    EXPECT_EQ(c->get_frame_element(3), 1u);
    EXPECT_EQ(c->get_frame_element(9), 0u);
    EXPECT_EQ(c->get_cur_frame(), -1);
    EXPECT_TRUE(c->get_show_list().empty());
    EXPECT_TRUE(c->changes.empty());
    EXPECT_EQ(late->get_parent(), c.get());

    auto first = clib::ref_ptr<rec_component>::adopt(new rec_component());
    auto* a = new box();
    first->add(0, a);
    EXPECT_EQ(first->changes, std::vector<int>{0});
    ASSERT_EQ(first->get_show_list().size(), 1u);
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(a->engine::node::get_parent(), first.get());

    // Positions: 1 puts the new child second, 0 first, 99 last.
    auto* b = new box();
    auto* d = new box();
    auto* e = new box();
    first->add(0, 1, b);
    first->add(0, 0, d);
    first->add(0, 99, e);
    std::vector<sui::sbase*> want{d, a, b, e};
    EXPECT_EQ(std::vector<sui::sbase*>(first->get_show_list().begin(), first->get_show_list().end()), want);
    EXPECT_EQ(first->get_frame(0)->get_child(0), d);

    // Frame choice wraps; next_frame on the last frame wraps to 0.
    auto three = frames(3);
    three->frame(5);
    EXPECT_EQ(three->get_cur_frame(), 2);
    three->next_frame();
    EXPECT_EQ(three->get_cur_frame(), 0);
    three->frame(1);
    three->next_frame(4);
    EXPECT_EQ(three->get_cur_frame(), 2);

    // Removal by position and by element.
    EXPECT_FALSE(first->remove_child(0, 5));
    EXPECT_FALSE(first->remove_child(7, 0));
    EXPECT_TRUE(first->remove_child(0, 0));
    EXPECT_EQ(d->get_parent(), nullptr);
    EXPECT_EQ(first->get_show_list().size(), 3u);
    first->remove_child(late);  // another component's child: nothing
    EXPECT_EQ(late->get_parent(), c.get());
    int stops = b->stops;
    first->remove_child(b);
    EXPECT_EQ(first->get_frame_element(0), 2u);
    EXPECT_EQ(b->stops, stops + 1);

    // clear_frame answers false, keeps the frame and stops the shown children; a child with no place
    // left no longer points at the component.
    EXPECT_FALSE(first->clear_frame(0));
    EXPECT_EQ(first->get_frame_count(), 1);
    EXPECT_EQ(first->get_frame_element(0), 0u);
    EXPECT_TRUE(first->get_show_list().empty());
    EXPECT_EQ(a->get_parent(), nullptr);
    EXPECT_EQ(a->engine::node::get_parent(), nullptr);
    for (box* x : {a, b, d, e, late}) x->del_ref();
}

TEST_F(component_test, a_frame_index_past_the_limit_is_refused) {
    platform::scoped_log_capture log;
    auto c = clib::ref_ptr<rec_component>::adopt(new rec_component());
    auto w = clib::ref_ptr<box>::adopt(new box());
    EXPECT_FALSE(c->add(4000000000u, w.get()));
    EXPECT_FALSE(c->add(sui::scomponent::max_frames, 0, w.get()));
    EXPECT_EQ(c->get_frame_count(), 0);
    EXPECT_EQ(w->get_parent(), nullptr);
    EXPECT_TRUE(log.contains("past the limit"));
    EXPECT_TRUE(c->add(sui::scomponent::max_frames - 1, w.get()));
    EXPECT_EQ(c->get_frame_count(), int(sui::scomponent::max_frames));
}

TEST_F(component_test, a_component_cannot_hold_itself_or_an_ancestor) {
    platform::scoped_log_capture log;
    auto outer = frames(1);
    auto inner = frames(1);
    ASSERT_TRUE(outer->add(0, inner.get()));
    EXPECT_FALSE(outer->add(0, outer.get()));
    EXPECT_FALSE(inner->add(0, outer.get()));
    auto other = clib::ref_ptr<box>::adopt(new box());
    inner->add(0, other.get());
    inner->replace(outer.get(), other.get());
    EXPECT_EQ(inner->get_frame(0)->get_child(1), other.get());
    EXPECT_EQ(outer->get_parent(), nullptr);
    EXPECT_EQ(inner->get_parent(), outer.get());
    EXPECT_TRUE(log.contains("cannot hold itself"));
    outer->visit(0, 0, 1, 1, 1, false);  // ends
}

// However a chain of components grows (each new one into the deepest, or each new one taking the chain
// so far), holders refuse a child that would sit more than max_nesting links below the top; a chain at
// the limit is shown, drawn, hidden and let go, each a walk over the whole chain. A chain that loses its
// lower half fits under another parent again (its remembered height was only an upper bound).
TEST_F(component_test, nesting_stops_at_the_limit_whichever_way_a_chain_grows) {
    platform::set_log_to_stderr(false);
    platform::scoped_log_capture log;
    constexpr int attempts = 20000;
    const int limit = sui::sbase::max_nesting;
    auto depth_of = [](sui::sbase* w) {
        int links = 0;
        for (sui::sbase* p = w->get_parent(); p; p = p->get_parent()) ++links;
        return links;
    };

    auto top = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    sui::scomponent* deepest = top.get();
    for (int i = 0; i < attempts; ++i) {
        auto c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
        if (deepest->add(0, c.get())) deepest = c.get();
    }
    EXPECT_EQ(depth_of(deepest), limit);
    auto extra = clib::ref_ptr<box>::adopt(new box());
    EXPECT_FALSE(deepest->add(0, extra.get()));
    EXPECT_TRUE(log.contains("nested more than"));

    auto* leaf = new box();
    clib::ref_ptr<sui::sbase> bottom = clib::ref_ptr<sui::sbase>::adopt(leaf);
    for (int i = 0; i < attempts; ++i) {
        auto c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
        if (c->add(0, bottom.get())) bottom = clib::ref_ptr<sui::sbase>(c.get());
    }
    EXPECT_EQ(depth_of(leaf), limit);
    int starts = leaf->starts, stops = leaf->stops;
    for (sui::sbase* chain : {static_cast<sui::sbase*>(top.get()), bottom.get()}) {
        chain->show();
        m.visit(0, 0, 1, 1, 1, false);
        chain->hide();
        m.visit(0, 0, 1, 1, 1, false);
    }
    EXPECT_GT(leaf->starts, starts);
    EXPECT_GT(leaf->stops, stops);
    EXPECT_EQ(leaf->draws, 1);

    // The lower half of the bottom-up chain leaves it; the upper half fits under one more parent.
    sui::sbase* half = leaf;
    for (int i = 0; i < limit / 2; ++i) half = half->get_parent();
    clib::ref_ptr<sui::sbase> lower(half);
    half->remove_parent();
    auto outer = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    EXPECT_TRUE(outer->add(0, bottom.get()));
    top.reset();
    bottom.reset();
    outer.reset();
    lower.reset();
    platform::set_log_to_stderr(true);
}

TEST_F(component_test, find_searches_hidden_frames_and_replace_reaches_every_frame) {
    std::vector<box*> boxes;
    auto c = frames(2, &boxes);
    boxes[1]->set_name("deep");
    EXPECT_EQ(c->find("deep"), boxes[1]);
    EXPECT_EQ(c->find("dee"), nullptr);
    EXPECT_EQ(c->_find(""), nullptr);

    auto shared = clib::ref_ptr<box>::adopt(new box());
    c->add(0, shared.get());
    c->add(1, shared.get());
    auto fresh = clib::ref_ptr<box>::adopt(new box());
    shared->set_z(7);
    c->replace(fresh.get(), shared.get());
    EXPECT_EQ(c->get_frame(0)->get_child(1), fresh.get());
    EXPECT_EQ(c->get_frame(1)->get_child(1), fresh.get());
    EXPECT_EQ(fresh->get_z(), 7);
    EXPECT_EQ(fresh->starts, 1);
    EXPECT_EQ(shared->stops, 1);
    // The replaced child has no place left here: it no longer points at the component.
    EXPECT_EQ(shared->get_parent(), nullptr);
    EXPECT_EQ(shared->engine::node::get_parent(), nullptr);
    EXPECT_EQ(shared->get_ref_count(), 1);
}

TEST_F(component_test, z_sort_orders_the_drawing) {
    std::vector<box*> boxes;
    auto c = frames(1, &boxes);
    c->set_zsort(true);
    std::vector<clib::ref_ptr<box>> kids;
    for (int z : {3, 1, 2}) {
        kids.push_back(clib::ref_ptr<box>::adopt(new box()));
        kids.back()->set_z(z);
        c->add(0, kids.back().get());
    }
    boxes[0]->set_z(0);
    c->visit(0, 0, 1, 1, 1, false);
    std::vector<int> order;
    for (sui::sbase* s : c->get_show_list()) order.push_back(s->get_z());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(c->is_z_dirty());
    kids[0]->set_z(-1);  // marks the parent
    EXPECT_TRUE(c->is_z_dirty());
    c->visit(0, 0, 1, 1, 1, false);
    EXPECT_EQ(c->get_show_list().front(), kids[0].get());
}

TEST_F(component_test, touches_go_to_the_topmost_child_that_takes_them) {
    auto c = clib::ref_ptr<rec_component>::adopt(new rec_component());
    c->set_width_height(100, 100);
    c->set_touch_event(true);
    auto low = clib::ref_ptr<hook_box>::adopt(new hook_box());
    auto top = clib::ref_ptr<hook_box>::adopt(new hook_box());
    low->begin = [](sui::touch_list&) { return true; };
    c->add(0, low.get());
    c->add(0, top.get());
    c->visit(0, 0, 1, 1, 1, false);

    ASSERT_TRUE(c->on_touch_begin(touch));
    EXPECT_EQ(top->begins, 1);
    EXPECT_EQ(c->get_touch_child(), low.get());
    EXPECT_TRUE(c->on_touch_move(touch));
    EXPECT_EQ(low->moves, 1);
    // A child that refuses the end lets the component's end script answer (none here: false).
    EXPECT_FALSE(c->on_touch_end(touch));
    EXPECT_EQ(low->ends, 1);
    EXPECT_EQ(c->get_touch_child(), nullptr);

    c->end_script = true;
    c->on_touch_begin(touch);
    EXPECT_TRUE(c->on_touch_end(touch));
    EXPECT_EQ(c->end_calls, 1);
    c->end_script = false;

    low->end_result = true;
    c->on_touch_begin(touch);
    EXPECT_TRUE(c->on_touch_end(touch));

    c->on_touch_begin(touch);
    EXPECT_TRUE(c->on_touch_canel(touch));
    EXPECT_EQ(low->cancels, 1);
    EXPECT_EQ(c->get_touch_child(), nullptr);

    // No child takes it: the component keeps it only with a move or end script.
    low->begin = nullptr;
    EXPECT_FALSE(c->on_touch_begin(touch));
    c->set_script_end("on_end");
    EXPECT_TRUE(c->on_touch_begin(touch));
    c->set_script_end("");
    c->set_script_move("on_move");
    EXPECT_TRUE(c->on_touch_begin(touch));
    EXPECT_FALSE(c->on_touch_move(touch) && c->get_touch_child());
}

TEST_F(component_test, drops_find_the_topmost_accepting_child) {
    auto c = clib::ref_ptr<rec_component>::adopt(new rec_component());
    c->set_width_height(100, 100);
    c->set_touch_event(true);
    c->set_drag_event(true);
    auto a = clib::ref_ptr<hook_box>::adopt(new hook_box());
    auto b = clib::ref_ptr<hook_box>::adopt(new hook_box());
    c->add(0, a.get());
    c->add(0, b.get());
    c->visit(0, 0, 1, 1, 1, false);
    auto item = clib::ref_ptr<box>::adopt(new box());
    bool accepted = true;

    EXPECT_FALSE(c->on_drag_enter(item.get(), touch, accepted));
    EXPECT_FALSE(accepted);
    a->accept_drop = true;
    EXPECT_TRUE(c->on_drag_enter(item.get(), touch, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(c->get_hover_child(), a.get());
    EXPECT_TRUE(c->is_hover());
    // The hover child stops accepting and the upper child takes over.
    a->accept_drop = false;
    b->accept_drop = true;
    EXPECT_TRUE(c->on_drag_enter(item.get(), touch, accepted));
    EXPECT_EQ(a->drag_outs, 1);
    EXPECT_EQ(c->get_hover_child(), b.get());
    b->accept_drop = false;
    EXPECT_FALSE(c->on_drag_enter(item.get(), touch, accepted));
    EXPECT_FALSE(c->is_hover());
    EXPECT_EQ(c->get_hover_child(), nullptr);
}

TEST_F(component_test, children_outliving_or_leaving_their_container) {
    // Outliving: the child's parent links are cleared, so set_z cannot reach freed memory.
    auto child = clib::ref_ptr<box>::adopt(new box());
    auto hidden = clib::ref_ptr<box>::adopt(new box());
    {
        auto c = frames(2);
        c->add(0, child.get());
        c->add(1, hidden.get());
    }
    for (box* b : {child.get(), hidden.get()}) {
        EXPECT_EQ(b->get_parent(), nullptr);
        EXPECT_EQ(b->engine::node::get_parent(), nullptr);
        b->set_z(4);
        EXPECT_EQ(b->get_ref_count(), 1);
    }

    // Held only by a hidden frame, then removed.
    int deaths = 0;
    auto c = frames(2);
    auto* only = new box(&deaths);
    c->add(1, only);
    only->del_ref();
    c->remove_child(only);
    EXPECT_EQ(deaths, 1);

    // Moved between containers: it leaves the first.
    auto other = frames(1);
    auto moved = clib::ref_ptr<box>::adopt(new box());
    c->add(0, moved.get());
    other->add(0, moved.get());
    EXPECT_EQ(moved->get_parent(), other.get());
    EXPECT_EQ(c->get_frame_element(0), 1u);
    EXPECT_EQ(c->get_show_list().size(), 1u);
    EXPECT_EQ(moved->get_ref_count(), 3);  // test, frame, show list of the second container
    c.reset();
    EXPECT_EQ(moved->get_parent(), other.get());
}

TEST_F(component_test, a_begin_that_clears_the_walked_frame) {
    int deaths = 0;
    auto c = clib::ref_ptr<rec_component>::adopt(new rec_component());
    c->set_width_height(100, 100);
    c->set_touch_event(true);
    c->visit(0, 0, 1, 1, 1, false);
    auto* low = new hook_box(&deaths);
    auto* top = new hook_box(&deaths);
    low->begin = [&](sui::touch_list&) { return true; };
    top->begin = [&](sui::touch_list&) {
        c->clear_frame(0);
        return false;
    };
    c->add(0, low);
    c->add(0, top);
    low->del_ref();
    top->del_ref();
    EXPECT_TRUE(c->on_touch_begin(touch));
    EXPECT_EQ(deaths, 1);  // the top one; the lower one lives as the touch child
    EXPECT_EQ(c->get_touch_child(), low);
    c->on_touch_canel(touch);
    EXPECT_EQ(deaths, 2);
}

TEST_F(component_test, a_running_child_replaced_stops_and_the_new_one_starts) {
    auto parent = frames(1);
    auto runner = frames(3);
    auto fresh = frames(3);
    parent->add(0, runner.get());
    ASSERT_TRUE(runner->is_run());
    parent->replace(fresh.get(), runner.get());
    EXPECT_FALSE(runner->is_run());
    EXPECT_TRUE(fresh->is_run());
    EXPECT_EQ(runner->get_parent(), nullptr);
    m.update(16);  // applies the queued update-list changes
    runner.reset();
    m.clear();
}

}  // namespace

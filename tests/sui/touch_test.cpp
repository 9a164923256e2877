// Touch dispatch and drag-and-drop: batches go through the engine's dispatcher to the UI manager, and
// recording widgets show who was offered what, in which order, with every reference balanced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/director.h"
#include "sui/smanager.h"
#include "tests/sui/test_widgets.h"

namespace {

using log_t = std::vector<std::string>;

// A widget that records its handlers and accepts begins and drops as told.
struct rec : test_widgets::box {
    // One log is shared by the widgets of a test, so its entries give the order of calls across
    // widgets. The widget only borrows it, and the log must outlive the widget.
    log_t* log;
    bool take_begin = true;
    bool take_drop = false;
    std::function<void()> on_cancel;
    rec(log_t* l, const char* name, int* deaths = nullptr) : box(deaths), log(l) {
        set_name(name);
        set_touch_event(true);
    }
    void note(const std::string& what) { log->push_back(std::string(get_name()) + ":" + what); }
    bool on_touch_begin(sui::touch_list& t) override {
        note("begin");
        // The offer is logged before the answer, so a refusal leaves an entry too: a touch at (5,
        // 5) logs a begin on a widget spanning x 20 to 30, which then declines because the point
        // misses it.
        return take_begin && check_touch(t);
    }
    bool on_touch_move(sui::touch_list&) override {
        note("move");
        return true;
    }
    bool on_touch_end(sui::touch_list&) override {
        note("end");
        return true;
    }
    bool on_touch_canel(sui::touch_list&) override {
        note("canel");
        // Runs after the entry is written, so a callback that calls back into the manager finds
        // this cancel already in the log.
        if (on_cancel) on_cancel();
        return true;
    }
    bool on_drag_enter(sui::sbase* item, sui::touch_list& t, bool& accepted) override {
        note(std::string("enter ") + item->get_name());
        // A refusal leaves accepted as the caller set it; both the switch and the hit test must
        // agree before the item is taken.
        if (!take_drop || !check_touch(t)) return false;
        accepted = true;
        return true;
    }
    bool on_drag_out(sui::sbase* item) override {
        note(std::string("out ") + item->get_name());
        return true;
    }
    bool on_drag_end(sui::sbase* item) override {
        note(std::string("drop ") + item->get_name());
        return true;
    }
    bool on_drag_canel(sui::sbase* item) override {
        note(std::string("drag_canel ") + item->get_name());
        return true;
    }
};

// Stands in for the drawn animation and keeps the positions and the number of releases for the
// tests to compare.
struct click_probe : sui::click_animation {
    std::vector<std::pair<int, int>> at;
    int releases = 0;
    void restart(int x, int y) override { at.emplace_back(x, y); }
    void release() override { ++releases; }
};

// The manager and the director are singletons that outlive each test, so whatever a test changes
// in them has to be undone in TearDown.
class touch_dispatch : public ::testing::Test {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    engine::director& d = engine::director::get_instance();
    log_t log;
    click_probe click;

    void SetUp() override {
        m.init_event();
        m.set_click_animation(&click);
    }
    void TearDown() override {
        sui::touch_list none;
        // The cancel comes first, while the widgets and the log still exist, because it may call
        // handlers that write to the log.
        m.on_touch_canel(none);
        m.set_curr_focus(nullptr);
        m.set_draw_only(nullptr);
        m.clear();
        // The probe is a member of the fixture and dies with it, so the manager must drop its
        // pointer before that.
        m.set_click_animation(nullptr);
        d.set_content_scale_factor(1);
    }
    // One touch with id 1 at (x, y) in view points.
    void touch(engine::touch_phase phase, float x, float y, int id = 1) {
        engine::touch_set set{engine::touch{id, {x, y}, {x, y}}};
        d.get_touch_dispatcher().touches(&set, phase);
    }
    // Shown at top level (normal or top layer) at (x, y), 10 x 10, laid out as drawn.
    void place(rec& w, int x, int y, bool top = false) {
        w.place(x, y, 10, 10);
        if (top)
            w.show_top();
        else
            w.show();
    }
    // Tests that place widgets run this before their first touch, and again after hiding one, so
    // that the layers match what was shown or hidden.
    void draw() { m.visit(0, 0, 1, 1, 1, false); }
    // Widgets live on the heap, held by the fixture until the manager has been cleared.
    rec& make(const char* name) {
        rec* w = new rec(&log, name);
        // Adopting takes over the reference from new without adding one. A widget at rest
        // therefore counts 1, and 2 once a layer holds it as well.
        held.push_back(clib::ref_ptr<sui::sbase>::adopt(w));
        return *w;
    }
    // Declared after the log, so it is destroyed first and no widget outlives the log it writes
    // to.
    std::vector<clib::ref_ptr<sui::sbase>> held;
};

TEST_F(touch_dispatch, a_begin_goes_to_the_topmost_taker_and_moves_and_end_follow_it) {
    rec &low = make("low"), &high = make("high"), &top = make("top");
    place(low, 0, 0);
    place(high, 0, 0);
    place(top, 0, 0, true);
    // The refusal sends the begin on to the normal layer. There high takes it, so low, although
    // under the same point, is never asked.
    top.take_begin = false;
    draw();
    touch(engine::touch_phase_began, 5, 5);
    touch(engine::touch_phase_moved, 6, 6);
    touch(engine::touch_phase_ended, 6, 6);
    EXPECT_EQ(log, (log_t{"top:begin", "high:begin", "high:move", "high:end"}))
        << "top layer first, then the normal layer from its last widget";
    EXPECT_EQ(m.get_touch_target(), nullptr);
    EXPECT_EQ(high.get_ref(), 2) << "the layer's reference only";

    // A widget that is not touch-enabled never becomes the target, whatever scripts it has.
    test_widgets::box plain;  // never shown
    plain.place(0, 0, 10, 10);
    plain.set_script_end("on_end");
    sui::touch_list at{{1, 5, 5}};
    // The point lies inside the box, so the refusal comes from the missing touch flag and not from
    // the position.
    EXPECT_FALSE(plain.on_touch_begin(at));
}

TEST_F(touch_dispatch, touch_points_are_scaled_to_pixels) {
    d.set_content_scale_factor(2);
    rec& w = make("w");
    place(w, 10, 10);
    draw();
    touch(engine::touch_phase_began, 4, 4);  // (8, 8): outside
    EXPECT_EQ(m.get_touch_target(), nullptr);
    // Unscaled, (6, 6) would miss the widget, which starts at 10; the hit proves that the factor
    // was applied.
    touch(engine::touch_phase_began, 6, 6);  // (12, 12): inside
    EXPECT_EQ(m.get_touch_target(), &w);
}

TEST_F(touch_dispatch, a_new_taker_cancels_the_old_target_also_under_draw_only) {
    rec &a = make("a"), &b = make("b"), &only = make("only");
    place(a, 0, 0);
    place(b, 20, 0);
    draw();
    touch(engine::touch_phase_began, 5, 5);
    touch(engine::touch_phase_began, 25, 5, 2);  // a second finger on b
    // The first touch asks b before a, since b was shown last. The second is taken by b at once,
    // and a hears its cancel only after b has accepted.
    EXPECT_EQ(log, (log_t{"b:begin", "a:begin", "b:begin", "a:canel"}));
    EXPECT_EQ(m.get_touch_target(), &b);
    EXPECT_EQ(a.get_ref(), 2);

    // draw_only: a refused begin keeps the target and offers the touch to nobody else.
    log.clear();
    only.place(0, 0, 10, 10);
    // This widget is never shown; being set here is enough for it to receive the touches, and a,
    // which lies under the same point, gets none.
    m.set_draw_only(&only);
    draw();
    only.take_begin = false;
    touch(engine::touch_phase_began, 5, 5);
    EXPECT_EQ(log, (log_t{"only:begin"}));
    EXPECT_EQ(m.get_touch_target(), &b);
    only.take_begin = true;
    touch(engine::touch_phase_began, 5, 5);
    EXPECT_EQ(log, (log_t{"only:begin", "only:begin", "b:canel"}));
    EXPECT_EQ(m.get_touch_target(), &only);
    EXPECT_EQ(b.get_ref(), 2);
}

TEST_F(touch_dispatch, a_cancel_that_clears_the_events_reenters_without_a_double_release) {
    int deaths = 0;
    auto* w = new rec(&log, "w", &deaths);
    place(*w, 0, 0);
    draw();
    touch(engine::touch_phase_began, 5, 5);
    // The callback is stored in the widget itself, so the widget must stay alive until the call
    // returns, even though the manager is told to clear its events meanwhile.
    w->on_cancel = [&] { m.clear_event(); };
    m.hide_sui(w);
    draw();
    // Hiding and drawing gave up the layer's reference and this gives up the creator's, which
    // leaves just the one held for the touch target.
    w->del_ref();
    EXPECT_EQ(deaths, 0) << "the target's reference keeps it";
    touch(engine::touch_phase_cancelled, 5, 5);
    EXPECT_EQ(log, (log_t{"w:begin", "w:canel"}));
    EXPECT_EQ(deaths, 1) << "released once, after its cancel";
}

TEST_F(touch_dispatch, every_end_unfocuses_and_plays_the_click_animation_at_the_first_point) {
    struct focus_box : test_widgets::box, sui::sfocusable {
        int unfocused = 0;
        // As the text box does: it lets go of the focus itself.
        void unfocus() override {
            ++unfocused;
            // This re-enters the manager while it is ending the focus, so the focus reference must
            // be given back once across both calls.
            sui::smanager::get_instance().set_curr_focus(nullptr);
        }
    };
    auto* f = new focus_box();
    m.set_curr_focus(f);
    EXPECT_EQ(f->get_ref(), 2);
    touch(engine::touch_phase_ended, 12.7f, 30.2f);  // nobody took the touch
    EXPECT_EQ(f->unfocused, 1);
    EXPECT_EQ(f->get_ref(), 1) << "one release, not two";
    EXPECT_EQ(m.get_curr_focus(), nullptr);
    f->del_ref();
    EXPECT_EQ(click.at, (std::vector<std::pair<int, int>>{{12, 30}}));

    // An empty end shows no click; an end that drops a dragged item shows none either.
    d.get_touch_dispatcher().touches(nullptr, engine::touch_phase_ended);
    rec& item = make("item");
    m.drag_start(&item, nullptr);
    touch(engine::touch_phase_ended, 1, 1);
    EXPECT_EQ(click.at.size(), 1u);
    m.clear();
    EXPECT_EQ(click.releases, 1);
}

TEST_F(touch_dispatch, drag_moves_by_whole_pixels_and_hands_the_item_between_targets) {
    rec &source = make("source"), &item = make("item"), &one = make("one"), &two = make("two");
    place(one, 0, 0);
    place(two, 20, 0);
    one.take_drop = two.take_drop = true;
    draw();
    item.place(50, 50, 4, 4);
    ASSERT_TRUE(m.drag_start(&item, &source));
    EXPECT_EQ(source.get_ref(), 2);

    touch(engine::touch_phase_moved, 100, 100);  // captures the drag touch
    touch(engine::touch_phase_moved, 100.6f, 100.6f);
    touch(engine::touch_phase_moved, 101.2f, 101.2f);
    // Each step is measured from the previous point and truncated: 100 to 100.6 and 100.6 to 101.2
    // both give 0. Measured from the start, 1.2 would have moved the item by 1.
    EXPECT_EQ(item.get_x(), 50) << "0.6 pixels twice: no move (fractions are dropped)";
    EXPECT_EQ(item.get_y(), 50);

    log.clear();
    touch(engine::touch_phase_moved, 5, 5);
    EXPECT_EQ(m.get_drag_target(), &one);
    // The step is -96.2, truncated toward zero to -96, so the item lands at -46.
    EXPECT_EQ(item.get_x(), 50 + int(5 - 101.2f));
    touch(engine::touch_phase_moved, 25, 5);
    EXPECT_EQ(m.get_drag_target(), &two);
    // At (5, 5) two is asked first and declines, then one accepts. At (25, 5) the current target
    // is asked again before the others; it declines, is told the item left, and two takes over.
    EXPECT_EQ(
        log, (log_t{"two:enter item", "one:enter item", "one:enter item", "one:out item", "two:enter item"}));

    log.clear();
    touch(engine::touch_phase_ended, 25, 5);
    EXPECT_EQ(log, (log_t{"two:drop item"}));
    EXPECT_EQ(m.get_drag_item(), nullptr);
    EXPECT_TRUE(item.is_show()) << "an item with a source stays where it was dropped";
    // The drag has returned its references to both, so only the fixture's remain.
    for (rec* w : {&source, &item}) EXPECT_EQ(w->get_ref(), 1);
    EXPECT_EQ(two.get_ref(), 2);
}

TEST_F(touch_dispatch, a_free_item_is_hidden_at_the_end_and_kept_on_cancel) {
    rec &item = make("item"), &target = make("target");
    place(target, 0, 0);
    target.take_drop = true;
    draw();
    item.place(0, 0, 10, 10);
    m.drag_start(&item, nullptr);
    draw();
    // As the last widget of the layer and lying over the target, the item would be the first one
    // found under the finger.
    EXPECT_EQ(m.get_normal_layer().back(), &item) << "a free item is shown at top level";
    touch(engine::touch_phase_moved, 5, 5);
    touch(engine::touch_phase_moved, 6, 6);
    EXPECT_EQ(m.get_drag_target(), &target) << "the item under the finger is skipped in the normal layer too";
    touch(engine::touch_phase_ended, 6, 6);
    EXPECT_FALSE(item.is_show()) << "hidden even though a target took it";

    log.clear();
    item.show();
    // Here the target is also the source of the drag, and the last log entry is the cancel it
    // receives.
    m.drag_start(&item, &target);
    touch(engine::touch_phase_moved, 1, 1);
    touch(engine::touch_phase_cancelled, 1, 1);
    EXPECT_TRUE(item.is_show()) << "a cancel leaves the item visible";
    EXPECT_EQ(log.back(), "target:drag_canel item");
    draw();
    // One reference from the fixture and one from the layer, as the item is still shown; the
    // cancelled drag keeps none.
    EXPECT_EQ(item.get_ref(), 2);
    EXPECT_EQ(target.get_ref(), 2);
}

TEST_F(touch_dispatch, a_new_drag_lets_the_hovered_target_go_without_cancelling_the_old_source) {
    rec &source = make("source"), &first = make("first"), &second = make("second"), &target = make("target");
    place(target, 0, 0);
    target.take_drop = true;
    draw();
    m.drag_start(&first, &source);
    touch(engine::touch_phase_moved, 5, 5);
    ASSERT_EQ(m.get_drag_target(), &target);
    log.clear();
    m.drag_start(&second, nullptr);
    // The comparison covers the whole log, so it also shows that the second item has not been
    // offered to the target yet; that takes another move.
    EXPECT_EQ(log, (log_t{"target:out first"})) << "no drag cancel to the old source";
    EXPECT_EQ(m.get_drag_target(), nullptr) << "the new item is not accepted unasked";
    EXPECT_EQ(source.get_ref(), 1);
    EXPECT_EQ(first.get_ref(), 1);
    // A drag without an item is refused.
    EXPECT_FALSE(m.drag_start(nullptr, nullptr));
}

}  // namespace

// The UI manager's queues, layers, update list and clock, with every reference accounted for.
#include "sui/smanager.h"

#include <gtest/gtest.h>

#include "tests/sui/test_widgets.h"
#include "tests/support/manual_tick.h"

namespace {

using test_widgets::box;

// Records the UI clock it sees and can run a step of its own inside its update.
struct ticker : sui::sui_object {
    // May be null for a ticker that only counts its updates.
    std::vector<unsigned>* seen;
    // Runs inside update(), after the count and before the clock is read, so a step that advances
    // the tick shows whether the UI clock moves within the frame.
    std::function<void()> during;
    int updates = 0;
    explicit ticker(std::vector<unsigned>* s = nullptr) : seen(s) {}
    bool update(unsigned int) override {
        ++updates;
        if (during) during();
        if (seen) seen->push_back(sui::smanager::get_cur_time());
        return true;
    }
};

// The manager is one instance shared by the tests, so whatever a test leaves in it would reach the
// next one. TearDown therefore empties it and checks the result. Requests are only queued by the
// manager, so the tests call draw() or m.update() before they look at layers, lists or settled
// reference counts.
class ui_manager : public ::testing::Test {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    void TearDown() override {
        sui::touch_list none;
        // clear() keeps the touch target and the focus, so these two are dealt with separately,
        // before it runs.
        m.send_canel(none);
        m.set_curr_focus(nullptr);
        m.clear();
        // Checked here so that a leftover is reported by the test that caused it.
        EXPECT_TRUE(m.get_normal_layer().empty());
        EXPECT_TRUE(m.get_update_list().empty());
    }
    // Draws at the origin with full alpha, unit scale and no graying. This is also the step that
    // applies queued show and hide requests.
    void draw() { m.visit(0, 0, 1, 1, 1, false); }
    // Widgets live on the heap, held by the fixture until the manager has been cleared.
    template <class W = box, class... A>
    W& make(A... args) {
        // adopt() takes over the reference the widget was created with, so a made widget starts at
        // a count of 1. Any count above that in the tests belongs to the manager.
        W* w = new W(args...);
        held.push_back(clib::ref_ptr<sui::sbase>::adopt(w));
        return *w;
    }
    // A fixture member is destroyed after TearDown, so these widgets outlive m.clear().
    std::vector<clib::ref_ptr<sui::sbase>> held;
    // Copies the layer into a std::vector, so a test can compare contents and order in one
    // expectation.
    static std::vector<sui::sbase*> layer(const clib::vector<sui::sbase*>& l) { return {l.begin(), l.end()}; }
};

TEST_F(ui_manager, show_requests_wait_for_the_draw_and_insert_at_their_index) {
    box &a = make(), &b = make(), &c = make(), &d = make();
    // The cast makes -1 the largest unsigned index, which is past the end of any layer, so each
    // widget is appended in the order asked.
    for (box* w : {&a, &b, &c}) m.show_sui(w, unsigned(-1));
    EXPECT_TRUE(m.get_normal_layer().empty()) << "queued until the next draw";
    EXPECT_EQ(a.get_ref(), 2) << "the queue holds its own reference";
    draw();
    EXPECT_EQ(layer(m.get_normal_layer()), (std::vector<sui::sbase*>{&a, &b, &c}));
    EXPECT_EQ(a.get_ref(), 2) << "the queue's reference released, the layer's taken";
    EXPECT_EQ(a.engine::node::get_parent(), &m) << "the node points at the manager's node";
    EXPECT_EQ(a.starts, 1);

    m.show_sui(&d, 1000);  // past the end: appended
    // b sits in the normal layer at this point. Showing it on top must also take it out of there,
    // leaving a, c and d.
    m.show_sui_top(&b, 0);
    draw();
    EXPECT_EQ(layer(m.get_normal_layer()), (std::vector<sui::sbase*>{&a, &c, &d}));
    EXPECT_EQ(layer(m.get_top_layer()), (std::vector<sui::sbase*>{&b}));
    EXPECT_EQ(b.get_ref(), 2) << "moving between layers keeps one layer reference";

    m.show_sui(&b, 0);  // from the top layer to the bottom of the normal one
    draw();
    EXPECT_EQ(layer(m.get_normal_layer()), (std::vector<sui::sbase*>{&b, &a, &c, &d}));
    EXPECT_TRUE(m.get_top_layer().empty());
    EXPECT_FALSE(m.show_sui(nullptr, 0));
    EXPECT_FALSE(m.hide_sui(nullptr));
}

TEST_F(ui_manager, widget_show_and_hide_go_through_the_queue_once) {
    box &a = make(), &b = make();
    a.show();
    b.show();
    draw();
    // a stands at index 0 of {a, b}. Showing it again gives {b, a} instead of a second entry, and
    // counts a second start.
    a.show();  // shown again: moves to the end and runs again
    draw();
    EXPECT_EQ(layer(m.get_normal_layer()), (std::vector<sui::sbase*>{&b, &a}));
    EXPECT_EQ(a.starts, 2);

    a.hide();
    a.hide();  // hidden already: no second stop, no second request
    // The stop happens in hide() itself, before any draw. The draw that takes the widget out of
    // its layer adds the second one, seen below.
    EXPECT_EQ(a.stops, 1);
    // The third reference is the fixture's own. A second queued hide would make the count 4.
    EXPECT_EQ(a.get_ref(), 3) << "layer + one queued hide";
    draw();
    EXPECT_EQ(layer(m.get_normal_layer()), (std::vector<sui::sbase*>{&b}));
    EXPECT_EQ(a.stops, 2) << "a parentless widget is stopped when it leaves its layer";
    EXPECT_EQ(a.get_ref(), 1);

    // Shown and hidden before a draw: in no layer afterwards, every queued reference released.
    box& c = make();
    c.show();
    c.hide();
    // One draw settles both requests in the order they were made, so the later hide wins.
    draw();
    EXPECT_EQ(layer(m.get_normal_layer()), (std::vector<sui::sbase*>{&b}));
    EXPECT_EQ(c.get_ref(), 1);

    m.hide_all();
    draw();
    EXPECT_TRUE(m.get_normal_layer().empty());
    EXPECT_FALSE(b.is_show());
}

TEST_F(ui_manager, update_list_changes_are_queued_and_an_object_is_listed_once) {
    test_support::manual_tick tick(5000);
    // A ticker is not a widget, so make() cannot hold it. The test owns the creation reference and
    // gives it back with del_ref().
    auto* o = new ticker();
    m.add_update(o);
    m.add_update(o);
    // Changes queued before update() are applied ahead of the walk, which is why the new object is
    // already ticked once in this same call.
    m.update(16);
    EXPECT_EQ(std::count(m.get_update_list().begin(), m.get_update_list().end(), o), 1);
    EXPECT_EQ(o->get_ref(), 2) << "creator + one list reference";
    EXPECT_EQ(o->updates, 1);

    auto* gone = new ticker();
    m.add_update(gone);
    m.remove_update(gone);
    m.update(16);
    EXPECT_EQ(std::count(m.get_update_list().begin(), m.get_update_list().end(), gone), 0);
    EXPECT_EQ(gone->get_ref(), 1) << "added and removed in one frame: references balance";
    EXPECT_EQ(gone->updates, 0);
    gone->del_ref();

    // Changes made during the walk are applied after it, in the same frame.
    auto* late = new ticker();
    // Queued while the manager is walking its list, so the list must not change under the walk.
    o->during = [&] { m.add_update(late); };
    m.update(16);
    EXPECT_EQ(std::count(m.get_update_list().begin(), m.get_update_list().end(), late), 1);
    EXPECT_EQ(late->updates, 0) << "listed after the walk: first ticked next frame";
    // Emptied so that no later tick of o can list late again.
    o->during = nullptr;
    m.remove_update(o);
    m.remove_update(late);
    // Removals wait in the queue too. Without this update the list would still hold its references
    // when the counts are checked.
    m.update(16);
    EXPECT_EQ(o->get_ref(), 1);
    EXPECT_EQ(late->get_ref(), 1);
    o->del_ref();
    late->del_ref();
}

TEST_F(ui_manager, the_clock_stands_still_within_a_frame) {
    // The start is 2^32 + 100, so the low 32 bits give 100.
    test_support::manual_tick tick(0x1'0000'0064ull);  // above 32 bits: the clock is cut to them
    std::vector<unsigned> seen;
    auto* first = new ticker(&seen);
    auto* second = new ticker(&seen);
    // The first ticker moves the real tick to 600 before the second is reached, yet both must
    // record 100.
    first->during = [&] { tick.advance(500); };
    m.add_update(first);
    m.add_update(second);
    m.update(16);
    EXPECT_EQ(seen, (std::vector<unsigned>{100, 100}));
    EXPECT_EQ(sui::smanager::get_cur_time(), 100u);
    m.update(16);
    // Sampled at the start of the second frame: 100 + 500 from the first. The 500 added during
    // this frame does not show yet.
    EXPECT_EQ(sui::smanager::get_cur_time(), 600u);
    m.remove_update(first);
    m.remove_update(second);
    m.update(16);
    first->del_ref();
    second->del_ref();
}

TEST_F(ui_manager, a_clear_from_inside_the_walk_lets_go_once_the_walk_is_over) {
    int deaths = 0;
    // Counts its destructions, so the test can tell when the last reference goes.
    struct mortal : ticker {
        int* deaths;
        explicit mortal(int* d) : deaths(d) {}
        ~mortal() override { ++*deaths; }
    };
    auto* first = new mortal(&deaths);
    auto* second = new mortal(&deaths);
    first->during = [&] {
        m.clear();
        EXPECT_EQ(deaths, 0) << "the walk still stands on both";
        // Touches the object after the clear, which is only valid while something still holds it.
        first->get_pid();
    };
    m.add_update(first);
    m.add_update(second);
    // With the creation references gone the manager holds the only ones, so its release is what
    // destroys both objects.
    first->del_ref();
    second->del_ref();
    m.update(16);
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(m.get_update_list().empty());
}

TEST_F(ui_manager, the_definition_libraries_are_reached_through_their_seam) {
    // Logs each call with its argument. get_library() answers with the fake's own address, a token
    // that is compared and never dereferenced.
    struct recording : sui::ui_definitions {
        std::vector<std::string> calls;
        unsigned clock_at_update = 0;
        void update() override {
            calls.push_back("update");
            clock_at_update = sui::smanager::get_cur_time();
        }
        sui::sdata_library* get_library(const char* name) override {
            calls.push_back(std::string("get ") + name);
            return reinterpret_cast<sui::sdata_library*>(this);
        }
        void unload(const char* name) override { calls.push_back(std::string("unload ") + name); }
        void set_default_path(const char* path) override { calls.push_back(std::string("path ") + path); }
    } fake;
    // Remembered because the manager outlives this test; the last line puts it back.
    sui::ui_definitions* installed = m.get_definitions();
    test_support::manual_tick tick(100);
    // Leaves the UI clock at 100. In the next frame the tick is already 200, so a library step
    // that sees 100 ran before the sampling.
    m.update(16);
    m.set_definitions(&fake);
    tick.set(200);
    m.update(16);
    EXPECT_EQ(fake.clock_at_update, 100u) << "the libraries' step runs before the clock is sampled";
    EXPECT_EQ(m.get_liberary("ui"), reinterpret_cast<sui::sdata_library*>(&fake));
    EXPECT_EQ(m.get_liberary(nullptr), nullptr);
    EXPECT_TRUE(m.unload_lib("ui"));
    EXPECT_FALSE(m.unload_lib(nullptr));
    m.set_default_ui_path("ui/");
    m.set_default_ui_path(nullptr);
    // Null names and the null path are absent from the log, so they stop at the manager. The null
    // path also leaves the earlier "ui/" in place.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"update", "get ui", "unload ui", "path ui/"}));
    EXPECT_STREQ(m.get_default_ui_path(), "ui/");

    m.set_definitions(nullptr);
    // Must run without a library step to call.
    m.update(16);
    EXPECT_EQ(m.get_liberary("ui"), nullptr) << "no libraries: nothing to find";
    EXPECT_TRUE(m.unload_lib("ui"));
    m.set_definitions(installed);
}

TEST_F(ui_manager, script_touch_only_is_a_stack_without_duplicates) {
    box &a = make(), &b = make();
    m.set_script_touch_only(&a);
    m.set_script_touch_only(&b);
    // a is already below b. Setting it again moves it to the top without a second entry.
    m.set_script_touch_only(&a);
    EXPECT_EQ(m.get_script_touch_only(), &a);
    EXPECT_EQ(a.get_ref(), 2) << "one entry, one reference";
    m.clear_script_touch_only(&a);
    EXPECT_EQ(m.get_script_touch_only(), &b);
    EXPECT_EQ(a.get_ref(), 1);
    m.clear_script_touch_only(&a);  // absent: nothing
    m.clear_all_script_touch_only();
    EXPECT_EQ(m.get_script_touch_only(), nullptr);
    EXPECT_EQ(b.get_ref(), 1);
}

TEST_F(ui_manager, draw_only_is_drawn_alone) {
    box &shown = make(), &only = make();
    shown.show();
    // The element is in no layer; being set here is enough to attach it to the manager's node and
    // have it drawn.
    m.set_draw_only(&only);
    EXPECT_EQ(only.engine::node::get_parent(), &m);
    draw();
    EXPECT_EQ(shown.draws, 0);
    EXPECT_EQ(only.draws, 1);
    // Null detaches the element and releases the manager's reference, and the layers are drawn
    // again.
    m.set_draw_only(nullptr);
    EXPECT_EQ(only.engine::node::get_parent(), nullptr);
    EXPECT_EQ(only.get_ref(), 1);
    draw();
    EXPECT_EQ(shown.draws, 1);
}

TEST_F(ui_manager, layers_draw_in_order_with_the_managers_alpha_and_scale) {
    std::vector<sui::sbase*> order;
    // Notes itself after the box has been visited, so the vector holds the drawing order.
    struct drawn : box {
        std::vector<sui::sbase*>* order;
        explicit drawn(std::vector<sui::sbase*>* o) : order(o) {}
        void visit(float x, float y, float a, float sx, float sy, bool g) override {
            box::visit(x, y, a, sx, sy, g);
            order->push_back(this);
        }
    };
    drawn &top = make<drawn>(&order), &low = make<drawn>(&order), &high = make<drawn>(&order);
    // Asked first, yet expected last in the order, since the top layer follows the normal one.
    top.show_top();
    low.show();
    high.show();
    low.place(10, 0, 4, 4);
    m.set_scale(2, 2);
    // 51 of 255 is 0.2, the alpha expected below.
    m.set_alpha(51);
    draw();
    EXPECT_EQ(order, (std::vector<sui::sbase*>{&low, &high, &top}));
    EXPECT_FLOAT_EQ(low.get_draw_rect().x, 20) << "the manager's scale reaches its widgets";
    EXPECT_NEAR(low.get_render_alpha(), 0.2f, 1e-6);
    // Scale and alpha belong to the shared manager, so the test puts them back itself.
    m.set_scale(1, 1);
    m.set_alpha(255);
}

TEST_F(ui_manager, clear_empties_everything_but_keeps_target_focus_and_hooks) {
    int deaths = 0;
    auto* shown = new box(&deaths);
    auto* item = new box(&deaths);
    auto* listed = new ticker();
    shown->show();
    draw();
    m.add_update(listed);
    m.update(16);
    m.drag_start(item, nullptr);  // a free item: hidden at clear
    m.show_sui(shown, 0);         // still queued
    // From here only the manager keeps shown and item alive. Both deaths after clear() therefore
    // prove that the layer, the queue and the drag slot let go.
    shown->del_ref();
    item->del_ref();

    // The focus needs an object that is both a widget and focusable, hence the two bases.
    struct focus_box : box, sui::sfocusable {
        void unfocus() override {}
    };
    auto* focused = new focus_box();
    m.set_curr_focus(focused);
    // The focus keeps its own reference, so the widget is still alive when it is compared after
    // the clear.
    focused->del_ref();
    auto* target = new box();
    target->set_touch_event(true);
    target->set_script_end("x");
    // The visit gives the widget a draw rectangle of 100 by 100 at the origin, and the touch at 5,
    // 5 falls inside it.
    target->place(0, 0, 100, 100)->visit(0, 0, 1, 1, 1, false);
    target->show();
    draw();
    sui::touch_list at{{1, 5, 5}};
    ASSERT_TRUE(m.on_touch_begin(at));
    target->del_ref();
    m.set_event_script("b", nullptr, nullptr, "e");

    m.clear();
    EXPECT_EQ(deaths, 2) << "layers, drag item and queues all let go";
    EXPECT_EQ(listed->get_ref(), 1);
    EXPECT_EQ(m.get_drag_item(), nullptr);
    EXPECT_TRUE(m.get_normal_layer().empty());
    EXPECT_EQ(m.get_touch_target(), target) << "kept";
    EXPECT_EQ(m.get_curr_focus(), focused) << "kept";
    EXPECT_EQ(&sui::smanager::get_instance(), &m) << "cleared, never destroyed";
    listed->del_ref();
    m.set_event_script("", nullptr, nullptr, "");
}

}  // namespace

// Touches from the GL view to the set-based delegates (view coordinates, previous locations, order by
// priority), the keypad keys and notifications by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/director.h"
#include "platform/engine/notification_center.h"

namespace {

// Feeds raw input into the view, the keypad dispatcher and the notification centre and checks who
// is called, in what order and with what data. A recorder writes its name and the phase to a log
// shared by the recorders of a test, so the order across delegates can be read from one list. The
// dispatchers and the centre outlive the tests while delegates and observers are locals, so each
// test or its fixture must remove what it registered.
struct recorder : engine::touch_delegate {
    recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void touches_began(const engine::touch_set* t) override { note("began", t); }
    void touches_moved(const engine::touch_set* t) override { note("moved", t); }
    void touches_ended(const engine::touch_set* t) override { note("ended", t); }
    void touches_cancelled(const engine::touch_set* t) override { note("cancelled", t); }
    // Logs first, then keeps the touches, then runs the hook, so a hook that changes the
    // dispatcher acts after this delegate's own entry is in the log.
    void note(const char* phase, const engine::touch_set* t) {
        log_.push_back(name_ + " " + phase);
        if (t) last = *t;
        if (on_call) on_call();
    }
    std::vector<std::string>& log_;
    std::string name_;
    // A copy of the set, so a test can read the touches after the dispatch has returned.
    engine::touch_set last;
    std::function<void()> on_call;
};

// The view is not handed to the director, yet its touches reach the director's dispatcher.
// TearDown clears touch delegates only; keypad delegates and observers are removed by the tests
// that add them.
class engine_dispatch : public ::testing::Test {
protected:
    engine::gl_view view;
    engine::touch_dispatcher& touches = engine::director::get_instance().get_touch_dispatcher();
    void TearDown() override { touches.remove_all_delegates(); }
};

// Lower numbers are called first, here -3, 9, 9, 20, and delegates of equal priority keep the
// order in which they were added, so ui comes before same.
TEST_F(engine_dispatch, delegates_get_touches_in_priority_order) {
    std::vector<std::string> log;
    recorder ui(log, "ui"), early(log, "early"), late(log, "late"), same(log, "same");
    touches.add_standard_delegate(&ui, 9);
    touches.add_standard_delegate(&late, 20);
    touches.add_standard_delegate(&early, -3);
    touches.add_standard_delegate(&same, 9);
    touches.add_standard_delegate(&ui, 100);  // already there: keeps its place
    view.set_frame_size(100, 100);
    const int ids[] = {1};
    const float xs[] = {10}, ys[] = {20};
    view.handle_touches_begin(1, ids, xs, ys);
    EXPECT_EQ(log, (std::vector<std::string>{"early began", "ui began", "same began", "late began"}));

    // A delegate removed by an earlier one in the same batch is not called.
    log.clear();
    early.on_call = [&] { touches.remove_delegate(&same); };
    view.handle_touches_end(1, ids, xs, ys);
    EXPECT_EQ(log, (std::vector<std::string>{"early ended", "ui ended", "late ended"}));
}

TEST_F(engine_dispatch, touches_arrive_in_view_points_with_previous_locations) {
    std::vector<std::string> log;
    recorder r(log, "r");
    touches.add_standard_delegate(&r, 0);
    // 200 x 100 design points shown whole on a 400 x 300 frame: scale 2, 50 pixels of border above
    // and below.
    view.set_frame_size(400, 300);
    // The frame allows a scale of 400 / 200 = 2 across and 300 / 100 = 3 down. Showing everything
    // takes the smaller, so the picture is 200 pixels high and (300 - 200) / 2 = 50 remain on each
    // side.
    view.set_design_resolution_size(200, 100, engine::resolution_policy_show_all);
    EXPECT_FLOAT_EQ(view.get_scale_x(), 2);
    EXPECT_EQ(view.get_viewport_rect(), (engine::rect{{0, 50}, {400, 200}}));

    // The ids are deliberately out of order: the batch keeps the order in which it was given.
    const int ids[] = {7, 3};
    const float x1[] = {100, 0}, y1[] = {150, 50};
    view.handle_touches_begin(2, ids, x1, y1);
    ASSERT_EQ(r.last.size(), 2u);
    EXPECT_EQ(r.last[0].get_id(), 7);
    // The border is taken off before dividing by the scale: 100 / 2 = 50 across and (150 - 50) / 2
    // = 50 down. A touch that has just begun has its own location as the previous one.
    EXPECT_EQ(r.last[0].get_location_in_view(), (engine::point{50, 50}));
    EXPECT_EQ(r.last[0].get_previous_location_in_view(), (engine::point{50, 50}));
    EXPECT_EQ(r.last[1].get_location_in_view(), (engine::point{0, 0}));

    const float x2[] = {120}, y2[] = {170};
    // Only the touch that moved is in the batch, although id 3 is still down. The previous
    // location is looked up by id, so 7 gets back its own (50, 50).
    view.handle_touches_move(1, ids, x2, y2);
    ASSERT_EQ(r.last.size(), 1u);
    EXPECT_EQ(r.last[0].get_location_in_view(), (engine::point{60, 60}));
    EXPECT_EQ(r.last[0].get_previous_location_in_view(), (engine::point{50, 50}));

    const float x3[] = {140}, y3[] = {190};
    view.handle_touches_cancel(1, ids, x3, y3);
    // The cancel arrives at (70, 70) and reports the last move, (60, 60), as previous, so each
    // event has to update the stored location.
    EXPECT_EQ(r.last[0].get_previous_location_in_view(), (engine::point{60, 60}));
    EXPECT_EQ(log.back(), "r cancelled");

    // Nothing for an empty or missing batch.
    log.clear();
    view.handle_touches_move(0, ids, x3, y3);
    view.handle_touches_move(1, nullptr, x3, y3);
    EXPECT_TRUE(log.empty());
}

TEST_F(engine_dispatch, design_policies_give_scales_and_visible_area) {
    struct fit {
        engine::resolution_policy policy;
        float sx, sy;
        engine::size visible;
    };
    // With 200 x 100 on 400 x 300, exact fit stretches each axis by itself, 2 and 3. No border
    // takes the larger scale, 3, for both, so only 400 / 3, about 133.3, of the 200 design points
    // fit across.
    const fit cases[] = {
        {engine::resolution_policy_exact_fit, 2, 3, {200, 100}},
        {engine::resolution_policy_show_all, 2, 2, {200, 100}},
        {engine::resolution_policy_no_border, 3, 3, {400.0f / 3, 100}},
    };
    for (const fit& c : cases) {
        view.set_frame_size(400, 300);
        view.set_design_resolution_size(200, 100, c.policy);
        EXPECT_FLOAT_EQ(view.get_scale_x(), c.sx);
        EXPECT_FLOAT_EQ(view.get_scale_y(), c.sy);
        EXPECT_FLOAT_EQ(view.get_visible_size().width, c.visible.width);
        EXPECT_FLOAT_EQ(view.get_visible_size().height, c.visible.height);
    }
    // The size accepted last must survive the refused one, since a zero width could not give a
    // scale.
    view.set_design_resolution_size(0, 100, engine::resolution_policy_show_all);
    EXPECT_EQ(view.get_design_resolution_size(), (engine::size{200, 100})) << "a zero size is refused";
}

struct keys : engine::keypad_delegate {
    keys(std::vector<std::string>* l, const char* n) : log(l), name(n) {}
    std::vector<std::string>* log;
    const char* name;
    void keyBackClicked() override { log->push_back(std::string(name) + " back"); }
    void keyMenuClicked() override { log->push_back(std::string(name) + " menu"); }
};

TEST_F(engine_dispatch, keypad_keys_reach_every_delegate) {
    auto& pad = engine::director::get_instance().get_keypad_dispatcher();
    std::vector<std::string> log;
    keys a(&log, "a"), b(&log, "b");
    EXPECT_FALSE(pad.dispatch_keypad_msg(engine::keypad_msg_back_clicked));
    pad.add_delegate(&a);
    pad.add_delegate(&b);
    // Adding a delegate twice has no effect: the back key logs a single "a back".
    pad.add_delegate(&a);
    EXPECT_TRUE(pad.dispatch_keypad_msg(engine::keypad_msg_back_clicked));
    pad.remove_delegate(&a);
    EXPECT_TRUE(pad.dispatch_keypad_msg(engine::keypad_msg_menu_clicked));
    EXPECT_EQ(log, (std::vector<std::string>{"a back", "b back", "b menu"}));
    // Both delegates are about to go out of scope and the fixture does not clear the keypad.
    pad.remove_all_delegates();
}

TEST_F(engine_dispatch, notifications_reach_observers_of_their_name) {
    auto& centre = engine::notification_center::get_instance();
    std::vector<std::string> log;
    // Only the addresses of these two matter: an observer is known by its pointer together with
    // the name.
    int first = 0, second = 0;
    struct payload : engine::ref_object {
    } object;
    centre.add_observer(&first, "event_come_to_foreground", [&](engine::ref_object* o) {
        log.push_back(o == &object ? "first with object" : "first");
        // Removing another observer during the post takes effect from the next post.
        centre.remove_observer(&second, "event_come_to_foreground");
    });
    centre.add_observer(&second, "event_come_to_foreground",
                        [&](engine::ref_object*) { log.push_back("second"); });
    centre.add_observer(&second, "other", [&](engine::ref_object*) { log.push_back("other"); });
    // The post still reaches second, which the first callback has just removed, so both are
    // counted. The next post finds one observer and passes no object.
    EXPECT_EQ(centre.post_notification("event_come_to_foreground", &object), 2u);
    EXPECT_EQ(centre.post_notification("event_come_to_foreground"), 1u);
    EXPECT_EQ(centre.post_notification("nobody"), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"first with object", "second", "first"}));
    // Removes an observer under all its names, which is why "other" finds nobody afterwards. The
    // callbacks refer to locals, so they must not stay in the centre.
    centre.remove_all_observers(&first);
    centre.remove_all_observers(&second);
    EXPECT_EQ(centre.post_notification("other"), 0u);
}

}  // namespace

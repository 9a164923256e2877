// test-labels: unit threads
// The director's frame without a GL context: the frame time from a settable clock, stopped and
// started animation, scene replacement, and an end request made on another thread that is carried
// out by the next frame on this one.
#include "platform/engine/director.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Steps the shared director frame by frame through main_loop() and checks what each frame does to
// the scheduler, the running scene and a pending end request. The fixture supplies the view and a
// clock that moves only when a test changes it, so frame times are exact. A watched_scene sets the
// caller's flag in its destructor, which shows the moment the last reference to it goes; that flag
// must outlive the scene.
struct watched_scene : engine::scene {
    explicit watched_scene(bool* gone) : gone_(gone) {}
    ~watched_scene() override { *gone_ = true; }
    bool* gone_;
};

struct target : engine::ref_object {};

// The director outlives each test but holds the fixture's view and a clock that reads the
// fixture's members. TearDown therefore runs one frame to carry out the end request while both are
// still set, and only then takes them away.
class engine_director : public ::testing::Test {
protected:
    engine::director& d = engine::director::get_instance();
    engine::gl_view view;
    double now = 100;
    int ends = 0;

    void SetUp() override {
        view.set_frame_size(320, 240);
        view.set_end_hook([this] { ++ends; });
        d.set_open_gl_view(&view);
        // The clock reads now at each call, so a test moves time forward by adding to it.
        d.set_time_source([this] { return now; });
        d.start_animation();
    }
    void TearDown() override {
        d.end();
        d.main_loop();
        d.set_open_gl_view(nullptr);
        d.set_time_source(nullptr);
    }
};

TEST_F(engine_director, frames_pass_the_clock_s_frame_time_to_the_scheduler) {
    target t;
    std::vector<float> dts;
    // The steps used here, such as 0.25 and 0.125, are exact in binary, so the recorded floats can
    // be compared with ==.
    d.get_scheduler().schedule_update(&t, 1, false, [&](float dt) { dts.push_back(dt); });
    d.main_loop();
    now += 0.25;
    d.main_loop();
    d.stop_animation();
    now += 1;
    d.main_loop();
    d.start_animation();
    now += 0.5;
    d.main_loop();
    now += 0.125;
    d.main_loop();
    EXPECT_EQ(dts, (std::vector<float>{0, 0.25f, 0, 0.125f})) << "no frame while stopped; dt 0 after a start";

    d.set_animation_interval(1.0 / 30);
    d.set_animation_interval(0);
    EXPECT_DOUBLE_EQ(d.get_animation_interval(), 1.0 / 30);
    EXPECT_EQ(d.get_win_size(), (engine::size{320, 240}));
    // The target and the callback's vector are locals that are gone before TearDown ends the
    // director, so the entry must leave the scheduler here.
    d.get_scheduler().unschedule_update(&t);
}

TEST_F(engine_director, replace_scene_takes_effect_at_the_next_frame) {
    bool first_gone = false, second_gone = false;
    auto* first = new watched_scene(&first_gone);
    auto* second = new watched_scene(&second_gone);
    d.run_with_scene(first);
    // Gives up the creator's reference. The director holds its own, so from here its release alone
    // decides when the scene is destroyed.
    first->del_ref();
    EXPECT_EQ(d.get_running_scene(), first);
    d.replace_scene(second);
    second->del_ref();
    EXPECT_EQ(d.get_running_scene(), first);
    d.main_loop();
    EXPECT_TRUE(first_gone);
    EXPECT_EQ(d.get_running_scene(), second);
    EXPECT_FALSE(second_gone);
    d.end();
    d.main_loop();
    EXPECT_TRUE(second_gone);
}

TEST_F(engine_director, end_requested_on_another_thread_happens_at_the_next_frame) {
    bool gone = false;
    auto* s = new watched_scene(&gone);
    d.run_with_scene(s);
    s->del_ref();
    target t;
    int updates = 0;
    d.get_scheduler().schedule_update(&t, 1, false, [&](float) { ++updates; });
    d.main_loop();
    EXPECT_EQ(updates, 1);

    std::thread other([this] { d.end(); });
    // Joining first makes sure the request has been made and is visible here, so the checks below
    // show that it is waiting, not that it is late.
    other.join();
    EXPECT_TRUE(d.is_end_requested());
    EXPECT_EQ(ends, 0) << "nothing happens before the GL thread's next frame";
    EXPECT_FALSE(gone);

    d.main_loop();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(gone);
    EXPECT_EQ(d.get_running_scene(), nullptr);
    EXPECT_FALSE(d.get_scheduler().is_scheduled(&t));
    EXPECT_EQ(updates, 1) << "the ending frame draws nothing and runs no update";
    EXPECT_FALSE(d.is_end_requested());
    // The request was used up by the previous frame, so another frame does not call the end hook
    // again.
    d.main_loop();
    EXPECT_EQ(ends, 1);
}

}  // namespace

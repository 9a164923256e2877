// The scheduler: priority order, paused targets, the frame time, changes made from inside an update,
// and the reference it holds on each target.
#include "platform/engine/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reports its own destruction through an optional flag, so a test can see when the last reference
// goes. The flag must outlive the object; null means no report.
struct target : engine::ref_object {
    explicit target(bool* gone = nullptr) : gone_(gone) {}
    ~target() override {
        if (gone_) *gone_ = true;
    }
    bool* gone_;
};

TEST(engine_scheduler, runs_unpaused_targets_in_priority_order_with_dt) {
    engine::scheduler s;
    std::vector<std::string> calls;
    target a, b, c, d;
    // Captures the list by reference and the name by value. dt becomes whole milliseconds, so
    // 0.016f is logged as 16.
    auto record = [&](const char* name) {
        return [&calls, name](float dt) {
            calls.push_back(std::string(name) + ":" + std::to_string(int(dt * 1000)));
        };
    };
    s.schedule_update(&a, 5, false, record("a"));
    s.schedule_update(&b, -1, false, record("b"));
    s.schedule_update(&c, 5, false, record("c"));
    s.schedule_update(&d, 0, true, record("d"));
    s.update(0.016f);
    // Lower numbers run first: b at -1, then a and c, which share 5 and keep the order they were
    // scheduled in. Paused d is missing.
    EXPECT_EQ(calls, (std::vector<std::string>{"b:16", "a:16", "c:16"}));

    calls.clear();
    s.resume_target(&d);
    s.pause_target(&a);
    EXPECT_TRUE(s.is_target_paused(&a));
    s.update(0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"b:500", "d:500", "c:500"}));

    // A new priority moves the target; scheduling again does not add a second entry.
    calls.clear();
    s.schedule_update(&c, -5, false, record("c"));
    s.schedule_update(&c, -5, false, record("c"));
    s.update(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"c:0", "b:0", "d:0"}));
    // The targets are destroyed before s, which was declared first, so the scheduler must drop its
    // references while they still exist.
    s.unschedule_all();
}

TEST(engine_scheduler, changes_during_an_update_apply_safely) {
    engine::scheduler s;
    std::vector<std::string> calls;
    target a, b, late;
    s.schedule_update(&a, 0, false, [&](float) {
        calls.push_back("a");
        s.unschedule_update(&b);
        s.schedule_update(&late, -10, false, [&](float) { calls.push_back("late"); });
    });
    s.schedule_update(&b, 1, false, [&](float) { calls.push_back("b"); });
    s.update(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a"})) << "b removed, late waits for the next frame";
    calls.clear();
    // The callback of a runs again here, so it removes b and schedules late a second time; both
    // repeats must be harmless.
    s.update(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"late", "a"}));
    EXPECT_FALSE(s.is_scheduled(&b));
    s.unschedule_all();
}

TEST(engine_scheduler, holds_one_reference_while_scheduled) {
    bool gone = false;
    auto* t = new target(&gone);
    {
        engine::scheduler s;
        s.schedule_update(t, 0, false, [](float) {});
        EXPECT_EQ(t->get_ref(), 2);
        s.schedule_update(t, 3, false, [](float) {});
        // One reference is the test's, the other the scheduler's; the new priority takes no third.
        EXPECT_EQ(t->get_ref(), 2);
        // From here the scheduler's reference alone keeps t alive.
        t->del_ref();
        EXPECT_FALSE(gone);
        // A target that unschedules itself from its own update lives until the call returns.
        s.schedule_update(t, 3, false, [&](float) {
            s.unschedule_update(t);
            EXPECT_FALSE(gone);
        });
        s.update(0);
    }
    EXPECT_TRUE(gone);
}

}  // namespace

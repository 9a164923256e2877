/*
 * Runs a recording subclass of clib::base_app against a hand-moved clock to check the order of
 * create, update and close, the milliseconds given to update, and the result of run.
 */
#include "core/base_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manual_tick.h"

namespace {

// Records each step; exits after a given number of updates, advancing the test tick by 7 ms in each.
class recording_app : public clib::base_app {
public:
    test_support::manual_tick* clock = nullptr;
    int exit_after = 0;
    bool create_result = true;
    bool close_result = true;
    std::string steps;
    std::vector<unsigned> elapsed;

    bool create() override {
        steps += "create ";
        return create_result;
    }
    void update(unsigned int ms) override {
        steps += "update ";
        elapsed.push_back(ms);
        clock->advance(7);
        // With exit_after at 0 this never matches, as one entry is already stored.
        if (int(elapsed.size()) == exit_after) exit();
    }
    bool close() override {
        steps += "close ";
        return close_result;
    }
};

TEST(base_app, runs_until_exit_and_reports_elapsed_time) {
    test_support::manual_tick clock(100);
    recording_app app;
    app.clock = &clock;
    app.exit_after = 3;
    app.close_result = false;
    // create succeeded, so the false comes from close.
    EXPECT_FALSE(app.run(true));
    EXPECT_EQ(app.steps, "create update update update close ");
    // The clock moves only inside update, so the first call sees 0.
    EXPECT_EQ(app.elapsed, (std::vector<unsigned>{0, 7, 7}));
}

TEST(base_app, exit_before_run_and_failed_create) {
    test_support::manual_tick clock(100);
    recording_app early;
    early.clock = &clock;
    early.exit();
    // An early exit skips the updates, but create and close still run.
    EXPECT_TRUE(early.run(false));
    EXPECT_EQ(early.steps, "create close ");

    recording_app refused;
    refused.clock = &clock;
    refused.create_result = false;
    // A refused create ends the run without update or close.
    EXPECT_FALSE(refused.run(true));
    EXPECT_EQ(refused.steps, "create ");
}

}  // namespace

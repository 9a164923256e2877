// The motion effect's laws over three owners (a clamp that never cuts, one that cuts at the start and
// one that cuts at a fixed place), the one position formula, laws that fail on their arguments leaving a
// running motion as it was, and the move-end script.
#include "sui/smove_effect.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/manual_tick.h"

namespace {

// Where an owner lets a motion end: at the wanted target, at the position it already has, or at a
// fixed place.
enum class clamp_kind { never, at_start, at_cut };

// Supplies the one decision the effect leaves to its owner, the clamp, and opens the position
// formula to the tests.
class owner : public sui::smove_effect {
public:
    explicit owner(clamp_kind kind, int cut = 0) : kind_(kind), cut_(cut) {}
    void calc_can_move_end(int target, int& out) override {
        switch (kind_) {
            case clamp_kind::never:
                out = target;
                break;
            case clamp_kind::at_start:
                // The allowed end is the current position, so there is no distance left and no law
                // may start a motion.
                out = real_distance_;
                break;
            case clamp_kind::at_cut:
                out = cut_;
                break;
        }
    }
    // The candidate position ms after the start.
    int at(test_support::manual_tick& tick, unsigned ms) {
        unsigned tau = 0;
        // tau is an output the formula requires; only the position matters here.
        return position_at(tick.get() + ms, tau);
    }

private:
    clamp_kind kind_;
    int cut_;
};

// One call of a law with its expected outcome. When moving is false the remaining fields are not
// looked at.
struct law_row {
    const char* what;
    clamp_kind kind;
    int cut;
    std::function<void(owner&)> run;
    bool moving;
    unsigned duration;
    int target;
    unsigned probe_ms;  // a point of the motion checked through the position formula
    int probe_pos;
};

TEST(move_effect, laws_over_three_owners) {
    test_support::manual_tick tick(5000);
    using ck = clamp_kind;
    // Times and positions lose their fraction towards zero. From rest at 0.25, 100 units take
    // sqrt(200 / 0.25) = 28.28 ms, kept as 28; slowing downwards, the place after 138 ms is -99.9,
    // read as -99. A cut shortens the time: 100 units in 1000 ms is 0.1 per ms, so a cut at 40
    // ends after 400 ms. For the first root, t - t * t / 1024 = 192 holds at 256 and 768 ms, and
    // the earlier one counts.
    const law_row rows[] = {
        {"constant over ms", ck::never, 0, [](owner& o) { o.move_effect(0, -300, 600, 0); }, true, 600, -300,
         300, -150},
        {"constant at v", ck::never, 0, [](owner& o) { o.move_effect(0, 100, 0, 0.25f); }, true, 400, 100,
         400, 100},
        {"constant at the wrong sign", ck::never, 0, [](owner& o) { o.move_effect(0, 100, 0, -0.25f); },
         false, 0, 0, 0, 0},
        {"svt from rest", ck::never, 0, [](owner& o) { o.move_svt(0, 100, 0, 1000); }, true, 1000, 100, 1000,
         100},
        {"sat", ck::never, 0, [](owner& o) { o.move_sat(0, 50, 0.001f, 100); }, true, 100, 50, 100, -5},
        {"sva", ck::never, 0, [](owner& o) { o.move_sva(0, 100, 0, 0.25f); }, true, 28, 100, 20, 50},
        // Slowing down towards the target, in both directions: the motion ends at its first arrival
        // (138.2 ms), not after passing the target, turning at 250 ms and coming back (361.8 ms).
        {"sva slowing upwards", ck::never, 0, [](owner& o) { o.move_sva(0, 100, 1, -0.004f); }, true, 138,
         100, 138, 99},
        {"sva slowing downwards", ck::never, 0, [](owner& o) { o.move_sva(0, -100, -1, 0.004f); }, true, 138,
         -100, 138, -99},
        {"vat", ck::never, 0, [](owner& o) { o.move_vat(1, 0.001f, 100); }, true, 100, 105, 100, 105},
        {"vvt", ck::never, 0, [](owner& o) { o.move_vvt(2, 0, 800); }, true, 800, 800, 800, 800},
        {"vva", ck::never, 0, [](owner& o) { o.move_vva(2, 0, -0.0025f); }, true, 800, 800, 400, 600},
        {"vva of the wrong sign", ck::never, 0, [](owner& o) { o.move_vva(0, 1, -0.001f); }, false, 0, 0, 0,
         0},
        {"vvt ending where it began", ck::never, 0, [](owner& o) { o.move_vvt(1, -1, 100); }, false, 0, 0, 0,
         0},

        {"start: constant", ck::at_start, 0, [](owner& o) { o.move_effect(0, 100, 100, 0); }, false, 0, 0, 0,
         0},
        {"start: svt", ck::at_start, 0, [](owner& o) { o.move_svt(0, 100, 1, 100); }, false, 0, 0, 0, 0},
        {"start: sat", ck::at_start, 0, [](owner& o) { o.move_sat(0, 100, 1, 100); }, false, 0, 0, 0, 0},
        {"start: sva", ck::at_start, 0, [](owner& o) { o.move_sva(0, 100, 1, 1); }, false, 0, 0, 0, 0},
        {"start: vat", ck::at_start, 0, [](owner& o) { o.move_vat(1, 1, 100); }, false, 0, 0, 0, 0},
        {"start: vvt", ck::at_start, 0, [](owner& o) { o.move_vvt(2, 0, 800); }, false, 0, 0, 0, 0},
        {"start: vva", ck::at_start, 0, [](owner& o) { o.move_vva(2, 0, -0.0025f); }, false, 0, 0, 0, 0},

        {"cut: constant over ms", ck::at_cut, 40, [](owner& o) { o.move_effect(0, 100, 1000, 0); }, true, 400,
         40, 400, 40},
        {"cut: constant at v", ck::at_cut, 40, [](owner& o) { o.move_effect(0, 100, 0, 0.25f); }, true, 160,
         40, 160, 40},
        {"cut behind the start", ck::at_cut, -20, [](owner& o) { o.move_effect(0, 100, 1000, 0); }, false, 0,
         0, 0, 0},
        {"cut: svt", ck::at_cut, 40, [](owner& o) { o.move_svt(0, 100, 0, 1000); }, true, 1000, 40, 1000, 40},
        {"cut: vat, first root", ck::at_cut, 192, [](owner& o) { o.move_vat(1, -1.0f / 512, 1000); }, true,
         256, 192, 256, 192},
        {"cut: vat, one positive root", ck::at_cut, 75, [](owner& o) { o.move_vat(1, 0.001f, 100); }, true,
         72, 75, 72, 74},
        {"cut: vat, never reached", ck::at_cut, -10, [](owner& o) { o.move_vat(1, 0.001f, 100); }, false, 0,
         0, 0, 0},
        {"cut: vvt", ck::at_cut, 600, [](owner& o) { o.move_vvt(2, 0, 800); }, true, 600, 600, 600, 750},
        {"cut: vvt with vs + ve = 0", ck::at_cut, 40, [](owner& o) { o.move_vvt(1, -1, 100); }, true, 100, 40,
         100, 0},
        {"cut: vvt behind", ck::at_cut, -5, [](owner& o) { o.move_vvt(2, 0, 800); }, false, 0, 0, 0, 0},
    };
    for (const law_row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh owner for each row, so a refused law cannot be mistaken for the motion of an
        // earlier row.
        owner o(r.kind, r.cut);
        r.run(o);
        EXPECT_EQ(o.is_move(), r.moving);
        // A refused law leaves nothing to compare.
        if (!r.moving) continue;
        EXPECT_EQ(o.get_duration(), r.duration);
        EXPECT_EQ(o.get_target_pos(), r.target);
        // The tick is not advanced in this test, so the start is still the current time.
        EXPECT_EQ(o.get_start_tick(), tick.get());
        EXPECT_EQ(o.at(tick, r.probe_ms), r.probe_pos);
        // The formula caps the time at the duration.
        EXPECT_EQ(o.at(tick, r.duration + 5000), o.at(tick, r.duration));
    }
}

// Checks the speed or acceleration that a law works out from its other arguments, and where a
// motion starts when the law takes no start position.
TEST(move_effect, the_derived_values) {
    test_support::manual_tick tick;
    owner o(clamp_kind::never);
    o.move_effect(0, -300, 600, 0);
    // -300 units over 600 ms; the sign carries the direction.
    EXPECT_DOUBLE_EQ(o.get_speed(), -0.5);
    EXPECT_TRUE(o.is_constant_speed());
    o.move_svt(0, 100, 0, 1000);
    // From rest, a = 2s / t^2 = 200 / 1,000,000.
    EXPECT_DOUBLE_EQ(o.get_accel(), 0.0002);
    EXPECT_FALSE(o.is_constant_speed());
    o.move_sat(0, 50, 0.001f, 100);
    EXPECT_NEAR(o.get_speed(), -0.1, 1e-6);
    // vat and vvt start where the position is.
    o.set_real_distance(30);
    // The average speed is (2 + 0) / 2 = 1 per ms, so 800 ms add 800 to the 30 set above.
    o.move_vvt(2, 0, 800);
    EXPECT_EQ(o.get_start_pos(), 30);
    EXPECT_EQ(o.get_target_pos(), 830);
    // Long times square in double: no overflow of the position arithmetic.
    o.move_vat(0, 0.000001f, 4000000000u);
    EXPECT_TRUE(o.is_move());
    EXPECT_EQ(o.get_target_pos(), 2147483647);
}

// A law must check its arguments before it changes any state. Otherwise a refused call would
// damage the motion already under way.
TEST(move_effect, failing_laws_leave_a_running_motion_as_it_was) {
    test_support::manual_tick tick;
    // Besides zero distance, time or acceleration, the list has times that come out below zero,
    // such as (2 - 1) / -0.5 = -2 ms, and times that vanish when cut to whole milliseconds, such
    // as 100 / 1000 = 0.1 ms. Two of the sva calls speed up away from a target of -100 and can
    // never arrive.
    const std::function<void(owner&)> failing[] = {
        [](owner& o) { o.move_effect(5, 5, 100, 0); },
        [](owner& o) { o.move_effect(0, 100, 0, 0); },
        [](owner& o) { o.move_effect(0, 100, 0, -1); },
        [](owner& o) { o.move_effect(0, 100, 0, 1000); },
        [](owner& o) { o.move_svt(0, 100, 1, 0); },
        [](owner& o) { o.move_sat(0, 100, 1, 0); },
        [](owner& o) { o.move_sva(0, 100, 1, 0); },
        [](owner& o) { o.move_sva(0, -100, 0, 0.001f); },
        [](owner& o) { o.move_sva(0, -100, 5, 0.001f); },
        [](owner& o) { o.move_vat(1, 0, 100); },
        [](owner& o) { o.move_vat(1, 1, 0); },
        [](owner& o) { o.move_vvt(1, 1, 100); },
        [](owner& o) { o.move_vvt(1, 2, 0); },
        [](owner& o) { o.move_vva(1, 2, 0); },
        [](owner& o) { o.move_vva(1, 2, -0.5f); },
        [](owner& o) { o.move_vva(0, 0.0001f, 1); },
    };
    for (std::size_t i = 0; i < std::size(failing); ++i) {
        SCOPED_TRACE(i);
        owner o(clamp_kind::never);
        // 200 units in 400 ms is 0.5 per ms, so after the 100 ms below the motion stands at 10 +
        // 50 = 60.
        o.move_effect(10, 210, 400, 0);
        tick.advance(100);
        // Set to the place the motion has reached, since some laws start from the current position
        // and could disturb it.
        o.set_real_distance(60);
        failing[i](o);
        EXPECT_TRUE(o.is_move());
        EXPECT_EQ(o.get_start_pos(), 10);
        EXPECT_EQ(o.get_target_pos(), 210);
        EXPECT_EQ(o.get_duration(), 400u);
        EXPECT_EQ(o.get_real_distance(), 60);
        // Also proves the start tick untouched: a restarted motion would be at 10 here.
        EXPECT_EQ(o.at(tick, 0), 60);
    }
}

// Runs the effect against a real script host. The script function counts its calls and keeps the
// event's type, so the tests can ask for both from script.
class move_end_script : public ::testing::Test, protected test_support::script_host {
protected:
    void SetUp() override {
        open({});
        // An empty result means the script ran without an error; the checks below rely on the same
        // convention.
        ASSERT_EQ(run("ends = 0\nfunction on_end(e) ends = ends + 1; kind = e.type; return true end\n"), "");
    }
    void TearDown() override { close(); }
};

TEST_F(move_end_script, raised_for_a_widget_with_a_name) {
    owner o(clamp_kind::never);
    auto w = clib::ref_ptr<test_widgets::box>::adopt(new test_widgets::box());
    // A widget but no name yet. The next call has the name but no widget, and neither may reach
    // the script.
    o.move_end(w.get());
    o.set_move_end_script("on_end");
    o.move_end(nullptr);
    EXPECT_EQ(run("eq(ends, 0, 'without a name or widget')"), "");
    o.move_end(w.get());
    EXPECT_EQ(run("eq(ends, 1, 'ends'); eq(kind, 'move_effect_end', 'type')"), "");
    // Null clears the name, which then reads back as an empty string and not as null.
    o.set_move_end_script(nullptr);
    EXPECT_STREQ(o.get_move_end_script(), "");
    // The widget is still valid, so only the cleared name can keep the count at 1.
    o.move_end(w.get());
    EXPECT_EQ(run("eq(ends, 1, 'after the name was cleared')"), "");
}

}  // namespace

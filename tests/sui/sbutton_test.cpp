// The button's press look (applied once, removed on every end, the held scale restored), its disabled
// frame, and the check box's toggle, also while another widget holds the script touches.
#include "sui/sbutton.h"

#include <gtest/gtest.h>

#include "sui/scheckbox.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"

namespace {

using test_widgets::box;

// A child that counts what reaches it.
class counting_box : public box {
public:
    // Claiming the begin makes this box the button's touch child, which is then sent the end or
    // the cancel.
    bool on_touch_begin(sui::touch_list&) override { return true; }
    bool on_touch_end(sui::touch_list&) override {
        ++ends;
        return true;
    }
    bool on_touch_canel(sui::touch_list&) override {
        ++cancels;
        return true;
    }
    int ends = 0, cancels = 0;
};

class button_test : public ::testing::Test {
protected:
    sui::touch_list inside{{1, 150, 120, 150, 120, 0}};
    sui::touch_list outside{{1, 10, 10, 10, 10, 0}};
    clib::ref_ptr<sui::sbutton> b = clib::ref_ptr<sui::sbutton>::adopt(new sui::sbutton());
    clib::ref_ptr<counting_box> child = clib::ref_ptr<counting_box>::adopt(new counting_box());

    void SetUp() override {
        for (unsigned f = 0; f < 4; ++f) {
            auto* look = new box();
            b->add(f, look);
            look->del_ref();
        }
        b->add(0, child.get());
        b->set_position(100, 100);
        b->set_width_height(200, 60);
        b->set_touch_event(true);
        // Drawn once after position and size are set, so the touches meet a button laid out over x
        // 100 to 300 and y 100 to 160.
        b->visit(0, 0, 1, 1, 1, false);
    }
    void TearDown() override { sui::smanager::get_instance().clear(); }
    // The press scale of 1.1 grows a 200 x 60 button by 20 x 6. Moving it by half of that keeps
    // its centre in place, hence (90, 97) from (100, 100).
    void expect_at(int x, int y, float scale) {
        EXPECT_EQ(b->get_x(), x);
        EXPECT_EQ(b->get_y(), y);
        EXPECT_FLOAT_EQ(b->get_scale_x(), scale);
        EXPECT_FLOAT_EQ(b->get_scale_y(), scale);
    }
};

// A shift applied twice would show as (80, 94). The end returns false for want of an end script
// although the child has received it, so false does not mean that the press went unhandled.
TEST_F(button_test, press_look_once_and_back) {
    EXPECT_FALSE(b->get_loop());
    ASSERT_TRUE(b->on_touch_begin(inside));
    expect_at(90, 97, 1.1f);
    EXPECT_EQ(b->get_touch_child(), child.get());
    ASSERT_TRUE(b->on_touch_begin(inside));  // a second begin does not shift again
    expect_at(90, 97, 1.1f);
    EXPECT_TRUE(b->on_touch_move(outside));  // the look stays while held
    expect_at(90, 97, 1.1f);
    EXPECT_FALSE(b->on_touch_end(inside));  // no end script
    expect_at(100, 100, 1.0f);
    EXPECT_EQ(child->ends, 1);
}

// The press sets the scale to 1.1 outright, not 0.8 x 1.1. The release puts the old scale back but
// undoes the shift from the current position, 50 + 10 = 60 and 50 + 3 = 53, so the script's move
// is kept.
TEST_F(button_test, release_restores_the_held_scale_and_a_move_made_meanwhile) {
    b->set_scale(0.8f, 0.8f);
    b->on_touch_begin(inside);
    expect_at(90, 97, 1.1f);
    b->set_position(50, 50);  // a script moves it during the press
    b->on_touch_end(inside);
    expect_at(60, 53, 0.8f);
}

TEST_F(button_test, disabled_frame) {
    b->frame(3);
    EXPECT_FALSE(b->on_touch_begin(inside));
    expect_at(100, 100, 1.0f);

    // Disabled in the middle of a press: the look is still removed at the end.
    b->frame(0);
    b->on_touch_begin(inside);
    // The button now refuses new touches, yet the running press must still be closed: an end at an
    // inside point becomes a cancel for the child, and the touch child is dropped.
    b->frame(3);
    EXPECT_FALSE(b->on_touch_end(inside));
    expect_at(100, 100, 1.0f);
    EXPECT_EQ(child->cancels, 1);
    EXPECT_EQ(b->get_touch_child(), nullptr);
}

// The point of the end decides, not that of the begin: outside, the child gets the cancel in place
// of the end and is let go.
TEST_F(button_test, an_end_outside_goes_the_cancel_way) {
    b->on_touch_begin(inside);
    EXPECT_FALSE(b->on_touch_end(outside));
    expect_at(100, 100, 1.0f);
    EXPECT_EQ(child->cancels, 1);
    EXPECT_EQ(child->ends, 0);
    EXPECT_EQ(b->get_touch_child(), nullptr);
}

class checkbox_test : public ::testing::Test, protected test_support::script_host {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    sui::touch_list tap{{1, 5, 5, 5, 5, 0}};

    void SetUp() override {
        open({});
        ASSERT_EQ(run("ends = 0; cancels = 0\n"
                      "function on_end() ends = ends + 1; return true end\n"
                      "function on_cancel() cancels = cancels + 1; return true end\n"),
                  "");
    }
    void TearDown() override {
        m.clear_all_script_touch_only();
        m.clear();
        close();
    }
    clib::ref_ptr<sui::scheckbox> make(unsigned frames) {
        auto c = clib::ref_ptr<sui::scheckbox>::adopt(new sui::scheckbox());
        for (unsigned f = 0; f < frames; ++f) {
            auto* look = new box();
            c->add(f, look);
            look->del_ref();
        }
        c->set_width_height(20, 20);
        c->set_touch_event(true);
        c->visit(0, 0, 1, 1, 1, false);
        return c;
    }
    // The list starts with the frame before the first tap, so n taps give n + 1 entries.
    std::vector<int> taps(sui::scheckbox* c, int n) {
        std::vector<int> seen{c->get_cur_frame()};
        for (int i = 0; i < n; ++i) {
            c->on_touch_begin(tap);
            c->on_touch_end(tap);
            seen.push_back(c->get_cur_frame());
        }
        return seen;
    }
};

// Each tap advances one frame and wraps at the frame count, so with three frames the third tap is
// back at 0.
TEST_F(checkbox_test, toggles_through_its_frames) {
    auto two = make(2);
    EXPECT_EQ(taps(two.get(), 2), (std::vector<int>{0, 1, 0}));
    auto three = make(3);
    EXPECT_EQ(taps(three.get(), 3), (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(checkbox_test, script_touch_only_elsewhere_cancels_instead_of_toggling) {
    auto c = make(2);
    c->set_script_end("on_end");
    c->set_script_canel("on_cancel");
    auto other = clib::ref_ptr<box>::adopt(new box());
    tap.router = &m.get_touch_router();  // the taps stand for batches the manager dispatches
    // While another widget holds the script touches, the tap leaves the frame at 0 and runs
    // on_cancel once. That is why the second run below starts from 0 again.
    m.set_script_touch_only(other.get());
    EXPECT_EQ(taps(c.get(), 1), (std::vector<int>{0, 0}));
    EXPECT_EQ(run("eq(ends, 0, 'ends'); eq(cancels, 1, 'cancels')"), "");
    // The box itself holding the touches toggles and reaches its end script.
    m.set_script_touch_only(c.get());
    EXPECT_EQ(taps(c.get(), 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(run("eq(ends, 1, 'ends')"), "");
}

}  // namespace

// The UI's frame step runs its managers in the frame's order: the deferred release queue before the UI
// manager, which gets the frame time in milliseconds.
#include "sui/sui_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sui/smanager.h"
#include "sui/sui_release_manager.h"

namespace {

std::vector<std::string> order;

struct released : clib::refobject {
    ~released() override { order.push_back("release queue"); }
};

struct ticked : sui::sui_object {
    unsigned ms = 0;
    bool update(unsigned int elapsed_ms) override {
        ms = elapsed_ms;
        order.push_back("ui manager");
        return true;
    }
};

TEST(sui_frame, the_release_queue_runs_before_the_ui_manager) {
    auto* o = new released();
    sui::sui_release_manager::get_instance().add_object(o);
    o->del_ref();
    auto* t = new ticked();
    sui::smanager::get_instance().add_update(t);
    sui::update_ui_frame(5000, 16);
    EXPECT_EQ(order, (std::vector<std::string>{"release queue", "ui manager"}));
    EXPECT_EQ(t->ms, 16u);
    sui::smanager::get_instance().clear();
    t->del_ref();
}

}  // namespace

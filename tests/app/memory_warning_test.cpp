// A memory warning empties the deferred release queue at once (the objects waiting there would
// otherwise go a few per frame).
#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "sui/sui_release_manager.h"

namespace {

class counted : public clib::refobject {
public:
    explicit counted(int& alive) : alive_(alive) { ++alive_; }
    ~counted() override { --alive_; }

private:
    int& alive_;
};

TEST(memory_warning, empties_the_release_queue) {
    int alive = 0;
    auto& queue = sui::sui_release_manager::get_instance();
    for (int i = 0; i < 3; ++i) {
        auto* o = new counted(alive);
        queue.add_object(o);
        o->del_ref();
    }
    ASSERT_EQ(alive, 3);
    std::unique_ptr<application> app(application::create_detached());
    ASSERT_NE(app, nullptr);
    app->on_memory_warning();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(queue.size(), 0u);
}

}  // namespace

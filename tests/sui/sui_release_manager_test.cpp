// The deferred release queue: batch sizes over backlogs, oldest first, double queuing, and objects
// queued by the releases themselves (during update and during clear).
#include "sui/sui_release_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records its id in a shared log when destroyed; optionally queues a follower from its destructor.
class tracked : public clib::refobject {
public:
    tracked(std::vector<int>& log, int id, sui::sui_release_manager* requeue = nullptr,
            tracked* follower = nullptr)
        : log_(log), id_(id), requeue_(requeue), follower_(follower) {}
    ~tracked() override {
        log_.push_back(id_);
        if (requeue_ && follower_) {
            requeue_->add_object(follower_);
            follower_->del_ref();  // the queue now holds the follower's only reference
        }
    }

private:
    std::vector<int>& log_;
    int id_;
    sui::sui_release_manager* requeue_;
    tracked* follower_;
};

// Queues n objects whose only reference is the queue's.
void fill(sui::sui_release_manager& q, std::vector<int>& log, int n) {
    for (int i = 0; i < n; ++i) {
        auto* o = new tracked(log, i);
        q.add_object(o);
        o->del_ref();
    }
}

TEST(sui_release_manager, batch_size_follows_the_backlog) {
    struct row {
        int backlog;
        std::size_t first_batch;
        int updates_to_empty;
    };
    // Below 300 one per frame; 300..599 two; 600..899 three (600 -> 597, then 149 updates of two down to
    // 299, then 299 of one).
    const row rows[] = {{1, 1, 1}, {299, 1, 299}, {300, 2, 299}, {600, 3, 449}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.backlog);
        std::vector<int> log;
        sui::sui_release_manager q;
        fill(q, log, r.backlog);
        q.update();
        EXPECT_EQ(log.size(), r.first_batch);
        int updates = 1;
        while (q.size() > 0 && updates < 10000) {
            q.update();
            ++updates;
        }
        EXPECT_EQ(updates, r.updates_to_empty);
        ASSERT_EQ(log.size(), std::size_t(r.backlog));
        for (int i = 0; i < r.backlog; ++i) ASSERT_EQ(log[i], i) << "released out of order";
    }
}

TEST(sui_release_manager, empty_queue_and_null_do_nothing) {
    sui::sui_release_manager q;
    q.add_object(nullptr);
    EXPECT_EQ(q.size(), 0u);
    q.update();
    q.clear();
    EXPECT_EQ(q.size(), 0u);
}

TEST(sui_release_manager, an_object_queued_twice_is_released_twice) {
    std::vector<int> log;
    sui::sui_release_manager q;
    auto* o = new tracked(log, 7);
    q.add_object(o);
    q.add_object(o);
    EXPECT_EQ(o->get_ref(), 3);
    o->del_ref();
    q.update();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(o->get_ref(), 1);
    q.update();
    EXPECT_EQ(log, std::vector<int>{7});
    EXPECT_EQ(q.size(), 0u);
}

TEST(sui_release_manager, objects_queued_by_a_release_wait_for_a_later_update) {
    std::vector<int> log;
    sui::sui_release_manager q;
    auto* follower = new tracked(log, 2);
    auto* first = new tracked(log, 1, &q, follower);
    q.add_object(first);
    first->del_ref();
    q.update();
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(q.size(), 1u);
    q.update();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(q.size(), 0u);
}

TEST(sui_release_manager, clear_also_releases_what_the_releases_queue) {
    std::vector<int> log;
    sui::sui_release_manager q;
    auto* third = new tracked(log, 3);
    auto* second = new tracked(log, 2, &q, third);
    auto* first = new tracked(log, 1, &q, second);
    q.add_object(first);
    first->del_ref();
    fill(q, log, 1);  // id 0, queued after the chain's head
    q.clear();
    EXPECT_EQ(log, (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(q.size(), 0u);
}

}  // namespace

// test-labels: unit threads
#include "core/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/memory_manager.h"

namespace {

// Reports its own destruction through an int owned by the test, which must outlive the object. The
// int is not atomic, so the final release must not race with other deletions that share it.
struct counted : clib::refobject {
    explicit counted(int* deleted) : deleted_(deleted) {}
    ~counted() override { ++*deleted_; }
    int* deleted_;
};

TEST(object, ids_increase_and_are_unique_across_threads) {
    clib::object first;
    clib::object second;
    // Consecutive ids hold here because no other thread creates objects between the two lines.
    EXPECT_EQ(second.get_pid(), first.get_pid() + 1);

    constexpr int threads = 8, per_thread = 2000;
    std::vector<std::vector<unsigned>> ids(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&ids, t] {
            for (int i = 0; i < per_thread; ++i) {
                clib::object o;
                // Each thread appends to its own inner vector, and the outer one is not resized
                // while they run, so no lock is needed.
                ids[t].push_back(o.get_pid());
            }
        });
    for (auto& th : pool) th.join();
    std::vector<unsigned> all;
    for (auto& v : ids) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "ids increase within a thread";
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no id handed out twice";
    EXPECT_GT(all.front(), second.get_pid());
}

TEST(object, a_copy_is_a_new_object_with_its_own_id) {
    clib::object a;
    clib::object b(a);
    EXPECT_NE(a.get_pid(), b.get_pid());
    unsigned before = b.get_pid();
    b = a;
    EXPECT_EQ(b.get_pid(), before) << "assignment keeps the id";
}

TEST(object, lives_in_the_shared_memory_manager) {
    auto before = clib::memory_manager::shared().get_all_malloc_memory();
    clib::object* o = new clib::object;
    // The manager's byte count does not fall on release, so growth after new is the useful sign.
    EXPECT_GT(clib::memory_manager::shared().get_all_malloc_memory(), before);
    delete o;
}

TEST(refobject, deleted_exactly_on_the_last_del_ref) {
    int deleted = 0;
    counted* o = new counted(&deleted);
    // A new object starts with one reference, which belongs to its creator. Two more make three,
    // so the third del_ref deletes it and o must not be used afterwards.
    EXPECT_EQ(o->get_ref(), 1);
    o->add_ref();
    o->add_ref();
    o->del_ref();
    o->del_ref();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(o->get_ref(), 1);
    o->del_ref();
    EXPECT_EQ(deleted, 1);
}

TEST(refobject, assignment_moves_no_count) {
    int deleted = 0;
    counted* a = new counted(&deleted);
    counted* b = new counted(&deleted);
    a->add_ref();
    a->add_ref();
    *b = *a;
    EXPECT_EQ(a->get_ref(), 3);
    EXPECT_EQ(b->get_ref(), 1);
    // Had the assignment copied a's count of 3, this single del_ref would leave b alive and the
    // total of two deletions would not be reached.
    b->del_ref();
    a->del_ref();
    a->del_ref();
    a->del_ref();
    EXPECT_EQ(deleted, 2);
}

TEST(refobject, counts_stay_exact_under_concurrent_holders) {
    int deleted = 0;
    counted* o = new counted(&deleted);
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([o] {
            for (int i = 0; i < 10000; ++i) {
                // The test's own reference keeps the count at 1 or more throughout, so no thread
                // can delete the object while others use it.
                o->add_ref();
                o->del_ref();
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(o->get_ref(), 1);
    EXPECT_EQ(deleted, 0);
    o->del_ref();
    EXPECT_EQ(deleted, 1);
}

TEST(ref_ptr, holds_one_reference_and_adopts_on_request) {
    int deleted = 0;
    {
        // adopt takes over the creator's reference without adding one. Building a ref_ptr from a
        // plain pointer, as added does below, adds one.
        clib::ref_ptr<counted> held = clib::ref_ptr<counted>::adopt(new counted(&deleted));
        EXPECT_EQ(held->get_ref(), 1);
        clib::ref_ptr<counted> second = held;
        EXPECT_EQ(held->get_ref(), 2);
        // A move hands the reference over, so the count stays at 2 and the source is left empty.
        clib::ref_ptr<counted> moved = std::move(second);
        EXPECT_EQ(held->get_ref(), 2);
        EXPECT_FALSE(second);
        clib::ref_ptr<counted> added(held.get());
        EXPECT_EQ(held->get_ref(), 3);
    }
    EXPECT_EQ(deleted, 1);
}

}  // namespace

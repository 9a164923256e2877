// test-labels: unit threads
#include "core/task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/android/android_log.h"

namespace {

using clib::call;
using clib::task_manager;

// Pumps front_update (yielding, never sleeping) until the condition holds, for at most ten seconds.
template <class Pred>
bool pump_until(task_manager& m, Pred done) {
    // A steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the first pump, so one that already holds returns true without running any
    // call.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        m.front_update();
        std::this_thread::yield();
    }
    return true;
}

struct counted : clib::refobject {
    std::atomic<int>* freed;
    explicit counted(std::atomic<int>* f) : freed(f) {}
    // Counts destructions, which lets a test see when the last reference goes. The counter must
    // outlive the object.
    ~counted() override { ++*freed; }
};

TEST(task_manager, front_only_call_waits_for_the_pump) {
    task_manager m;  // no back threads at all
    int runs = 0;
    // A plain int is enough because the front function runs inside front_update, on the thread
    // that pumps.
    EXPECT_TRUE(m.add(nullptr, [&](call*) { return ++runs > 0; }));
    EXPECT_FALSE(m.add(nullptr, nullptr));
    EXPECT_FALSE(m.add(static_cast<call*>(nullptr)));
    EXPECT_EQ(runs, 0);
    m.front_update();
    EXPECT_EQ(runs, 1);
    m.front_update();
    EXPECT_EQ(runs, 1);
}

TEST(task_manager, back_then_front_in_order) {
    task_manager m;
    ASSERT_TRUE(m.init(2, 1));
    // A second init is refused while the first one's threads are still running.
    EXPECT_FALSE(m.init(1, 5));
    std::thread::id main = std::this_thread::get_id();
    // Two back threads and the pumping thread all append to the trail, so each append takes this
    // lock.
    std::mutex mutex;
    std::string trail;
    std::atomic<int> backs_elsewhere{0};
    std::atomic<int> fronts{0};
    for (char name : std::string("abc")) {
        m.add(
            [&, name](call*) {
                if (std::this_thread::get_id() != main) ++backs_elsewhere;
                std::lock_guard<std::mutex> lock(mutex);
                trail += std::string(1, name) + ".back ";
                return true;
            },
            [&, name](call*) {
                std::lock_guard<std::mutex> lock(mutex);
                trail += std::string(1, name) + ".front ";
                ++fronts;
                return true;
            });
    }
    // Each front counts itself after adding to the trail, so at 3 all six entries are there.
    ASSERT_TRUE(pump_until(m, [&] { return fronts == 3; }));
    EXPECT_EQ(backs_elsewhere, 3);
    std::lock_guard<std::mutex> lock(mutex);
    // Each front runs after its own back, and the fronts keep the order their backs finished in.
    for (char name : std::string("abc")) {
        std::string n(1, name);
        // Compares each call with itself alone, since backs on two threads may finish in any
        // order: "b.back a.back b.front a.front " passes.
        EXPECT_LT(trail.find(n + ".back"), trail.find(n + ".front")) << trail;
    }
}

TEST(task_manager, a_throwing_back_function_is_logged_and_the_front_still_runs) {
    platform::scoped_log_capture capture;
    task_manager m;
    ASSERT_TRUE(m.init(1, 1));
    std::atomic<int> fronts{0};
    auto front = [&](call*) { return ++fronts > 0; };
    m.add([](call*) -> bool { throw std::runtime_error("back broke"); }, front);
    // An int is not a std::exception and carries no text, so it is logged with the wording for
    // unknown exceptions.
    m.add([](call*) -> bool { throw 3; }, front);
    m.add(nullptr, [](call*) -> bool { throw std::runtime_error("front broke"); });
    // Waits for 2, not 3, because the third call's front throws and adds nothing to the count.
    ASSERT_TRUE(pump_until(m, [&] { return fronts == 2; }));
    EXPECT_TRUE(capture.contains("back function of call"));
    EXPECT_TRUE(capture.contains("threw: back broke"));
    EXPECT_TRUE(capture.contains("threw an unknown exception"));
    EXPECT_TRUE(capture.contains("threw: front broke"));
}

TEST(task_manager, exit_joins_and_dispose_drops_queued_calls) {
    std::atomic<int> freed{0};
    task_manager m;
    ASSERT_TRUE(m.init(1, 1));
    m.exit();
    // No back thread is left to take it.
    call* c = call::create(nullptr, [](call*) { return true; });
    auto* o = new counted(&freed);
    c->set_object(o);
    // Once both local references are given up, the object lives through the call and the call
    // through the manager's queue. freed therefore shows the moment at which dispose drops the
    // call.
    o->del_ref();
    EXPECT_TRUE(m.add(c));
    c->del_ref();
    m.front_update();
    EXPECT_EQ(freed, 0);
    m.dispose();
    EXPECT_EQ(freed, 1);
    // After exit, init may start threads again.
    EXPECT_TRUE(m.init(1, 1));
}

TEST(call_and_slist, references_and_streams) {
    std::atomic<int> freed{0};
    {
        clib::ref_ptr<call> c = clib::ref_ptr<call>::adopt(call::create(nullptr, nullptr));
        // Repeated calls return the same stream, and get_call_buf gives a separate one.
        clib::smem_stream* buf = c->get_buf();
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(c->get_buf(), buf);
        EXPECT_NE(c->get_call_buf(), buf);

        clib::slist* list = clib::slist::create();
        auto* a = new counted(&freed);
        auto* b = new counted(&freed);
        EXPECT_TRUE(list->push(a));
        EXPECT_TRUE(list->push(b));
        EXPECT_FALSE(list->push(static_cast<clib::refobject*>(nullptr)));
        EXPECT_EQ(list->size(), 2u);
        EXPECT_EQ(list->get(1), b);
        EXPECT_EQ((*list)[0], a);
        EXPECT_EQ(list->get(2), nullptr);
        // One reference belongs to the creator and one to the list, so after the two del_ref calls
        // below the list alone keeps the objects alive.
        EXPECT_EQ(a->get_ref(), 2);
        a->del_ref();
        b->del_ref();

        c->set_list(list);
        EXPECT_EQ(list->get_ref(), 2);
        // del gives up the local reference and nulls the pointer, which leaves the call as the
        // sole owner.
        clib::slist::del(list);
        EXPECT_EQ(list, nullptr);
        // Setting the list the call already holds must not release it before taking it again,
        // since the count is 1 and the list would be destroyed in between.
        c->set_list(c->get_list());
        EXPECT_EQ(c->get_list()->get_ref(), 1);
        EXPECT_EQ(freed, 0);
        // dispose releases both elements but leaves the list itself usable and empty.
        c->get_list()->dispose();
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(c->get_list()->size(), 0u);

        auto* o = new counted(&freed);
        c->set_object(o);
        o->del_ref();
        EXPECT_EQ(freed, 2);
    }
    // The call was the object's last owner, so leaving the block destroys the third object too.
    EXPECT_EQ(freed, 3);
}

}  // namespace

// test-labels: unit threads
#include "core/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/android/android_log.h"

namespace {

using clib::task;
using clib::taskmanager;

// Polls a condition (yielding, never sleeping) for at most ten seconds.
template <class Pred>
bool eventually(Pred done, taskmanager* pump = nullptr) {
    // The deadline is fixed once, on the steady clock, so a change of the wall clock can neither
    // stretch nor cut the wait. The condition is tested before the time, so one that already holds
    // succeeds at once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // With a pump, reports are delivered here, on the polling thread, between two checks.
        // Tests that need finished tasks to stay filed and unreported pass no pump and call
        // onupdate themselves.
        if (pump) pump->onupdate(0);
        std::this_thread::yield();
    }
    return true;
}

// Records what happened, from whichever thread, and where the task was destroyed.
struct journal {
    // Guards events alone; the two counters are atomics because destructors update them without
    // taking this lock.
    std::mutex mutex;
    std::vector<std::string> events;
    // Taken when the journal is built, so a test must build it on the thread that is expected to
    // destroy its tasks.
    std::thread::id main = std::this_thread::get_id();
    std::atomic<int> freed{0};
    std::atomic<int> freed_elsewhere{0};

    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    // Each event is followed by one space, the last one too, which is why the expected strings end
    // in a space.
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (auto& e : events) all += e + " ";
        return all;
    }
};

// Holds a plain pointer that the destructor writes through, so the journal must outlive the task.
// The tests declare the journal before the manager; locals are destroyed in reverse order, so the
// manager goes first.
struct tracked_task : task {
    journal* j;
    tracked_task(journal* j, task_func run, task_func complete, task_func error, task_func process)
        : task(nullptr, std::move(run), std::move(complete), std::move(error), std::move(process)), j(j) {}
    ~tracked_task() override {
        j->freed++;
        if (std::this_thread::get_id() != j->main) j->freed_elsewhere++;
    }
};

// A task whose callbacks write "<name>.<callback>" into the journal; run succeeds as told.
task* make(journal& j, const std::string& name, bool succeeds, bool with_error = true,
           std::shared_future<void> gate = {}) {
    // Takes the callback's name and returns the callback itself. The task name is captured by copy
    // because make has returned by the time callbacks run; what stays a bare pointer, so pass
    // string literals.
    auto note = [&j, name](const char* what) {
        return [&j, name, what](task*) {
            j.add(name + "." + what);
            return true;
        };
    };
    auto run = [&j, name, succeeds, gate](task*) {
        // A default-constructed shared_future is not valid and must not be waited on, so tasks
        // without a gate go straight on. With a gate, the worker stays inside run until the test
        // sets the promise.
        if (gate.valid()) gate.wait();
        j.add(name + ".run");
        return succeeds;
    };
    // Without with_error the error callback is an empty function, so a failed run leaves no event
    // after its run entry.
    return new tracked_task(&j, run, note("complete"), with_error ? note("error") : task::task_func(),
                            note("process"));
}

// Hands a new task to the manager and drops the creator's reference; returns its id.
unsigned long long submit(taskmanager& m, task* t, bool own_thread = false) {
    // Read before the reference is dropped: after del_ref the task may already be gone, and t must
    // not be followed.
    unsigned long long id = t->id;
    EXPECT_TRUE(m.add_task(t, own_thread));
    t->del_ref();
    return id;
}

// Waits without a pump, so the four runs gather before a single frame reports them. The wait
// compares lengths, which suffices because each run adds its text once. The task without an error
// callback adds nothing to the report but is still counted among the four freed.
TEST(taskmanager, runs_in_order_and_reports_on_the_main_thread) {
    journal j;
    {
        taskmanager m;
        EXPECT_FALSE(m.add_task(nullptr, false));
        submit(m, make(j, "a", true), false);
        submit(m, make(j, "b", true), false);
        submit(m, make(j, "fails", false), false);
        submit(m, make(j, "silent", false, false), false);
        // Every run is over before the frame: the reports come in one frame, errors first.
        ASSERT_TRUE(eventually(
            [&] { return j.text().size() == std::string("a.run b.run fails.run silent.run ").size(); }));
        m.onupdate(0);
        EXPECT_EQ(j.text(), "a.run b.run fails.run silent.run fails.error a.complete b.complete ");
        ASSERT_TRUE(eventually([&] { return j.freed == 4; }, &m));
        EXPECT_EQ(j.freed_elsewhere, 0);
    }
}

// Two add_process calls come before any update and yield a single process event, so pending
// progress of one task is merged rather than counted. The one update then gives progress first,
// completion second, and releases the task on this thread.
TEST(taskmanager, one_progress_report_before_the_completion) {
    journal j;
    taskmanager m;
    std::atomic<bool> reported{false};
    auto run = [&](task* t) {
        m.add_process(t);
        m.add_process(t);
        reported = true;
        return true;
    };
    task* t = new tracked_task(
        &j, run,
        [&](task*) {
            j.add("complete");
            return true;
        },
        nullptr,
        [&](task*) {
            j.add("process");
            return true;
        });
    unsigned long long id = submit(m, t);
    ASSERT_TRUE(eventually([&] { return m.get_complete_count() == 1; }));
    EXPECT_TRUE(reported);
    // Completed but not reported yet: still found by its id.
    EXPECT_EQ(m.get_task(id), t);
    m.onupdate(0);
    EXPECT_EQ(j.text(), "process complete ");
    EXPECT_EQ(m.get_task(id), nullptr);
    EXPECT_EQ(j.freed, 1);
    EXPECT_EQ(j.freed_elsewhere, 0);
}

// The gate keeps the first task inside run, so the second is certainly still queued when it is
// removed. A second removal finds nothing and returns false. Waiting for two freed tasks shows
// that the removed one is released too, though none of its callbacks ran.
TEST(taskmanager, removed_queued_task_never_runs) {
    journal j;
    taskmanager m;
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    submit(m, make(j, "first", true, true, gate));
    unsigned long long second = submit(m, make(j, "second", true));
    EXPECT_NE(m.get_task(second), nullptr);
    EXPECT_TRUE(m.remove_task(second));
    EXPECT_FALSE(m.remove_task(second));
    EXPECT_EQ(m.get_task(second), nullptr);
    open.set_value();
    ASSERT_TRUE(eventually([&] { return j.freed == 2; }, &m));
    EXPECT_EQ(j.text(), "first.run first.complete ");
}

TEST(taskmanager, pause_keeps_the_queue_and_resume_runs_it) {
    journal j;
    taskmanager m;
    std::promise<void> open;
    submit(m, make(j, "a", true, true, open.get_future().share()));
    // The count covers queued tasks and not the running one, so zero means the worker has taken a,
    // which then waits at its gate.
    ASSERT_TRUE(eventually([&] { return m.get_task_count() == 0; }));  // a is running
    // Pausing does not interrupt the running task: a still finishes and is filed once the gate
    // opens, while b stays queued.
    EXPECT_TRUE(m.pause());
    EXPECT_FALSE(m.isrun());
    submit(m, make(j, "b", true));
    open.set_value();
    ASSERT_TRUE(eventually([&] { return m.get_complete_count() == 1; }));
    // The worker left after a; a new task does not bring it back.
    submit(m, make(j, "c", true));
    EXPECT_FALSE(m.isrun());
    EXPECT_EQ(m.get_task_count(), 2);
    // Reports do not depend on the worker: a finished task is reported while the manager is
    // paused.
    m.onupdate(0);
    EXPECT_EQ(j.text(), "a.run a.complete ");

    EXPECT_TRUE(m.resume());
    EXPECT_TRUE(m.isrun());
    ASSERT_TRUE(eventually([&] { return m.get_complete_count() == 2; }));
    m.onupdate(0);
    EXPECT_EQ(j.freed, 3);
    EXPECT_EQ(j.text(), "a.run a.complete b.run c.run b.complete c.complete ");

    // exit then start also brings a worker back.
    m.exit();
    EXPECT_TRUE(m.start());
    submit(m, make(j, "d", true));
    ASSERT_TRUE(eventually([&] { return j.freed == 4; }, &m));

    // After dispose the next task starts a new worker.
    m.dispose();
    EXPECT_FALSE(m.isrun());
    submit(m, make(j, "e", true));
    ASSERT_TRUE(eventually([&] { return j.freed == 5; }, &m));
    EXPECT_EQ(j.freed_elsewhere, 0);
}

TEST(taskmanager, dispose_drops_queued_and_filed_tasks) {
    journal j;
    taskmanager m;
    std::promise<void> open;
    submit(m, make(j, "a", true, true, open.get_future().share()));
    ASSERT_TRUE(eventually([&] { return m.get_task_count() == 0; }));  // a is running
    submit(m, make(j, "b", true));
    // Paused before the gate opens; otherwise the worker could go on to b after a, and b would no
    // longer be a queued task for dispose to drop.
    m.pause();
    open.set_value();
    ASSERT_TRUE(eventually([&] { return m.get_complete_count() == 1; }));
    m.dispose();
    // Checked straight after dispose, with no update between: the filed a and the queued b are
    // both released by the call itself, without a complete or error event.
    EXPECT_EQ(j.freed, 2);
    EXPECT_EQ(j.text(), "a.run ");
    EXPECT_EQ(m.get_task_count(), 0);
    EXPECT_EQ(m.get_complete_count(), 0);
}

TEST(taskmanager, exceptions_in_every_callback_are_logged_and_survived) {
    platform::scoped_log_capture capture;
    journal j;
    taskmanager m;
    // Two kinds of throw, since a value not derived from std::exception has no message and is
    // logged with a different text.
    auto throws = [](task*) -> bool { throw std::runtime_error("boom"); };
    auto throws_other = [](task*) -> bool { throw 7; };
    auto note = [&](const char* what) {
        return [&j, what](task*) {
            j.add(what);
            return true;
        };
    };
    // Run throws: reported as a failure.
    submit(m, new tracked_task(&j, throws, note("no"), note("error1"), nullptr));
    submit(m, new tracked_task(&j, throws_other, note("no"), note("error2"), nullptr));
    // Each report callback throws; the reports after it still come.
    submit(m, new tracked_task(
                  &j,
                  [&](task* t) {
                      m.add_process(t);
                      return true;
                  },
                  throws, nullptr, throws));
    submit(m, new tracked_task(
                  &j, [](task*) { return false; }, nullptr, throws, nullptr));
    submit(m, new tracked_task(
                  &j, [](task*) { return true; }, note("complete5"), nullptr, nullptr));
    ASSERT_TRUE(eventually([&] { return j.freed == 5; }, &m));
    // The lists are drained one after another while the worker goes on, so a task that completes during
    // a drain can be reported before an earlier task's error; within one list the order holds.
    std::string text = j.text();
    // Compares the length, as the order may vary: 7 + 7 + 10 = 24 characters. A "no" event,
    // written if a throwing run counted as a success, would make the text longer.
    EXPECT_EQ(text.size(), std::string("error1 error2 complete5 ").size()) << text;
    EXPECT_LT(text.find("error1 "), text.find("error2 ")) << text;
    EXPECT_NE(text.find("complete5 "), std::string::npos) << text;
    EXPECT_TRUE(capture.contains("run function of task"));
    EXPECT_TRUE(capture.contains("threw: boom"));
    EXPECT_TRUE(capture.contains("threw an unknown exception"));
    EXPECT_TRUE(capture.contains("process function of task"));
    EXPECT_TRUE(capture.contains("error function of task"));
    EXPECT_TRUE(capture.contains("complete function of task"));
    EXPECT_EQ(j.freed_elsewhere, 0);
}

// A task with its own thread is not found by id after it is added, yet its completion still
// arrives through onupdate and it is destroyed on the polling thread like a queued one.
TEST(taskmanager, own_thread_runs_outside_the_queue) {
    journal j;
    taskmanager m;
    unsigned long long id = submit(m, make(j, "own", true), true);
    EXPECT_EQ(m.get_task(id), nullptr);
    ASSERT_TRUE(eventually([&] { return j.freed == 1; }, &m));
    EXPECT_EQ(j.text(), "own.run own.complete ");
    EXPECT_EQ(j.freed_elsewhere, 0);
}

}  // namespace

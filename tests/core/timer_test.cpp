/*
 * Drives the timer scheduler and the process manager by hand, with a manual clock in place of real
 * time, and checks which callbacks run, at which tick and in what order. Starting, pausing or
 * stopping a timer files a request that a later update applies, so a test sets the clock, makes
 * its requests and then updates. Callbacks write to a string, which is compared as a whole. The
 * scheduler is one instance shared by all the timer tests, so the tests also check reference
 * counts to show that it has let their timers go.
 */
#include "core/timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/singleton.h"
#include "tests/support/manual_tick.h"

namespace {

using clib::ref_ptr;
using clib::timer;

clib::timer_manager_ex& scheduler() {
    return clib::singleton<clib::timer_manager_ex>::get_instance();
}

// What a timer's callback does to its own timer.
enum class reaction { none, stop, pause, start, start_once };

// One action at one tick; the clock is set before the action, so a start counts its interval from
// that tick.
struct step {
    unsigned long long tick;
    char op;  // 's' start, 'p' pause, 'x' stop, 'u' update
};

// One row of the firing table. A times value of -1 repeats without end, and 0 skips the run
// callback and calls just the completion. In expected, r and c mark run and complete, each with
// its tick.
struct firing_case {
    const char* name;
    unsigned interval;
    int times;
    std::vector<step> steps;
    reaction on_run;
    reaction on_complete;
    const char* expected;
};

class timers : public ::testing::Test {
protected:
    // Rebuilt for each test, so every one starts at tick 1000 whatever tick the previous one
    // reached.
    test_support::manual_tick clock{1000};
    std::string log;

    ref_ptr<timer> make(unsigned interval, int times, reaction on_run, reaction on_complete) {
        // used is passed by reference from the calling callback's own capture, so start_once
        // restarts at the first call and does nothing later. Run and complete keep separate flags.
        auto react = [](timer* t, reaction r, bool& used) {
            if (r == reaction::stop) t->stop();
            if (r == reaction::pause) t->pause();
            if (r == reaction::start || (r == reaction::start_once && !used)) t->start();
            used = true;
        };
        auto run = [this, on_run, react, used = false](timer* t) mutable {
            log += "r" + std::to_string(clock.get()) + " ";
            react(t, on_run, used);
            return true;
        };
        auto complete = [this, on_complete, react, used = false](timer* t) mutable {
            log += "c" + std::to_string(clock.get()) + " ";
            react(t, on_complete, used);
            return true;
        };
        // create hands the caller a reference of its own; adopt takes it over without adding
        // another, so the count drops correctly when the ref_ptr goes.
        return ref_ptr<timer>::adopt(scheduler().create(interval, times, nullptr, run, complete));
    }

    // Goes through the process manager rather than the scheduler, so it also relies on the
    // scheduler being registered there. The 0 passed as elapsed time has no effect on firing: due
    // ticks come from the clock.
    void update_at(unsigned long long tick) {
        clock.set(tick);
        clib::singleton<clib::process_manager>::get_instance().update(0);
    }

    // Stops the timer and lets the scheduler apply it; afterwards only the test's reference is left.
    void retire(const ref_ptr<timer>& t) {
        // stop alone leaves the scheduler holding references; the update applies the request and
        // drops them, which the count of 1 confirms.
        t->stop();
        scheduler().update(0);
        EXPECT_EQ(t->get_ref(), 1);
    }
};

TEST_F(timers, firing_table) {
    using r = reaction;
    // The next due tick counts from the tick of the firing, not from the missed one: an update at
    // 1350 fires once and the next comes at 1450. A start from a callback does not refill the
    // repeats: with two, the restart at 1100 leads to the last run and the completion at 1200. A
    // pause in the last run holds the completion back; after the start at 1300 it comes at 1400
    // with no further run. A timer restarted from its completion has no runs left, so it just
    // completes again.
    const firing_case cases[] = {
        {"three repeats",
         100,
         3,
         {{1000, 's'}, {1099, 'u'}, {1100, 'u'}, {1150, 'u'}, {1200, 'u'}, {1300, 'u'}, {1400, 'u'}},
         r::none,
         r::none,
         "r1100 r1200 r1300 c1300 "},
        {"zero repeats completes only",
         100,
         0,
         {{1000, 's'}, {1100, 'u'}, {1200, 'u'}},
         r::none,
         r::none,
         "c1100 "},
        {"forever",
         100,
         -1,
         {{1000, 's'}, {1100, 'u'}, {1200, 'u'}, {1300, 'u'}, {1400, 'u'}},
         r::none,
         r::none,
         "r1100 r1200 r1300 r1400 "},
        {"late update fires once, no catch-up",
         100,
         3,
         {{1000, 's'}, {1350, 'u'}, {1449, 'u'}, {1450, 'u'}},
         r::none,
         r::none,
         "r1350 r1450 "},
        {"start on a running timer moves it",
         100,
         -1,
         {{1000, 's'}, {1050, 's'}, {1100, 'u'}, {1150, 'u'}},
         r::none,
         r::none,
         "r1150 "},
        {"pause then start waits a full interval",
         100,
         -1,
         {{1000, 's'}, {1050, 'p'}, {1100, 'u'}, {1120, 's'}, {1219, 'u'}, {1220, 'u'}},
         r::none,
         r::none,
         "r1220 "},
        {"paused timer never fires",
         100,
         -1,
         {{1000, 's'}, {1050, 'p'}, {1100, 'u'}, {1500, 'u'}},
         r::none,
         r::none,
         ""},
        {"stop twice",
         100,
         -1,
         {{1000, 's'}, {1010, 'x'}, {1020, 'x'}, {1100, 'u'}, {1200, 'u'}},
         r::none,
         r::none,
         ""},
        {"stop before the update, then start",
         100,
         -1,
         {{1000, 's'}, {1010, 'x'}, {1100, 'u'}, {1200, 's'}, {1300, 'u'}},
         r::none,
         r::none,
         "r1300 "},
        {"start, stop and start before one update",
         100,
         -1,
         {{1000, 's'}, {1010, 'x'}, {1020, 's'}, {1120, 'u'}},
         r::none,
         r::none,
         "r1120 "},
        {"stopped after firing, started again",
         100,
         -1,
         {{1000, 's'}, {1100, 'u'}, {1150, 'x'}, {1160, 'u'}, {1170, 's'}, {1270, 'u'}},
         r::none,
         r::none,
         "r1100 r1270 "},
        {"stop, pause, start",
         100,
         -1,
         {{1000, 's'}, {1010, 'x'}, {1020, 'u'}, {1030, 'p'}, {1040, 's'}, {1140, 'u'}},
         r::none,
         r::none,
         "r1140 "},
        {"run callback stops its timer",
         100,
         -1,
         {{1000, 's'}, {1100, 'u'}, {1200, 'u'}, {1300, 'u'}},
         r::stop,
         r::none,
         "r1100 "},
        {"run callback pauses its timer",
         100,
         -1,
         {{1000, 's'}, {1100, 'u'}, {1200, 'u'}, {1300, 's'}, {1400, 'u'}},
         r::pause,
         r::none,
         "r1100 r1400 "},
        {"run callback restarts its timer",
         100,
         2,
         {{1000, 's'}, {1100, 'u'}, {1150, 'u'}, {1200, 'u'}, {1300, 'u'}},
         r::start,
         r::none,
         "r1100 r1200 c1200 "},
        {"pause in the last run defers the completion",
         100,
         1,
         {{1000, 's'}, {1100, 'u'}, {1200, 'u'}, {1300, 's'}, {1400, 'u'}},
         r::pause,
         r::none,
         "r1100 c1400 "},
        {"complete callback restarts its timer",
         100,
         1,
         {{1000, 's'}, {1100, 'u'}, {1200, 'u'}, {1300, 'u'}},
         r::none,
         r::start_once,
         "r1100 c1100 c1200 "},
    };
    for (const firing_case& c : cases) {
        log.clear();
        ref_ptr<timer> t = make(c.interval, c.times, c.on_run, c.on_complete);
        for (const step& s : c.steps) {
            // Each row begins again at 1000, so the clock jumps back between rows. That works
            // because the previous row's timer was retired and nothing waits on a later tick.
            clock.set(s.tick);
            if (s.op == 's') t->start();
            if (s.op == 'p') t->pause();
            if (s.op == 'x') t->stop();
            if (s.op == 'u') update_at(s.tick);
        }
        EXPECT_EQ(log, c.expected) << c.name;
        retire(t);
    }
}

TEST_F(timers, completion_releases_the_schedulers_references) {
    ref_ptr<timer> t = make(50, 1, reaction::none, reaction::none);
    EXPECT_EQ(t->get_ref(), 2);  // ours and the known set's
    t->start();
    EXPECT_EQ(t->get_ref(), 3);  // plus the queued request
    // Applies the start and drops the request's reference; the timer is not due until 1050.
    update_at(1000);
    EXPECT_EQ(t->get_ref(), 2);
    update_at(1050);
    EXPECT_EQ(log, "r1050 c1050 ");
    EXPECT_EQ(t->get_state(), timer::timer_state_stopped);
    // The count is read after one more update, which gives the scheduler a turn to let go of the
    // completed timer.
    update_at(1060);
    EXPECT_EQ(t->get_ref(), 1);
}

TEST_F(timers, timers_due_at_one_tick_fire_in_start_order) {
    std::string order;
    ref_ptr<timer> a = ref_ptr<timer>::adopt(scheduler().create(
        100, 1, nullptr,
        [&](timer*) {
            order += "a";
            return true;
        },
        nullptr));
    ref_ptr<timer> b = ref_ptr<timer>::adopt(scheduler().create(
        50, 1, nullptr,
        [&](timer*) {
            order += "b";
            return true;
        },
        nullptr));
    // a is due at 1000 + 100 and b at 1050 + 50, so both fall on 1100 and the start order decides,
    // although b has the shorter interval.
    a->start();
    clock.set(1050);
    b->start();
    update_at(1100);
    EXPECT_EQ(order, "ab");
    update_at(1200);
    EXPECT_EQ(a->get_ref(), 1);
    EXPECT_EQ(b->get_ref(), 1);
}

TEST_F(timers, a_timer_never_inserted_does_not_fire) {
    int runs = 0;
    // Built directly instead of through create, so the scheduler does not know it. Starting it
    // then files nothing: the count stays at 1 and the callback does not run.
    ref_ptr<timer> t = ref_ptr<timer>::adopt(new timer(
        10, -1, nullptr, [&](timer*) { return ++runs > 0; }, nullptr));
    t->start();
    update_at(1100);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(t->get_ref(), 1);
    EXPECT_FALSE(scheduler().insert(nullptr));
    EXPECT_FALSE(scheduler().add(nullptr));
}

TEST_F(timers, due_timers_fire_by_due_tick_then_start_order_after_pauses_and_restarts) {
    std::string order;
    auto make_named = [&](char name, unsigned interval) {
        return ref_ptr<timer>::adopt(scheduler().create(
            interval, 1, nullptr,
            [&order, name](timer*) {
                order += name;
                return true;
            },
            nullptr));
    };
    std::vector<ref_ptr<timer>> ts;
    for (char name : {'a', 'b', 'c', 'd', 'e'}) ts.push_back(make_named(name, 100));
    for (auto& t : ts) t->start();
    update_at(1010);
    ts[1]->pause();  // b leaves the schedule; the others keep their order
    update_at(1020);
    ts[1]->start();  // due at 1120, after the rest
    ref_ptr<timer> early = make_named('x', 50);
    early->start();  // started last, due first (1070)
    update_at(1050);
    EXPECT_EQ(order, "");
    // This update passes three due ticks at once: x at 1070, then a, c, d and e at 1100, then b at
    // 1120. Sorting by start order alone would put x last.
    update_at(1200);
    EXPECT_EQ(order, "xacdeb") << "one update fires by due tick, then by the order they were started in";
    update_at(1300);
    for (auto& t : ts) EXPECT_EQ(t->get_ref(), 1);
}

// An update takes out exactly the timers that are due, whether that is all of them or some, and fires
// them by due tick, then start order, however earlier requests rearranged the schedule.
TEST_F(timers, an_update_fires_exactly_the_due_timers_in_due_then_start_order) {
    std::string order;
    auto make_named = [&](char name, unsigned interval, int times) {
        return ref_ptr<timer>::adopt(scheduler().create(
            interval, times, nullptr,
            [&order, name](timer*) {
                order += name;
                return true;
            },
            nullptr));
    };
    // Some due, some not: the others wait for their own tick.
    ref_ptr<timer> a = make_named('a', 100, -1), b = make_named('b', 250, 1), c = make_named('c', 100, 2);
    // With both starting at 1000, a is due at 1100, 1200 and 1300, while c ends after its second
    // run at 1200. b comes alone at 1250, so the first two updates must leave it in place.
    a->start();
    b->start();
    c->start();
    update_at(1100);
    EXPECT_EQ(order, "ac");
    update_at(1200);
    EXPECT_EQ(order, "acac");
    update_at(1250);
    EXPECT_EQ(order, "acacb");
    update_at(1300);
    EXPECT_EQ(order, "acacba");
    retire(a);
    retire(b);
    retire(c);

    // A pause moves another entry into the paused timer's place; the rest still fire in start order.
    order.clear();
    clock.set(2000);
    std::vector<ref_ptr<timer>> ts;
    for (char name : {'a', 'b', 'c', 'd', 'e'}) ts.push_back(make_named(name, 100, 1));
    for (auto& t : ts) t->start();
    update_at(2010);
    // This request is still waiting when the clock reaches 2200, past the due tick of 2100, so the
    // update must apply it before it fires anything.
    ts[1]->pause();
    update_at(2200);
    EXPECT_EQ(order, "acde");
    for (const auto& t : ts) retire(t);
}

TEST_F(timers, a_repeating_timer_re_arms_without_allocating) {
    int fired = 0;
    std::vector<ref_ptr<timer>> ts;
    // The intervals cycle through 1, 2 and 3 ticks, so the updates find different groups of timers
    // due and re-arm them at different distances.
    for (int i = 0; i < 50; ++i) {
        ts.push_back(ref_ptr<timer>::adopt(scheduler().create(
            unsigned(1 + i % 3), -1, nullptr,
            [&fired](timer*) {
                ++fired;
                return true;
            },
            nullptr)));
        ts.back()->start();
    }
    unsigned long long tick = 1000;
    for (int i = 0; i < 10; ++i) update_at(++tick);  // the scheduler's lists reach their size
    const int fired_before = fired;
    // Read after the warm-up, since growing the lists to their working size does allocate. From
    // here on, 30 updates must leave the total unchanged.
    const std::uint64_t bytes = clib::memory_manager::shared().get_all_malloc_memory();
    for (int i = 0; i < 30; ++i) update_at(++tick);
    EXPECT_EQ(clib::memory_manager::shared().get_all_malloc_memory(), bytes);
    // Guards against passing because nothing fired. Even the slowest timers fire every third tick,
    // so 50 timers over 30 ticks give at least 500 runs; with the mix of intervals it comes to
    // 925.
    EXPECT_GT(fired - fired_before, 30 * 50 / 3);
    for (auto& t : ts) retire(t);
}

// A timer that says when it is destroyed.
struct watched_timer : timer {
    // Points at a flag in the test, which must outlive the timer because the destructor writes to
    // it.
    bool* gone;
    watched_timer(unsigned interval, timer_func run, bool* g)
        : timer(interval, -1, nullptr, run, nullptr), gone(g) {}
    ~watched_timer() override { *gone = true; }
};

TEST_F(timers, requests_made_while_firing_keep_their_order_and_their_timers_alive) {
    std::string order;
    auto named = [&order](char name) {
        return [&order, name](timer*) {
            order += name;
            return true;
        };
    };
    // b fires first and re-arms with nothing queued; a then starts x, and a's own re-arm queues behind.
    ref_ptr<timer> x = ref_ptr<timer>::adopt(scheduler().create(10, 1, nullptr, named('x'), nullptr));
    ref_ptr<timer> b = ref_ptr<timer>::adopt(scheduler().create(10, -1, nullptr, named('b'), nullptr));
    // d is held by the scheduler alone; a's callback stops, restarts and pauses it while firing.
    bool d_gone = false;
    timer* d = new watched_timer(10, named('d'), &d_gone);
    // insert gives the scheduler its own reference, so the creator's can go. After that d is valid
    // just as long as the scheduler keeps it.
    scheduler().insert(d);
    d->del_ref();
    int a_runs = 0;
    ref_ptr<timer> a = ref_ptr<timer>::adopt(scheduler().create(
        10, -1, nullptr,
        [&](timer*) {
            order += 'a';
            if (++a_runs == 1) {
                x->start();
                d->stop();
                d->start();
            }
            if (a_runs == 2) d->pause();
            return true;
        },
        nullptr));
    b->start();
    a->start();
    d->start();
    // Moves the three starts into the schedule in the order b, a, d, all due at 1010, so the queue
    // is empty when the firing begins.
    update_at(1000);
    update_at(1010);
    // d still fires in this update, although a has just stopped and restarted it: the two requests
    // together do not cost it its turn.
    EXPECT_EQ(order, "bad");
    update_at(1020);
    // Equal due ticks fire in the order the re-arms were made; d, due too, was paused by a before its turn.
    EXPECT_EQ(order, "badbxa");
    EXPECT_FALSE(d_gone);
    update_at(1030);
    EXPECT_EQ(order, "badbxaba") << "the pause made while firing holds";
    // The last use of d: the next update releases it, and from then on the test may look at the
    // flag alone.
    d->stop();
    update_at(1040);
    EXPECT_TRUE(d_gone) << "the stop drops the scheduler's last reference";
    retire(a);
    retire(b);
    retire(x);
}

struct counting_process : clib::process {
    int updates = 0;
    clib::process_manager* manager = nullptr;
    clib::process* to_add = nullptr;
    bool update(unsigned) override {
        ++updates;
        // The pointer is cleared as it is handed over, so the addition happens once although
        // update is called again.
        if (to_add) manager->add(std::exchange(to_add, nullptr));
        return true;
    }
};

TEST(process_manager, queued_additions_and_removals) {
    clib::process_manager manager;
    counting_process a, b;
    EXPECT_FALSE(manager.add(nullptr));
    EXPECT_FALSE(manager.remove(nullptr));
    EXPECT_TRUE(manager.add(&a));
    // Adding the same process twice is accepted, but it is updated once per pass. Additions are
    // queued, so the counter stays at 0 until the manager's update.
    EXPECT_TRUE(manager.add(&a));
    EXPECT_EQ(a.updates, 0);
    manager.update(0);
    EXPECT_EQ(a.updates, 1);

    // An addition made during an update waits for the next one.
    a.manager = &manager;
    a.to_add = &b;
    manager.update(0);
    EXPECT_EQ(b.updates, 0);
    manager.update(0);
    EXPECT_EQ(b.updates, 1);

    manager.remove(&a);
    // A repeated removal is harmless and does not touch the other process.
    manager.remove(&a);
    manager.update(0);
    manager.update(0);
    // a was updated in the first three passes and then removed; b joined in the third and ran in
    // the two after the removal, so both counters stand at 3.
    EXPECT_EQ(a.updates, 3);
    EXPECT_EQ(b.updates, 3);
}

}  // namespace

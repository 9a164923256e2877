// The timer scheduler against a plain baseline that scans every timer each frame, with 1000 timers:
// an idle frame (nothing due: the scheduler looks at its earliest entry only) and a busy frame (every
// timer due, fired and re-armed through the queued requests). Time is driven by a test tick source.
// BENCH_TIMER_COUNT sets the number of timers. Each "ratio" line is the scheduler's time over the baseline's
// in the same run.
#include "core/timer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <vector>

#include "bench/ratio.h"
#include "core/singleton.h"
#include "core/time_ex.h"

namespace {

const int timer_count = int(bench::env_size("BENCH_TIMER_COUNT", 1000));

std::atomic<unsigned long long> now{1000};
unsigned long long read_now() {
    return now.load(std::memory_order_relaxed);
}

// The baseline: every timer in a vector, each checked every frame.
struct scanned_timer {
    unsigned long long next;
    unsigned interval;
    std::function<bool()> run;
};

void run_baseline(benchmark::State& state, unsigned interval, unsigned step) {
    long fired = 0;
    std::vector<scanned_timer> timers;
    for (int i = 0; i < timer_count; ++i)
        timers.push_back({read_now() + interval, interval, [&fired] {
                              ++fired;
                              return true;
                          }});
    for (auto _ : state) {
        now += step;
        unsigned long long t = read_now();
        for (scanned_timer& s : timers) {
            if (s.next > t) continue;
            s.run();
            s.next = t + s.interval;
        }
    }
    benchmark::DoNotOptimize(fired);
}

void run_scheduler(benchmark::State& state, unsigned interval, unsigned step) {
    clib::time_ex::set_tick_source(&read_now);
    clib::timer_manager_ex& scheduler = clib::singleton<clib::timer_manager_ex>::get_instance();
    long fired = 0;
    std::vector<clib::ref_ptr<clib::timer>> timers;
    for (int i = 0; i < timer_count; ++i) {
        timers.push_back(clib::ref_ptr<clib::timer>::adopt(scheduler.create(
            interval, -1, nullptr,
            [&fired](clib::timer*) {
                ++fired;
                return true;
            },
            nullptr)));
        timers.back()->start();
    }
    scheduler.update(0);
    for (auto _ : state) {
        now += step;
        scheduler.update(0);
    }
    for (auto& t : timers) t->stop();
    scheduler.update(0);
    clib::time_ex::set_tick_source(nullptr);
    benchmark::DoNotOptimize(fired);
}

void bm_scan_idle(benchmark::State& state) {
    run_baseline(state, 1000000000u, 0);
}
void bm_scheduler_idle(benchmark::State& state) {
    run_scheduler(state, 1000000000u, 0);
}
void bm_scan_busy(benchmark::State& state) {
    run_baseline(state, 1, 1);
}
void bm_scheduler_busy(benchmark::State& state) {
    run_scheduler(state, 1, 1);
}

BENCHMARK(bm_scan_idle);
BENCHMARK(bm_scheduler_idle);
BENCHMARK(bm_scan_busy);
BENCHMARK(bm_scheduler_busy);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"bm_scheduler_idle", "bm_scan_idle"}, {"bm_scheduler_busy", "bm_scan_busy"}});
}

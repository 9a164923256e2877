// A mixed small-allocation workload (sizes 1..300 bytes, a window of live blocks released in a shuffled
// order) through the shared memory manager and through malloc/free, single-threaded and on 4 threads.
// Sizes from the environment: BENCH_MEMORY_WINDOW live blocks (256), BENCH_MEMORY_MAX_BLOCK bytes at
// most per block (300). Each "ratio" line is the manager's time over malloc's in the same run (above 1:
// slower than malloc).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "bench/ratio.h"
#include "core/memory_manager.h"

namespace {

struct workload {
    std::size_t window = bench::env_size("BENCH_MEMORY_WINDOW", 256);
    std::size_t max_block = bench::env_size("BENCH_MEMORY_MAX_BLOCK", 300);
    std::vector<unsigned> sizes;
    std::vector<std::size_t> order;
    workload() {
        unsigned state = 12345;
        auto next = [&] { return state = state * 1103515245u + 12345u; };
        for (int i = 0; i < 4096; ++i) sizes.push_back(unsigned(1 + (next() >> 8) % max_block));
        for (int i = 0; i < 4096; ++i) order.push_back((next() >> 8) % window);
    }
};

const workload& shared_workload() {
    static workload w;
    return w;
}

template <class Alloc, class Free>
void run(benchmark::State& state, Alloc alloc, Free release) {
    const workload& w = shared_workload();
    std::vector<void*> live(w.window, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        for (int n = 0; n < 1024; ++n, ++i) {
            std::size_t slot = w.order[i % w.order.size()];
            if (live[slot]) release(live[slot]);
            live[slot] = alloc(w.sizes[i % w.sizes.size()]);
            static_cast<char*>(live[slot])[0] = 1;
        }
    }
    for (void* p : live)
        if (p) release(p);
    state.SetItemsProcessed(state.iterations() * 1024);
}

void bm_malloc(benchmark::State& state) {
    run(
        state, [](unsigned n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void bm_memory_manager(benchmark::State& state) {
    clib::memory_manager& m = clib::memory_manager::shared();
    run(
        state, [&m](unsigned n) { return m.get_memory(n); }, [&m](void* p) { m.release_memory(p); });
}

BENCHMARK(bm_malloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(bm_memory_manager)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv,
        {{"bm_memory_manager/real_time/threads:1", "bm_malloc/real_time/threads:1"},
         {"bm_memory_manager/real_time/threads:4", "bm_malloc/real_time/threads:4"}});
}

// A mixed small-allocation workload (sizes 1..300 bytes, a window of live blocks released in a shuffled
// order) through the shared memory manager and through malloc/free, single-threaded and on 4 threads.
// Each "ratio" line is the manager's time over malloc's in the same run (above 1: slower than malloc).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "bench/ratio.h"
#include "core/memory_manager.h"

namespace {

constexpr int window = 256;

struct workload {
    std::vector<unsigned> sizes;
    std::vector<int> order;
    workload() {
        unsigned state = 12345;
        auto next = [&] { return state = state * 1103515245u + 12345u; };
        for (int i = 0; i < 4096; ++i) sizes.push_back(1 + (next() >> 8) % 300);
        for (int i = 0; i < 4096; ++i) order.push_back(static_cast<int>((next() >> 8) % window));
    }
};

const workload& shared_workload() {
    static workload w;
    return w;
}

template <class Alloc, class Free>
void run(benchmark::State& state, Alloc alloc, Free release) {
    const workload& w = shared_workload();
    std::vector<void*> live(window, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        for (int n = 0; n < 1024; ++n, ++i) {
            int slot = w.order[i % w.order.size()];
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

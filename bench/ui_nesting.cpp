// A chain of components as a hostile script grows it, each new one added into the deepest (holders
// refuse a child past sui::sbase::max_nesting links with a log line, so most adds are refused), then the
// top shown through the UI manager, drawn once, hidden and let go; against the same number of
// components held flat by one component and put through the same steps. BENCH_NESTING_CHAIN sets the
// number of components (20000 by default). The "ratio" line is the chain's time over the flat one's.
#include "bench/ratio.h"
#include "core/object.h"
#include "platform/android/android_log.h"
#include "sui/scomponent.h"
#include "sui/smanager.h"

namespace {

const int count = int(bench::env_size("BENCH_NESTING_CHAIN", 20000));

// Shown through the UI manager's queue and drawn in its layer, hidden the same way; the caller lets go.
void show_draw_hide(sui::scomponent* top) {
    sui::smanager& m = sui::smanager::get_instance();
    top->show();
    m.visit(0, 0, 1, 1, 1, false);
    top->hide();
    m.visit(0, 0, 1, 1, 1, false);
}

void bm_chain(benchmark::State& state) {
    platform::set_log_to_stderr(false);
    int held = 0;
    for (auto _ : state) {
        auto top = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
        sui::scomponent* deepest = top.get();
        held = 0;
        for (int i = 1; i < count; ++i) {
            auto c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
            if (deepest->add(0, c.get())) {
                deepest = c.get();
                ++held;
            }
        }
        show_draw_hide(top.get());
    }
    platform::set_log_to_stderr(true);
    state.counters["nested"] = held;
    state.SetItemsProcessed(state.iterations() * count);
}

void bm_flat(benchmark::State& state) {
    for (auto _ : state) {
        auto top = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
        for (int i = 1; i < count; ++i) {
            auto c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
            top->add(0, c.get());
        }
        show_draw_hide(top.get());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(bm_chain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_flat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"bm_chain/real_time", "bm_flat/real_time"}});
}

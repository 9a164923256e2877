// 1,000 top-level widgets, each moving and fading under two timed effects: one UI frame (the manager's
// update, which runs every effect queue, then its visit, which lays out and draws the layers) against a
// plain loop that interpolates the same position and alpha for 1,000 structs and computes their boxes.
// The "ratio" line is the UI frame's time over the plain loop's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "bench/ratio.h"
#include "core/time_ex.h"
#include "sui/sbase.h"
#include "sui/smanager.h"

namespace {

constexpr int widget_count = 1000;
constexpr int effect_ms = 1000000000;

std::atomic<unsigned long long> now{1000};
unsigned long long read_now() {
    return now.load(std::memory_order_relaxed);
}

void ui_frame(benchmark::State& state) {
    clib::time_ex::set_tick_source(&read_now);
    sui::smanager& m = sui::smanager::get_instance();
    std::vector<sui::sbase*> widgets;
    for (int i = 0; i < widget_count; ++i) {
        auto* w = new sui::sbase(sui::sui_type_image);
        w->set_position(i % 40, i / 40);
        w->set_width_height(16, 16);
        w->move_to(0, 500 + i, 300, effect_ms);
        w->alpha(0, 255, 0, effect_ms);
        w->show();
        widgets.push_back(w);
    }
    m.update(16);
    m.visit(0, 0, 1, 1, 1, false);
    for (auto _ : state) {
        now.fetch_add(16, std::memory_order_relaxed);
        m.update(16);
        m.visit(0, 0, 1, 1, 1, false);
    }
    benchmark::DoNotOptimize(widgets.back()->get_draw_rect());
    for (sui::sbase* w : widgets) w->clear_effect();
    m.update(16);
    m.clear();
    for (sui::sbase* w : widgets) w->del_ref();
    clib::time_ex::set_tick_source(nullptr);
    state.SetItemsProcessed(state.iterations() * widget_count);
}

struct plain_item {
    int x, y, start_x, start_y, goal_x, goal_y;
    int alpha, alpha_from, alpha_to;
    unsigned start;
    int duration;
    float rect[4];
    float render_alpha;
};

void plain_loop(benchmark::State& state) {
    std::vector<plain_item> items(widget_count);
    for (int i = 0; i < widget_count; ++i)
        items[i] = {i % 40, i / 40, i % 40, i / 40, 500 + i, 300, 255, 255, 0, 1000, effect_ms, {}, 1};
    unsigned clock = 1000;
    for (auto _ : state) {
        clock += 16;
        for (plain_item& it : items) {
            float t = float(clock - it.start) / float(it.duration);
            if (t > 1) t = 1;
            it.x = it.start_x + int((it.goal_x - it.start_x) * t);
            it.y = it.start_y + int((it.goal_y - it.start_y) * t);
            it.alpha = it.alpha_from + int((it.alpha_to - it.alpha_from) * t);
            it.rect[0] = float(it.x);
            it.rect[1] = float(it.y);
            it.rect[2] = 16;
            it.rect[3] = 16;
            it.render_alpha = float(it.alpha) / 255.0f;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(items.back().rect);
    state.SetItemsProcessed(state.iterations() * widget_count);
}

BENCHMARK(plain_loop);
BENCHMARK(ui_frame);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"ui_frame", "plain_loop"}});
}

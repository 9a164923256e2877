// One frame of a vertical list of 1,000 rectangles (200 x 30, gap 2) in a 512 x 512 headless view with a
// scrolling motion running (each frame steps the motion, lays out all items, culls those outside the
// box and draws the rest through the clip), against a component drawing the same 17 visible
// rectangles as plain children. Both end the frame with glFinish. The "ratio" line is the list's frame
// time over the component's.
#include <GLES2/gl2.h>

#include "bench/ratio.h"
#include "platform/engine/matrix.h"
#include "sui/scomponent.h"
#include "sui/slist.h"
#include "sui/srectangle.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

constexpr int view_size = 512;
constexpr int item_count = 1000;
constexpr int item_w = 200;
constexpr int item_h = 30;
constexpr int pitch = item_h + 2;

sui::srectangle* rectangle(int i) {
    auto* r = new sui::srectangle();
    r->set_width_height(item_w, item_h);
    r->set_fill_color(i % 2 ? 0xFF3060A0 : 0xFFA06030);
    return r;
}

struct fixture {
    test_support::gl_context ctx{view_size, view_size};
    test_support::gl_scene scene;
    sui::slist* list = nullptr;
    sui::scomponent* plain = nullptr;

    fixture() {
        if (!ctx.ok()) return;
        scene.start(view_size, view_size);
        list = new sui::slist();
        list->engine::node::set_parent(scene.root());
        list->set_width_height(view_size, view_size);
        list->set_direction_style(sui::sui_direction_vert);
        list->set_scroll_axis(1);
        for (int i = 0; i < item_count; ++i) {
            auto* r = rectangle(i);
            list->add(r);
            r->del_ref();
        }
        plain = new sui::scomponent();
        plain->engine::node::set_parent(scene.root());
        plain->set_width_height(view_size, view_size);
        for (int i = 0; i < view_size / pitch + 1; ++i) {
            auto* r = rectangle(i);
            r->set_position(0, i * pitch);
            plain->add(0, r);
            r->del_ref();
        }
    }
    ~fixture() {
        if (list) list->del_ref();
        if (plain) plain->del_ref();
        if (ctx.ok()) scene.stop();
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void frame(sui::sbase& w) {
    glClear(GL_COLOR_BUFFER_BIT);
    engine::matrix_stack::push();
    w.visit(0, 0, 1, 1, 1, false);
    engine::matrix_stack::pop();
    glFinish();
}

void bm_list_scrolling_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    int drawn = 0;
    for (auto _ : state) {
        // A slow motion through the whole list, started again whenever it ends.
        if (!f.list->is_move()) f.list->move_effect(0, -(item_count - 20) * pitch, 3600000, 0);
        frame(*f.list);
    }
    for (unsigned i = 0; i < f.list->get_count(); ++i) drawn += f.list->get_at(i)->is_show() ? 1 : 0;
    state.counters["shown"] = drawn;
}

void bm_component_same_items_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) frame(*f.plain);
}

BENCHMARK(bm_list_scrolling_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bm_component_same_items_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"bm_list_scrolling_frame/real_time", "bm_component_same_items_frame/real_time"}});
}

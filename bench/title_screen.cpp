// One frame of the sample game's title screen (a 600 x 480 panel, a 48-point title and a 24-point
// answer label under the UI manager in a 960 x 640 headless view), pump and draw: the UI's frame
// steps, then the director's frame, ended with glFinish; against the same frame of an empty manager
// in an empty scene. The "ratio" line is the title screen's frame time over the empty scene's.
#include <GLES2/gl2.h>

#include "bench/ratio.h"
#include "platform/engine/draw_primitives.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "sui/srectangle.h"
#include "sui/sui_frame.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

constexpr int width = 960, height = 640;

struct fixture {
    test_support::gl_context ctx{width, height};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer glyphs{12, 16};
    sui::sbase* widgets[3] = {};
    unsigned tick = 0;

    fixture() {
        if (!ctx.ok()) return;
        scene.start(width, height);
        sui::smanager& ui = sui::smanager::get_instance();
        scene.root()->add_child(&ui);
        ui.set_position(0, 0);
        glyphs.value = 255;
        auto* panel = new sui::srectangle;
        panel->set_fill_color(0xFF203050u);
        panel->set_width_height(600, 480);
        panel->set_position(180, 80);
        auto* title = new sui::slabel;
        title->set_width_height(600, 60);
        title->set_font_size(48);
        title->set_layout(34);
        title->set_position(180, 110);
        title->set_text_utf8("\xE5\xAF\xBB\xE9\xBE\x99\xE8\xAE\xB0");
        auto* answer = new sui::slabel;
        answer->set_width_height(560, 40);
        answer->set_font_size(24);
        answer->set_layout(34);
        answer->set_position(200, 480);
        answer->set_text_utf8("hello from the sample game");
        widgets[0] = panel;
        widgets[1] = title;
        widgets[2] = answer;
    }
    void show(bool on) {
        for (sui::sbase* w : widgets) on ? w->show() : w->hide();
    }
    void frame() {
        tick += 16;
        sui::update_ui_frame(tick, 16);
        scene.frame();
        glFinish();
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void run_frames(benchmark::State& state, bool title) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    f.show(title);
    f.frame();
    for (auto _ : state) f.frame();
}

void bm_title_screen_frame(benchmark::State& state) {
    run_frames(state, true);
}
void bm_empty_scene_frame(benchmark::State& state) {
    run_frames(state, false);
}

BENCHMARK(bm_title_screen_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bm_empty_scene_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_title_screen_frame/real_time", "bm_empty_scene_frame/real_time"}});
}

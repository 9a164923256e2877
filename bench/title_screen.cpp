// One frame of the sample game's title screen, pump and draw: the UI's frame steps, then the
// director's frame, ended with glFinish; against the same frame of an empty manager in an empty scene.
// The screen is the real one: the element "screen" of the built library ui/title.sui (panel, title,
// the turning star from ani/title/star.sad, text box, send button, answer label), loaded through the
// UI manager from the folder the build writes them to (SAMPLE_UI_DIR), in a 960 x 640 headless view.
// Before timing, a few frames let the textures and glyphs arrive, and pixels of the panel and the
// button are checked, so that the figure is one of the screen really drawn. The "ratio" line is the
// title screen's frame time over the empty scene's.
#include <GLES2/gl2.h>

#include <memory>

#include "bench/file_setup.h"
#include "bench/ratio.h"
#include "core/time_ex.h"
#include "platform/android/asset_source.h"
#include "sui/sanimation.h"
#include "sui/smanager.h"
#include "sui/sui_frame.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

constexpr int width = 960, height = 640;

struct fixture {
    test_support::gl_context ctx{width, height};
    test_support::gl_scene scene;
    sui::sbase* screen = nullptr;
    const char* error = nullptr;

    fixture() {
        if (!ctx.ok()) {
            error = "no GL context";
            return;
        }
        bench::temp_write_root("bench_title");
        platform::set_asset_source(std::make_shared<platform::folder_asset_source>(SAMPLE_UI_DIR));
        scene.start(width, height);
        sui::smanager& ui = sui::smanager::get_instance();
        scene.root()->add_child(&ui);
        ui.set_position(0, 0);
        ui.set_default_ui_path("ui/");
        screen = ui.load_lib("ui/title.sui:screen");
        auto* star = screen ? dynamic_cast<sui::sanimation*>(screen->find("star")) : nullptr;
        if (!star) {
            error = "the title screen did not load";
            return;
        }
        star->load_file_ex("ani/title/star.sad", 0, 0, false);
        star->play();
        show(true);
        for (int i = 0; i < 10; ++i) frame();
        if (!pixel_is(30, 30, 32, 48, 80) || !pixel_is(195, 375, 79, 157, 231))
            error = "the title screen is not drawn";
    }
    // Screen pixel (x, y from the top) against an RGB colour, within a small tolerance.
    bool pixel_is(int x, int y, int r, int g, int b) const {
        auto p = ctx.pixel(x, y);
        auto near = [](int a, int b) { return a - b < 4 && b - a < 4; };
        return near(p[0], r) && near(p[1], g) && near(p[2], b);
    }
    void show(bool on) {
        sui::smanager& ui = sui::smanager::get_instance();
        on ? ui.show_sui(screen, unsigned(-1)) : ui.hide_sui(screen);
    }
    void frame() {
        sui::update_ui_frame(unsigned(clib::time_ex::get_tick()), 16);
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
    if (f.error) {
        state.SkipWithError(f.error);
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

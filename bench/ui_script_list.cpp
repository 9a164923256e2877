// A vertical list of 1,000 labels built by a script through the UI modules, in a 512 x 512 headless
// view: 300 frames with a script-started motion scrolling it (each frame steps the motion, lays out
// every item, culls those outside the box and draws the rest) against 300 frames of the same list
// standing still (laid out once, the same visible labels drawn). Both end each frame with glFinish. The
// "ratio" line is the scrolling frames' time over the still ones'.
#include <GLES2/gl2.h>

#include "bench/ratio.h"
#include "bindings/slist.h"
#include "bindings/sui.h"
#include "platform/engine/matrix.h"
#include "sui/font_resources_manager.h"
#include "sui/slist.h"
#include "tests/support/engine_restart.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

constexpr int view_size = 512;
constexpr int frames = 300;

const char* const build = R"(
    function make()
        local l = slist.create_slist()
        l:set_width_height(512, 512)
        l:set_direction_style(sbase.sui_direction_vert)
        for i = 1, 1000 do
            local t = slabel.create_slabel()
            t:set_font_size(20)
            t:set_text_utf8('item ' .. i)
            t:set_width_height(200, 30)
            l:add_at_end(t)
        end
        l:set_need_boundary(false)
        return l
    end
    moving, still = make(), make()
)";

struct fixture : test_support::engine_restart {
    test_support::gl_context ctx{view_size, view_size};
    test_support::gl_scene scene;
    test_support::fake_glyph_renderer glyphs{10, 12};
    sui::slist* moving = nullptr;
    sui::slist* still = nullptr;

    fixture() {
        if (!ctx.ok()) return;
        scene.start(view_size, view_size);
        sui::font_resources_manager::get_instance().clear();
        if (!restart({&swrap::luaopen_sui})) return;
        if (luaL_dostring(L, build) != 0) return;
        moving = global("moving");
        still = global("still");
    }
    ~fixture() {
        if (L) luaL_dostring(L, "moving, still = nil collectgarbage()");
        stop();
        sui::font_resources_manager::get_instance().clear();
        if (ctx.ok()) scene.stop();
    }
    sui::slist* global(const char* name) {
        lua_getglobal(L, name);
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<sui::slist>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<sui::slist*>(p) : nullptr;
    }
    bool ready() const { return moving && still; }
    void script(const char* code) { luaL_dostring(L, code); }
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

void bm_script_list_scrolling(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ready()) {
        state.SkipWithError("no GL context or the script failed");
        return;
    }
    for (auto _ : state) {
        // A slow motion down the list, started by the script (an hour for 30,000 pixels: it runs all
        // through the 300 frames).
        f.script("moving:move_effect(0, -30000, 3600000)");
        for (int i = 0; i < frames; ++i) frame(*f.moving);
    }
    state.counters["moving"] = f.moving->is_move() ? 1 : 0;
}

void bm_script_list_still(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ready()) {
        state.SkipWithError("no GL context or the script failed");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) frame(*f.still);
    }
}

BENCHMARK(bm_script_list_scrolling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_script_list_still)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_script_list_scrolling/real_time", "bm_script_list_still/real_time"}});
}

// One frame of a component holding 1,000 images of one 16 x 16 texture in a 512 x 512 headless view,
// drawn through the UI manager's node in the running scene (director frame, the component's walk, each
// image's transform and sprite), against the engine drawing 1,000 sprites of the same texture at the
// same places in a plain node of the scene. Both end the frame with glFinish. The "ratio" line is the
// UI's frame time over the engine's.
#include <GLES2/gl2.h>

#include <random>
#include <vector>

#include "bench/gl_frame.h"
#include "bench/ratio.h"
#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/sprite.h"
#include "sui/scomponent.h"
#include "sui/simage.h"
#include "sui/smanager.h"
#include "sui/stexture.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int view_size = 512;
constexpr int image_count = 1000;
constexpr int tex_size = 16;

struct fixture {
    test_support::gl_context ctx{view_size, view_size};
    engine::gl_view view;
    engine::scene* root = nullptr;
    engine::node* sprites = nullptr;
    sui::scomponent* component = nullptr;

    fixture() {
        if (!ctx.ok()) return;
        bench::start_view(view, view_size);
        engine::draw_primitives::init();
        auto& d = engine::director::get_instance();
        engine::texture2d* texture = bench::patterned_texture(tex_size);
        auto* ui_texture = new sui::stexture();
        ui_texture->set_prototype(texture);
        texture->del_ref();
        root = new engine::scene();
        root->set_content_size({float(view_size), float(view_size)});
        d.run_with_scene(root);

        sprites = new engine::node();
        component = new sui::scomponent();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> where(0, view_size - tex_size);
        for (int i = 0; i < image_count; ++i) {
            engine::point p{where(rng), where(rng)};
            auto* s = new engine::sprite();
            s->init_with_texture(ui_texture->get_prototype());
            s->set_anchor_point({0, 0});
            s->set_position(p);
            sprites->add_child(s);
            s->del_ref();
            auto* image = new sui::simage();
            image->set_stexture(ui_texture);
            image->set_position(int(p.x), int(view_size - tex_size - p.y));
            component->add(0, image);
            image->del_ref();
        }
        ui_texture->del_ref();
        sui::smanager& m = sui::smanager::get_instance();
        component->show();
        m.update(16);
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

// Draws frames with only the given node in the running scene.
void frames(benchmark::State& state, engine::node* shown) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    f.root->add_child(shown);
    if (shown == &sui::smanager::get_instance()) sui::smanager::get_instance().set_position(0, 0);
    auto& d = engine::director::get_instance();
    for (auto _ : state) {
        d.draw_scene();
        glFinish();
    }
    state.counters["draws"] = double(d.get_draw_calls_last_frame());
    f.root->remove_child(shown);
}

void bm_ui_component_frame(benchmark::State& state) {
    frames(state, &sui::smanager::get_instance());
}

void bm_engine_sprites_frame(benchmark::State& state) {
    frames(state, shared().sprites);
}

BENCHMARK(bm_ui_component_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_engine_sprites_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_ui_component_frame/real_time", "bm_engine_sprites_frame/real_time"}});
}

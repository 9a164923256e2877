// One frame of 200 animation widgets of 3 parts each (4 frames of one 16 x 16 sprite per part, every
// frame due) in a 512 x 512 headless view: each widget steps its parts (the frame step swaps the shown
// sprites in its layer) and draws itself; against a bare loop over the same 600 sprite lists that swaps
// the sprites in the same layers by hand and draws the layers. Both end the frame with glFinish. The
// "ratio" line is the widgets' frame time over the bare loop's.
#include <GLES2/gl2.h>

#include <random>
#include <vector>

#include "bench/ratio.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "sui/sanimation.h"
#include "tests/support/gl_context.h"
#include "tools/sad_writer.h"

namespace {

constexpr int view_size = 512;
constexpr int widget_count = 200;
constexpr int parts = 3;
constexpr int frames = 4;
constexpr int tex_size = 16;

struct fixture {
    test_support::gl_context ctx{view_size, view_size};
    engine::gl_view view;
    engine::texture2d* texture = nullptr;
    engine::scene* root = nullptr;
    sui::animated_resource resource[parts];
    std::vector<sui::sanimation*> widgets;
    // The baseline: per widget a layer and per part its frame sprites.
    std::vector<engine::layer*> layers;
    std::vector<std::vector<std::vector<engine::sprite*>>> sprites;
    unsigned long now = 1000;

    fixture() {
        if (!ctx.ok()) return;
        engine::shader_cache::get_instance().load_default_shaders();
        view.set_frame_size(view_size, view_size);
        auto& d = engine::director::get_instance();
        d.set_open_gl_view(&view);
        d.set_projection(engine::director_projection_2d);
        std::vector<std::uint8_t> pixels(tex_size * tex_size * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
        texture = new engine::texture2d();
        texture->init_with_data(pixels.data(), engine::pixel_format_rgba8888, tex_size, tex_size);
        root = new engine::scene();
        d.run_with_scene(root);

        for (int p = 0; p < parts; ++p) {
            sad_writer::animation a;
            a.regions = {{0, 0, 0, tex_size, tex_size}};
            sad_writer::state s;
            s.interval = 10;
            for (int f = 0; f < frames; ++f) s.frames.push_back({{0, std::int16_t(p * 6 + f), 0, p, 255}});
            a.states = {s};
            sad_writer::bytes file = sad_writer::write(a);
            std::uint64_t search = 0;
            sui::read_animated_resource(file.data(), file.size(), resource[p], search);
        }
        clib::vector<engine::texture2d*> textures{texture};
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> where(0, view_size - 3 * tex_size);
        for (int i = 0; i < widget_count; ++i) {
            int x = int(where(rng)), y = int(where(rng));
            auto* w = new sui::sanimation();
            w->set_filter_by_scene(false);
            w->set_filter_by_screen(false);
            w->engine::node::set_parent(root);
            w->set_position(x, y);
            for (auto& r : resource) {
                w->insert_resource(&r, textures);
                w->set_ani_state(&r, 0, {}, false, 0xffff, true);
            }
            w->update_ani_view_all();
            w->play();
            widgets.push_back(w);

            auto* l = new engine::layer();
            l->set_content_size({0, 0});
            l->set_position(float(x), float(view_size - y));
            layers.push_back(l);
            sprites.emplace_back();
            for (int p = 0; p < parts; ++p) {
                sprites.back().emplace_back();
                for (int f = 0; f < frames; ++f) {
                    auto* s = new engine::sprite();
                    s->init_with_texture(texture);
                    s->set_anchor_point({0, 1});
                    s->set_position(float(p * 6 + f), 0);
                    sprites.back().back().push_back(s);
                }
                l->add_child(sprites.back().back()[0], p);
            }
        }
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void bm_widgets_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        f.now += 11;  // one frame due in every part
        for (sui::sanimation* w : f.widgets) {
            w->update(f.now);
            w->visit(0, 0, 1, 1, 1, false);
        }
        glFinish();
    }
}

void bm_bare_swap_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        int next = (frame + 1) % frames;
        for (std::size_t i = 0; i < f.layers.size(); ++i) {
            for (int p = 0; p < parts; ++p) {
                f.sprites[i][std::size_t(p)][std::size_t(frame)]->remove_from_parent();
                f.layers[i]->add_child(f.sprites[i][std::size_t(p)][std::size_t(next)], p);
            }
            f.layers[i]->visit();
        }
        frame = next;
        glFinish();
    }
}

BENCHMARK(bm_widgets_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_bare_swap_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"bm_widgets_frame/real_time", "bm_bare_swap_frame/real_time"}});
}

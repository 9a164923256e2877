// One frame of 1,000 sprites (BENCH_SPRITES) of one 16 x 16 texture in a 512 x 512 headless view: drawn
// through the engine (director frame: scheduler, scene visit, per-sprite transform, state cache, one draw
// each) and through a bare GL loop of the same quads (same program and texture, vertices computed once, one
// draw each). Both end the frame with glFinish. The "ratio" line is the engine's frame time over the bare
// loop's. Each side draws one untimed frame first.
#include <GLES2/gl2.h>

#include <random>
#include <vector>

#include "bench/gl_frame.h"
#include "bench/ratio.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/sprite.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int view_size = 512;
const int sprite_count = int(bench::env_size("BENCH_SPRITES", 1000));
constexpr int tex_size = 16;

struct fixture {
    test_support::gl_context ctx{view_size, view_size};
    engine::gl_view view;
    engine::texture2d* texture = nullptr;
    engine::scene* root = nullptr;
    std::vector<engine::point> positions;

    fixture() {
        if (!ctx.ok()) return;
        bench::start_view(view, view_size);
        texture = bench::patterned_texture(tex_size);
        root = new engine::scene();
        engine::director::get_instance().run_with_scene(root);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> where(0, view_size - tex_size);
        for (int i = 0; i < sprite_count; ++i) {
            engine::point p{where(rng), where(rng)};
            positions.push_back(p);
            auto* s = new engine::sprite();
            s->init_with_texture(texture);
            s->set_anchor_point({0, 0});
            s->set_position(p);
            root->add_child(s);
            s->del_ref();
        }
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void bm_engine_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    auto& d = engine::director::get_instance();
    auto frame = [&] {
        d.draw_scene();
        glFinish();
    };
    // Untimed: the first draw compiles the shaders' variants for this vertex layout.
    frame();
    for (auto _ : state) frame();
    state.counters["draws"] = double(d.get_draw_calls_last_frame());
}

void bm_bare_gl_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    // The same quads in view space, built once.
    std::vector<GLfloat> vertices;
    for (const engine::point& p : f.positions) {
        const GLfloat q[] = {p.x,           p.y, p.x + tex_size, p.y, p.x, p.y + tex_size, p.x + tex_size,
                             p.y + tex_size};
        vertices.insert(vertices.end(), std::begin(q), std::end(q));
    }
    const GLfloat tex_coords[] = {0, 1, 1, 1, 0, 0, 1, 0};
    const GLubyte colors[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};
    GLuint program = engine::shader_cache::get_instance()
                         .get_program(engine::shader_position_texture_color)
                         ->get_program();
    engine::mat4 mvp = engine::mat4::ortho(0, view_size, 0, view_size, -1024, 1024);
    // Leave the engine's cache unknowing of what this loop binds.
    engine::gl_state::invalidate();
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, mvp.m);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, f.texture->get_name());
        glEnableVertexAttribArray(engine::vertex_attrib_position);
        glEnableVertexAttribArray(engine::vertex_attrib_color);
        glEnableVertexAttribArray(engine::vertex_attrib_tex_coords);
        glVertexAttribPointer(engine::vertex_attrib_tex_coords, 2, GL_FLOAT, GL_FALSE, 0, tex_coords);
        glVertexAttribPointer(engine::vertex_attrib_color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
        for (int i = 0; i < sprite_count; ++i) {
            glVertexAttribPointer(engine::vertex_attrib_position, 2, GL_FLOAT, GL_FALSE, 0, &vertices[i * 8]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    engine::gl_state::invalidate();
}

BENCHMARK(bm_engine_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_bare_gl_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"bm_engine_frame/real_time", "bm_bare_gl_frame/real_time"}});
}

// One frame of 200 labels of 20 mixed characters (ASCII and three-byte CJK, fake 8 x 10 glyphs) in a
// 512 x 512 headless view: drawn through the labels (visit: transform, clip to the box, quads built
// once, one draw per atlas) and through a bare GL loop of the same quads (same program and atlases,
// vertices in view space computed once, one draw per label and atlas). Both end the frame with
// glFinish. The "ratio" line is the labels' frame time over the bare loop's.
#include <GLES2/gl2.h>

#include <random>
#include <vector>

#include "bench/gl_frame.h"
#include "bench/ratio.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/matrix.h"
#include "platform/engine/shader_cache.h"
#include "sui/font_resources_manager.h"
#include "sui/slabel.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int view_size = 512;
constexpr int label_count = 200;

struct fixture {
    test_support::gl_context ctx{view_size, view_size};
    engine::gl_view view;
    test_support::fake_glyph_renderer fake{8, 10};
    engine::node* root = nullptr;
    std::vector<sui::slabel*> labels;

    fixture() {
        if (!ctx.ok()) return;
        bench::start_view(view, view_size);
        fake.value = 255;
        root = new engine::node();
        root->set_content_size({float(view_size), float(view_size)});
        const char* pieces[] = {"a", "B", "7", "\xE4\xB8\xAD", "\xE6\x96\x87", "x", "\xE5\xAD\x97", "Q"};
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> pick(0, 7), where(0, view_size - 170);
        for (int i = 0; i < label_count; ++i) {
            std::string text;
            for (int c = 0; c < 20; ++c) text += pieces[pick(rng)];
            auto* l = new sui::slabel();
            l->engine::node::set_parent(root);
            l->set_position(where(rng), where(rng));
            l->set_text(text.c_str());
            labels.push_back(l);
        }
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void bm_labels_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        engine::gl_state::reset_draw_calls();
        glClear(GL_COLOR_BUFFER_BIT);
        engine::matrix_stack::push();
        for (sui::slabel* l : f.labels) l->visit(0, 0, 1, 1, 1, false);
        engine::matrix_stack::pop();
        glFinish();
    }
    state.counters["draws"] = double(engine::gl_state::get_draw_calls());
}

void bm_bare_gl_frame(benchmark::State& state) {
    fixture& f = shared();
    if (!f.ctx.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Per label and atlas: the glyph triangles in view space, their texture coordinates and colours.
    struct run {
        GLuint texture;
        std::vector<GLfloat> vertices, tex;
        std::vector<GLubyte> colors;
    };
    std::vector<run> runs;
    for (sui::slabel* l : f.labels) {
        const engine::point& at = l->engine::node::get_position();
        std::vector<run> mine;
        for (const sui::font_render_data& g : l->get_glyph_items()) {
            GLuint name = g.atlas->get_name();
            run* r = nullptr;
            for (run& m : mine)
                if (m.texture == name) r = &m;
            if (!r) r = &mine.emplace_back(run{name, {}, {}, {}});
            for (int corner : {0, 1, 2, 1, 2, 3}) {
                r->vertices.push_back(at.x + g.vertices[corner * 2]);
                r->vertices.push_back(at.y + g.vertices[corner * 2 + 1]);
                r->tex.push_back(g.texcoords[corner * 2]);
                r->tex.push_back(g.texcoords[corner * 2 + 1]);
                for (int k = 0; k < 4; ++k) r->colors.push_back(255);
            }
        }
        runs.insert(runs.end(), mine.begin(), mine.end());
    }
    GLuint program = engine::shader_cache::get_instance()
                         .get_program(engine::shader_position_texture_a8_color)
                         ->get_program();
    engine::mat4 mvp = engine::mat4::ortho(0, view_size, 0, view_size, -1024, 1024);
    // The loop sets every GL state it needs itself. It runs after the labels' benchmark, so the state
    // cache it leaves stale is not used again (invalidating it would also lose every texture).
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_mvp"), 1, GL_FALSE, mvp.m);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        glEnableVertexAttribArray(engine::vertex_attrib_position);
        glEnableVertexAttribArray(engine::vertex_attrib_color);
        glEnableVertexAttribArray(engine::vertex_attrib_tex_coords);
        for (const run& r : runs) {
            glBindTexture(GL_TEXTURE_2D, r.texture);
            glVertexAttribPointer(engine::vertex_attrib_position, 2, GL_FLOAT, GL_FALSE, 0,
                                  r.vertices.data());
            glVertexAttribPointer(engine::vertex_attrib_tex_coords, 2, GL_FLOAT, GL_FALSE, 0, r.tex.data());
            glVertexAttribPointer(engine::vertex_attrib_color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                                  r.colors.data());
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(r.vertices.size() / 2));
        }
        glFinish();
    }
    state.counters["draws"] = double(runs.size());
}

BENCHMARK(bm_labels_frame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_bare_gl_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"bm_labels_frame/real_time", "bm_bare_gl_frame/real_time"}});
}

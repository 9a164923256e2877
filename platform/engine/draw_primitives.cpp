/*
 * Draws plain-coloured shapes by turning each into a list of points and a GL primitive mode. The
 * public methods check the point count for their shape and pass everything to one shared draw(),
 * which picks the program, sets the uniforms, points GL at the vertices and issues one draw call.
 * The default program is fetched on first need and kept until init() replaces it.
 */
#include "platform/engine/draw_primitives.h"

#include <cmath>
#include <numbers>

#include "core/memory_allocator.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"

namespace engine {

namespace {

gl_program*& default_program() {
    // Returned by reference so that init() can assign it and draw() can read it; no reference
    // count is taken here.
    static gl_program* program = nullptr;
    return program;
}

void draw(gl_program* program, const color4f& c, const point* points, unsigned count, GLenum mode) {
    if (!points || count == 0) return;
    if (!program) {
        if (!default_program()) draw_primitives::init();
        program = default_program();
    }
    if (!program) return;
    // The program must be current first, because glUniform calls write to the program in use.
    program->use();
    program->set_uniform_mvp();
    program->set_uniform_color(c);
    gl_state::enable_vertex_attribs(vertex_attrib_flag_position);
    // The points are handed to GL as tightly packed pairs of floats, so any extra member or
    // padding in point would break the drawing.
    static_assert(sizeof(point) == 2 * sizeof(GLfloat));
    gl_state::vertex_attrib_pointer(vertex_attrib_position, 2, GL_FLOAT, false, 0, points);
    glDrawArrays(mode, 0, GLsizei(count));
    gl_state::add_draw_calls(1);
}

}  // namespace

void draw_primitives::init() {
    default_program() = shader_cache::get_instance().get_program(shader_position_ucolor);
}

void draw_primitives::draw_line(gl_program* program, const color4f& c, const point& from, const point& to) {
    const point points[] = {from, to};
    draw(program, c, points, 2, GL_LINES);
}

void draw_primitives::draw_line_strip(gl_program* program, const color4f& c, const point* points,
                                      unsigned count) {
    if (count >= 2) draw(program, c, points, count, GL_LINE_STRIP);
}

void draw_primitives::draw_poly(gl_program* program, const color4f& c, const point* points, unsigned count,
                                bool closed) {
    // With two points and closed set, the loop draws the line there and back.
    if (count >= 2) draw(program, c, points, count, closed ? GL_LINE_LOOP : GL_LINE_STRIP);
}

void draw_primitives::draw_solid_poly(gl_program* program, const color4f& c, const point* points,
                                      unsigned count) {
    if (count >= 3) draw(program, c, points, count, GL_TRIANGLE_FAN);
}

void draw_primitives::draw_circle(gl_program* program, const color4f& c, const point& centre, float radius,
                                  unsigned segments, bool solid) {
    if (segments < 3 || segments > 65536) return;
    // One extra point closes the circle: 4 segments give 5 points at 0, 90, 180, 270 and 360
    // degrees, the last meeting the first up to rounding.
    clib::vector<point> points(segments + 1);
    float step = 2 * std::numbers::pi_v<float> / float(segments);
    for (unsigned i = 0; i <= segments; ++i) {
        float t = step * float(i);
        points[i] = {centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)};
    }
    if (solid) {
        // The fan starts from the first rim point, not the centre; this fills the circle because
        // it is convex.
        draw(program, c, points.data(), segments + 1, GL_TRIANGLE_FAN);
    } else {
        // A strip is enough here, since the last point already returns to the start.
        draw(program, c, points.data(), segments + 1, GL_LINE_STRIP);
    }
}

}  // namespace engine

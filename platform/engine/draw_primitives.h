// engine::draw_primitives: untextured lines and shapes in one uniform colour, drawn in the current
// model-view with a program the caller gives (a program with u_color and a_position, such as
// "ShaderPosition_uColor" or its gray form); a null program means "ShaderPosition_uColor". Blending is
// the caller's (gl_state::blend_func), the line width too (gl_state::set_line_width). init() takes the
// default program from the shader cache again (after the shaders were reloaded). GL thread only.
#pragma once

#include "platform/engine/gl_program.h"
#include "platform/engine/types.h"

namespace engine {

class draw_primitives {
public:
    static void init();

    static void draw_line(gl_program* program, const color4f& c, const point& from, const point& to);
    // Lines through the points in order (count >= 2).
    static void draw_line_strip(gl_program* program, const color4f& c, const point* points, unsigned count);
    // The outline of a polygon (closed: back to the first point).
    static void draw_poly(gl_program* program, const color4f& c, const point* points, unsigned count,
                          bool closed);
    // A filled convex polygon (a triangle fan over the points, count >= 3).
    static void draw_solid_poly(gl_program* program, const color4f& c, const point* points, unsigned count);
    // A circle of the given radius around the centre as segments lines (filled with solid).
    static void draw_circle(gl_program* program, const color4f& c, const point& centre, float radius,
                            unsigned segments, bool solid);
};

}  // namespace engine

// engine::gl_state: the GL state cache and small GL helpers. The cache remembers the program in use,
// the blend function, the enabled vertex attributes, where each attribute points and the texture bound
// to unit 0, so that drawing code can ask for a state on every draw and only real changes reach GL.
// invalidate() is called after the GL context was re-created: it forgets the cached state and starts a new
// context generation, so that GL names made in the lost context (textures, programs) are never deleted in the
// new one.
//
// Also here: the scissor helpers (query, set, intersect, enable) in GL pixels, the line width and the
// draw statistics (draw calls counted by whoever draws). GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include "platform/engine/types.h"

namespace engine {

// Fixed attribute locations bound to every program of the engine.
enum vertex_attrib { vertex_attrib_position = 0, vertex_attrib_color = 1, vertex_attrib_tex_coords = 2 };

enum vertex_attrib_flag : unsigned {
    vertex_attrib_flag_none = 0,
    vertex_attrib_flag_position = 1u << 0,
    vertex_attrib_flag_color = 1u << 1,
    vertex_attrib_flag_tex_coords = 1u << 2,
    vertex_attrib_flag_pos_color_tex = 7u,
};

class gl_state {
public:
    static void invalidate();
    // Counts the re-creations of the GL context seen through invalidate(); starts at 1.
    static unsigned context_generation();

    static void use_program(GLuint program);
    // Deletes a program of the current context generation; forgets it when it is the cached one.
    static void delete_program(GLuint program, unsigned generation);
    // Blending is switched off for (GL_ONE, GL_ZERO) and on for anything else.
    static void blend_func(GLenum src, GLenum dst);
    // Enables exactly the attributes in flags (a combination of vertex_attrib_flag).
    static void enable_vertex_attribs(unsigned flags);
    // glVertexAttribPointer for client memory, reaching GL only when the attribute points elsewhere
    // or reads differently. The data is read at each draw, so a caller may refill the same memory
    // between draws. Every pointer the engine sets goes through here, or the cache would lie.
    static void vertex_attrib_pointer(vertex_attrib attrib, GLint size, GLenum type, bool normalized,
                                      GLsizei stride, const void* data);
    static void bind_texture_2d(GLuint texture);
    // Deletes a texture of the current context generation; forgets it when it is the bound one.
    static void delete_texture(GLuint texture, unsigned generation);

    // Scissor box and switch as GL holds them (GL pixels, origin bottom-left).
    static bool is_scissor_enabled();
    static void enable_scissor(bool on);
    static rect get_scissor_box();
    static void set_scissor_box(const rect& box);
    // The overlap of a and b into out; false when they do not overlap (rectangles that only touch
    // overlap with a width or height of 0).
    static bool intersect(const rect& a, const rect& b, rect& out);

    static void set_line_width(float width);

    // Draw statistics: draw calls added by drawing code since the last reset.
    static void add_draw_calls(unsigned n);
    static unsigned get_draw_calls();
    static void reset_draw_calls();
};

}  // namespace engine

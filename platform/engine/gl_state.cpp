/*
 * Shadows part of the GL state so that repeated settings cost no GL call. Each cached value has a
 * known flag; a setter skips its call only when the value is known and equal, otherwise it calls
 * GL and stores the new value. Code that changes this state directly in GL makes the shadow wrong
 * until invalidate() is called. The same object counts context generations, which guard deletions,
 * and the draw calls of a frame. Scissor and line width are passed straight to GL without caching.
 */
#include "platform/engine/gl_state.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The last arguments given for one attribute; while known is false the other fields say nothing
// about GL.
struct attrib_pointer {
    GLint size = 0;
    GLenum type = 0;
    bool normalized = false;
    GLsizei stride = 0;
    const void* data = nullptr;
    bool known = false;
};

// The generation starts at 1, so an object whose stored generation is still 0 never matches a
// context. Blend factors of one and zero stand for blending switched off.
struct cache {
    unsigned generation = 1;
    GLuint program = 0;
    bool program_known = false;
    GLenum blend_src = GL_ONE;
    GLenum blend_dst = GL_ZERO;
    bool blend_known = false;
    unsigned attribs = 0;
    bool attribs_known = false;
    attrib_pointer pointers[3];
    GLuint texture = 0;
    bool texture_known = false;
    unsigned draw_calls = 0;
};

cache& state() {
    static cache c;
    return c;
}

}  // namespace

void gl_state::invalidate() {
    cache& c = state();
    c.program_known = c.blend_known = c.attribs_known = c.texture_known = false;
    for (attrib_pointer& p : c.pointers) p.known = false;
    // Names made in the earlier context stop matching from here on, so their late deletion cannot
    // hit new objects.
    ++c.generation;
}

unsigned gl_state::context_generation() {
    return state().generation;
}

void gl_state::use_program(GLuint program) {
    cache& c = state();
    if (c.program_known && c.program == program) return;
    glUseProgram(program);
    c.program = program;
    c.program_known = true;
}

void gl_state::delete_program(GLuint program, unsigned generation) {
    cache& c = state();
    // GL may hand out the same number again in a new context: a program 3 from generation 1 must
    // not delete the program 3 of generation 2.
    if (program == 0 || generation != c.generation) return;
    // GL can reuse a deleted name, so the cache forgets it; otherwise use_program() could skip
    // making the new program current.
    if (c.program == program) c.program_known = false;
    glDeleteProgram(program);
}

void gl_state::blend_func(GLenum src, GLenum dst) {
    cache& c = state();
    if (c.blend_known && c.blend_src == src && c.blend_dst == dst) return;
    // These factors write the source colour unchanged, which is the same result as no blending.
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
    c.blend_src = src;
    c.blend_dst = dst;
    c.blend_known = true;
}

void gl_state::enable_vertex_attribs(unsigned flags) {
    cache& c = state();
    const GLuint locations[] = {vertex_attrib_position, vertex_attrib_color, vertex_attrib_tex_coords};
    // A mask of the bits that change. (Comparing two bools per bit in this loop is miscompiled by
    // gcc 12.2 at -O2: attributes that did change were skipped.)
    unsigned changed = c.attribs_known ? (flags ^ c.attribs) : 7u;
    // Bit i stands for locations[i]. Going from flags 3 to 5 gives a changed mask of 6: location 1
    // is disabled, location 2 enabled and location 0 left alone. When nothing is known, the mask 7
    // sets all three.
    for (unsigned i = 0; i < 3; ++i) {
        if (!((changed >> i) & 1u)) continue;
        if ((flags >> i) & 1u) {
            glEnableVertexAttribArray(locations[i]);
        } else {
            glDisableVertexAttribArray(locations[i]);
        }
    }
    c.attribs = flags;
    c.attribs_known = true;
}

void gl_state::vertex_attrib_pointer(vertex_attrib attrib, GLint size, GLenum type, bool normalized,
                                     GLsizei stride, const void* data) {
    attrib_pointer& p = state().pointers[attrib];
    // Only the address is compared, not the data behind it. For client memory that is enough,
    // because GL reads the vertices at the draw call.
    if (p.known && p.data == data && p.size == size && p.type == type && p.normalized == normalized &&
        p.stride == stride)
        return;
    glVertexAttribPointer(GLuint(attrib), size, type, normalized ? GL_TRUE : GL_FALSE, stride, data);
    p = {size, type, normalized, stride, data, true};
}

void gl_state::bind_texture_2d(GLuint texture) {
    cache& c = state();
    if (c.texture_known && c.texture == texture) return;
    // The binding goes to the active unit, and the cached texture describes unit 0 only.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    c.texture = texture;
    c.texture_known = true;
}

void gl_state::delete_texture(GLuint texture, unsigned generation) {
    cache& c = state();
    if (texture == 0 || generation != c.generation) return;
    // As with programs, a reused texture name has to be bound again.
    if (c.texture == texture) c.texture_known = false;
    glDeleteTextures(1, &texture);
}

bool gl_state::is_scissor_enabled() {
    return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

void gl_state::enable_scissor(bool on) {
    if (on) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

rect gl_state::get_scissor_box() {
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return {{float(box[0]), float(box[1])}, {float(box[2]), float(box[3])}};
}

void gl_state::set_scissor_box(const rect& box) {
    // The origin is rounded down and the size up: x 10.6 becomes 10 and width 20.2 becomes 21. A
    // negative size becomes 0, since glScissor rejects negative values.
    glScissor(GLint(std::floor(box.origin.x)), GLint(std::floor(box.origin.y)),
              GLsizei(std::max(0.0f, std::ceil(box.extent.width))),
              GLsizei(std::max(0.0f, std::ceil(box.extent.height))));
}

bool gl_state::intersect(const rect& a, const rect& b, rect& out) {
    // Rectangles that only touch count as meeting: x ranges 0 to 10 and 10 to 20 return true with
    // a width of 0. On false, out is left unchanged.
    if (b.min_x() > a.max_x() || a.min_x() > b.max_x() || b.min_y() > a.max_y() || a.min_y() > b.max_y()) {
        return false;
    }
    float x = std::max(a.min_x(), b.min_x());
    float y = std::max(a.min_y(), b.min_y());
    // The result is complete before it is assigned, so out may be the same object as a or b.
    out = {{x, y}, {std::min(a.max_x(), b.max_x()) - x, std::min(a.max_y(), b.max_y()) - y}};
    return true;
}

void gl_state::set_line_width(float width) {
    glLineWidth(width);
}

void gl_state::add_draw_calls(unsigned n) {
    // Code that issues GL draws must report them here; the director resets the count before
    // visiting the scene and reads it afterwards.
    state().draw_calls += n;
}

unsigned gl_state::get_draw_calls() {
    return state().draw_calls;
}

void gl_state::reset_draw_calls() {
    state().draw_calls = 0;
}

}  // namespace engine

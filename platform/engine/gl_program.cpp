/*
 * Builds a GL program from two stored sources and sets its uniforms. Both first creation and
 * reload() go through link(), which compiles, fixes the attribute locations, links, and looks up
 * the uniforms. The program name is kept with the context generation it was made in, so that a
 * later delete can tell whether the name still belongs to the live context. The matrix setters
 * share one remembered value and skip uploads that would change nothing; use() must come before
 * any setter.
 */
#include "platform/engine/gl_program.h"

#include <cstring>

#include "core/log.h"
#include "platform/engine/gl_state.h"

namespace engine {

namespace {

GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    if (!shader) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // Returns 0 on failure, which link() tests for; the logged message is cut to fit the buffer.
    if (ok != GL_TRUE) {
        char info[512] = {};
        glGetShaderInfoLog(shader, sizeof info, nullptr, info);
        clib::log::print_error("[engine] shader compile failed: %s", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

gl_program::~gl_program() {
    gl_state::delete_program(program_, generation_);
}

bool gl_program::init_with_sources(const char* vertex_source, const char* fragment_source) {
    vertex_source_ = vertex_source ? vertex_source : "";
    fragment_source_ = fragment_source ? fragment_source : "";
    return link();
}

bool gl_program::reload() {
    // A program of the current context is replaced; one of a lost context is simply forgotten.
    gl_state::delete_program(program_, generation_);
    // If the new link fails, the object then holds 0 instead of the name just given up.
    program_ = 0;
    return link();
}

bool gl_program::link() {
    // A newly linked program has none of the old uniform values, so the remembered matrix must not
    // suppress the first upload. Locations of -1 turn the setters into no-ops until a link
    // succeeds.
    mvp_known_ = false;
    u_mvp_ = u_color_ = -1;
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_source_.c_str());
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source_.c_str());
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Attribute bindings take effect only at link time, so they must come before glLinkProgram.
    glBindAttribLocation(p, vertex_attrib_position, "a_position");
    glBindAttribLocation(p, vertex_attrib_color, "a_color");
    glBindAttribLocation(p, vertex_attrib_tex_coords, "a_tex_coord");
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char info[512] = {};
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        clib::log::print_error("[engine] program link failed: %s", info);
        glDeleteProgram(p);
        return false;
    }
    program_ = p;
    generation_ = gl_state::context_generation();
    u_mvp_ = glGetUniformLocation(p, "u_mvp");
    u_color_ = glGetUniformLocation(p, "u_color");
    // The sampler units below are uniforms, so the program has to be current before they are set.
    gl_state::use_program(p);
    GLint tex = glGetUniformLocation(p, "u_texture");
    if (tex >= 0) glUniform1i(tex, 0);
    GLint alpha = glGetUniformLocation(p, "u_texture_alpha");
    if (alpha >= 0) glUniform1i(alpha, 1);
    return true;
}

void gl_program::use() {
    gl_state::use_program(program_);
}

void gl_program::set_uniform_mvp() {
    if (u_mvp_ >= 0) upload_mvp(matrix_stack::mvp());
}

void gl_program::set_uniform_projection() {
    if (u_mvp_ >= 0) upload_mvp(matrix_stack::top(matrix_mode_projection));
}

void gl_program::upload_mvp(const mat4& m) {
    // GL keeps uniform values per program, so the comparison stays valid after other programs were
    // used. Alternating between the full matrix and the projection alone uploads each time the two
    // differ.
    if (mvp_known_ && m == last_mvp_) return;
    glUniformMatrix4fv(u_mvp_, 1, GL_FALSE, m.m);
    last_mvp_ = m;
    mvp_known_ = true;
}

void gl_program::set_uniform_color(const color4f& c) {
    if (u_color_ >= 0) glUniform4f(u_color_, c.r, c.g, c.b, c.a);
}

}  // namespace engine

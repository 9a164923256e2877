// engine::gl_program: one linked GLSL ES program with the engine's fixed attribute locations
// (a_position 0, a_color 1, a_tex_coord 2) and its built-in uniforms: u_mvp (model-view-projection),
// u_color (uniform colour), u_texture (unit 0) and u_texture_alpha (unit 1, the ETC alpha plane).
// The program keeps its sources, so reload() makes it again in a new GL context in the same object.
// GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include "core/memory_allocator.h"
#include "platform/engine/matrix.h"
#include "platform/engine/ref_object.h"
#include "platform/engine/types.h"

namespace engine {

class gl_program : public ref_object {
public:
    gl_program() = default;
    ~gl_program() override;

    // Compiles and links; false (and a log line) when a stage does not compile or the link fails.
    bool init_with_sources(const char* vertex_source, const char* fragment_source);
    // Compiles the stored sources again into a new GL program (after a context loss).
    bool reload();

    void use();
    // On the program in use: uploads the matrix stack's model-view-projection when it differs from the
    // last upload, and the uniform colour.
    void set_uniform_mvp();
    // The same for the projection alone, as u_mvp of vertices already moved by the model-view: it
    // stays one upload per frame however many of them are drawn.
    void set_uniform_projection();
    void set_uniform_color(const color4f& c);

    GLuint get_program() const { return program_; }

private:
    bool link();
    void upload_mvp(const mat4& m);

    clib::string vertex_source_;
    clib::string fragment_source_;
    GLuint program_ = 0;
    unsigned generation_ = 0;
    GLint u_mvp_ = -1;
    GLint u_color_ = -1;
    mat4 last_mvp_;
    bool mvp_known_ = false;
};

}  // namespace engine

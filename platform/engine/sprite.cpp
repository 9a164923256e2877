#include "platform/engine/sprite.h"

#include <utility>

#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"

namespace engine {

sprite::sprite() {
    set_anchor_point({0.5f, 0.5f});
}

sprite::~sprite() {
    set_texture(nullptr);
}

bool sprite::init_with_texture(texture2d* texture) {
    if (!texture) return false;
    size s = texture->get_content_size();
    return init_with_texture(texture, {{0, 0}, s});
}

bool sprite::init_with_texture(texture2d* texture, const rect& r) {
    if (!texture) return false;
    set_texture(texture);
    set_texture_rect(r);
    return true;
}

void sprite::set_texture(texture2d* texture) {
    if (texture) texture->add_ref();
    texture2d* old = std::exchange(texture_, texture);
    if (old) old->del_ref();
}

void sprite::set_texture_rect(const rect& r) {
    rect_ = r;
    set_content_size(r.extent);
}

void sprite::draw() {
    if (!texture_ || !texture_->has_gl_texture()) return;
    if (!get_shader_program()) {
        shader_cache& cache = shader_cache::get_instance();
        set_shader_program(cache.get_program(shader_position_texture_color));
        set_gray_shader_program(cache.get_program(shader_position_texture_color_gray));
    }
    gl_program* program = get_current_shader_program();
    if (!program) return;

    float w = rect_.extent.width, h = rect_.extent.height;
    float pw = float(texture_->get_pixels_wide()), ph = float(texture_->get_pixels_high());
    float left = rect_.origin.x / pw, right = (rect_.origin.x + w) / pw;
    float top = rect_.origin.y / ph, bottom = (rect_.origin.y + h) / ph;
    if (flip_x_) std::swap(left, right);
    if (flip_y_) std::swap(top, bottom);
    // Triangle strip: bottom-left, bottom-right, top-left, top-right. Texture rows start at the top of
    // the picture, so the top of the quad takes the rectangle's top row.
    const GLfloat vertices[] = {0, 0, w, 0, 0, h, w, h};
    const GLfloat tex_coords[] = {left, bottom, right, bottom, left, top, right, top};
    std::uint8_t a = get_displayed_alpha();
    GLubyte colors[16];
    for (int i = 0; i < 4; ++i) {
        colors[i * 4 + 0] = color_.r;
        colors[i * 4 + 1] = color_.g;
        colors[i * 4 + 2] = color_.b;
        colors[i * 4 + 3] = a;
    }

    program->use();
    program->set_uniform_mvp();
    gl_state::blend_func(blend_src_, blend_dst_);
    gl_state::bind_texture_2d(texture_->get_name());
    gl_state::enable_vertex_attribs(vertex_attrib_flag_pos_color_tex);
    glVertexAttribPointer(vertex_attrib_position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(vertex_attrib_tex_coords, 2, GL_FLOAT, GL_FALSE, 0, tex_coords);
    glVertexAttribPointer(vertex_attrib_color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_state::add_draw_calls(1);
}

}  // namespace engine

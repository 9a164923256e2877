#include "platform/engine/sprite.h"

#include <utility>

#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"

namespace engine {

namespace {

// One vertex of a sprite's quad: position in view space, texture coordinates, colour.
struct quad_vertex {
    GLfloat x, y, u, v;
    GLubyte color[4];
};

// The quad being drawn; GL reads it at each draw, so every sprite refills the same memory.
quad_vertex quad[4];

}  // namespace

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

    program->use();
    // The corners are moved by the model-view here, so u_mvp is the projection, the same for every
    // sprite of the frame. A model-view beyond 2D (z, perspective) goes up whole with the corners as
    // they are.
    affine2d to_view;  // the identity unless the model-view is flat
    if (matrix_stack::top(matrix_mode_modelview).to_affine2d(to_view)) {
        program->set_uniform_projection();
    } else {
        program->set_uniform_mvp();
    }
    // Triangle strip: bottom-left, bottom-right, top-left, top-right. Texture rows start at the top of
    // the picture, so the top of the quad takes the rectangle's top row.
    const float corners[4][4] = {
        {0, 0, left, bottom}, {w, 0, right, bottom}, {0, h, left, top}, {w, h, right, top}};
    std::uint8_t a = get_displayed_alpha();
    for (int i = 0; i < 4; ++i) {
        quad_vertex& v = quad[i];
        to_view.apply(corners[i][0], corners[i][1], v.x, v.y);
        v.u = corners[i][2];
        v.v = corners[i][3];
        v.color[0] = color_.r;
        v.color[1] = color_.g;
        v.color[2] = color_.b;
        v.color[3] = a;
    }

    gl_state::blend_func(blend_src_, blend_dst_);
    gl_state::bind_texture_2d(texture_->get_name());
    gl_state::enable_vertex_attribs(vertex_attrib_flag_pos_color_tex);
    // Every sprite draws from the same four vertices, so the pointers are set once for a run of sprites.
    constexpr GLsizei stride = sizeof(quad_vertex);
    gl_state::vertex_attrib_pointer(vertex_attrib_position, 2, GL_FLOAT, false, stride, &quad[0].x);
    gl_state::vertex_attrib_pointer(vertex_attrib_tex_coords, 2, GL_FLOAT, false, stride, &quad[0].u);
    gl_state::vertex_attrib_pointer(vertex_attrib_color, 4, GL_UNSIGNED_BYTE, true, stride, quad[0].color);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl_state::add_draw_calls(1);
}

}  // namespace engine

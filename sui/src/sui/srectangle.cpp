/*
 * Draws a filled rectangle that extends right and down from the node's origin. Size setters
 * rebuild the cached points through update_view, while colour and alpha setters refresh colours
 * converted by shape_color. visit runs the base visit, then calls draw inside the node's space.
 */
#include "sui/srectangle.h"

#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "sui/sshape.h"

namespace sui {

srectangle::srectangle() : sbase(sui_type_rectangle) {
    use_shape_programs(*this);
}

void srectangle::set_width_height(int w, int h) {
    sbase::set_width_height(w, h);
    update_view();
}

void srectangle::set_width(int w) {
    sbase::set_width(w);
    update_view();
}

void srectangle::set_height(int h) {
    sbase::set_height(h);
    update_view();
}

void srectangle::set_fill_color(unsigned c) {
    if (c == fill_color_) return;
    fill_color_ = c;
    update_fill_color(c);
}

void srectangle::set_border_color(unsigned c) {
    if (c == border_color_) return;
    border_color_ = c;
    update_border_color(c);
}

void srectangle::set_render_alpha(float a) {
    if (a == render_alpha_) return;
    render_alpha_ = a;
    // Both cached colours include the alpha. The colour setters would return early on an unchanged
    // colour, so the updates are called directly.
    update_border_color(border_color_);
    update_fill_color(fill_color_);
}

void srectangle::update_border_color(unsigned c) {
    border_ = shape_color(c, render_alpha_);
}

void srectangle::update_fill_color(unsigned c) {
    fill_ = shape_color(c, render_alpha_);
}

void srectangle::update_view() {
    float w = float(width_), h = float(height_);
    // Heights are negative because the shape hangs below its origin: 30 by 20 puts the third
    // corner at (30, -20).
    corners_[0] = {0, 0};
    corners_[1] = {0, -h};
    corners_[2] = {w, -h};
    corners_[3] = {w, 0};
    edges_[0] = {0, 0};
    edges_[1] = {0, -h};
    edges_[2] = {w, 0};
    edges_[3] = {w, -h};
}

void srectangle::draw() {
    engine::gl_state::blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!(fill_.a > 0)) return;
    float csf = engine::director::get_instance().get_content_scale_factor();
    // At a content scale factor of 2, a 30 by 20 rectangle is drawn 15 by 10.
    float w = float(width_) / csf, h = float(height_) / csf;
    const engine::point quad[4] = {{0, 0}, {0, -h}, {w, -h}, {w, 0}};
    engine::draw_primitives::draw_solid_poly(get_current_shader_program(), fill_, quad, 4);
}

void srectangle::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    // Gray from the parent cannot be switched off here, only added to.
    bool g = gray || enable_gray_;
    sbase::visit(x, y, alpha, sx, sy, g);
    if (!shown_ || width_ == 0 || height_ == 0) return;
    draw_in_node(*this, g, false, [this] { draw(); });
}

}  // namespace sui

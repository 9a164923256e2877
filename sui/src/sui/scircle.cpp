/*
 * Keeps a circle's rim as ready points and its colours as ready values, so that draw only hands
 * them over. Setters return early on an unchanged value and otherwise rebuild just what depends on
 * it: radius and segment count the points, a colour its own value, the render alpha both colours.
 */
#include "sui/scircle.h"

#include <cmath>

#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "sui/sshape.h"

namespace sui {

// The 37 points belong to the initial 36 segments. draw passes segments_ + 1 as the count, so the
// vector and segments_ must change together.
scircle::scircle() : sbase(sui_type_circle), points_(37) {
    use_shape_programs(*this);
}

void scircle::set_radius(unsigned r) {
    if (r == radius_) return;
    radius_ = r;
    update_view();
}

void scircle::set_segment(int n) {
    if (n == segments_ || n < 1 || n > max_segments) return;
    points_.assign(std::size_t(n) + 1, engine::point{});
    segments_ = n;
    update_view();
}

void scircle::set_fill_color(unsigned c) {
    if (c == fill_color_) return;
    fill_color_ = c;
    update_fill_color();
}

void scircle::set_border_color(unsigned c) {
    if (c == border_color_) return;
    border_color_ = c;
    update_border_color();
}

void scircle::set_render_alpha(float a) {
    if (a == render_alpha_) return;
    render_alpha_ = a;
    update_border_color();
    update_fill_color();
}

void scircle::update_border_color() {
    border_ = shape_color(border_color_, render_alpha_);
}

void scircle::update_fill_color() {
    fill_ = shape_color(fill_color_, render_alpha_);
}

void scircle::update_view() {
    // Old points may stay at radius 0 because draw skips that radius too; the next set_radius
    // computes them anew.
    if (radius_ == 0) return;
    // With 36 segments a step is 10 degrees, so point 9 lies at (0, radius) and point 36 falls on
    // point 0 again.
    const double step = 2 * M_PI / segments_;
    for (int i = 0; i <= segments_; ++i)
        points_[std::size_t(i)] = {float(radius_ * std::cos(step * i)), float(radius_ * std::sin(step * i))};
}

void scircle::draw() {
    if (radius_ == 0) return;
    engine::gl_state::blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    engine::gl_program* program = get_current_shader_program();
    unsigned count = unsigned(segments_) + 1;
    if (fill_.a > 0) engine::draw_primitives::draw_solid_poly(program, fill_, points_.data(), count);
    if (border_width_ > 0 && border_.a > 0)
        engine::draw_primitives::draw_line_strip(program, border_, points_.data(), count);
}

void scircle::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    bool g = gray || enable_gray_;
    sbase::visit(x, y, alpha, sx, sy, g);
    draw_in_node(*this, g, true, [this] { draw(); });
}

}  // namespace sui

/*
 * Turns a colour and a list of points into data ready for GL. Colour and alpha changes both end in
 * update_color, which caches the premultiplied colour, and either set_points replaces the stored
 * points, so draw does no conversion. visit runs the base visit first, then draws inside the node
 * set up by draw_in_node.
 */
#include "sui/sline.h"

#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "sui/sshape.h"

namespace sui {

namespace {

float content_scale() {
    return engine::director::get_instance().get_content_scale_factor();
}

}  // namespace

sline::sline() : sbase(sui_type_line) {
    use_shape_programs(*this);
}

void sline::set_color(unsigned c) {
    if (c == color_) return;
    color_ = c;
    update_color();
}

void sline::set_render_alpha(float a) {
    if (a == render_alpha_) return;
    render_alpha_ = a;
    update_color();
}

void sline::update_color() {
    // Premultiplied: the blend adds the destination times one minus alpha.
    engine::color4f c = shape_color(color_, render_alpha_);
    draw_color_ = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

void sline::set_points(const clib::list<_spoint>& points) {
    points_.clear();
    if (points.size() < 2) return;
    float csf = content_scale();
    // At a scale factor of 2 the point (10, 20) is stored as (5, -10).
    for (const _spoint& p : points) points_.push_back({p.x / csf, -p.y / csf});
}

void sline::set_points(const clib::list<float>& numbers) {
    points_.clear();
    // The even count lets the loop below read two numbers per pass without running past the end.
    if (numbers.size() < 4 || numbers.size() % 2 != 0) return;
    float csf = content_scale();
    for (auto it = numbers.begin(); it != numbers.end();) {
        float x = *it++;
        float y = *it++;
        points_.push_back({x / csf, -y / csf});
    }
}

void sline::draw() {
    // The negated test also stops a NaN alpha; leaving here touches no GL state.
    if (!(draw_color_.a > 0) || points_.empty()) return;
    engine::gl_state::blend_func(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    engine::gl_state::set_line_width(line_width_);
    engine::draw_primitives::draw_line_strip(get_current_shader_program(), draw_color_, points_.data(),
                                             unsigned(points_.size()));
    engine::gl_state::set_line_width(1);
}

void sline::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    bool g = gray || enable_gray_;
    sbase::visit(x, y, alpha, sx, sy, g);
    draw_in_node(*this, g, true, [this] { draw(); });
}

}  // namespace sui

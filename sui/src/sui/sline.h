// sui::sline: a poly-line through points given in the widget's space (y down), stored in node units
// (divided by the content scale factor, y turned upwards) and drawn as one line strip with the line
// width, under blending (ONE, ONE_MINUS_SRC_ALPHA) with a premultiplied colour: r, g, b x a, with
// a = alpha byte / 255 x render alpha. The GL line width is back at 1 after the line is drawn.
//
// Main (GL) thread only.
#pragma once

#include "sui/sbase.h"

namespace sui {

class sline : public sbase {
public:
    sline();

    // The base init, then the painter's two end points, colour and line width (widget_init.cpp).
    bool init(spainter* painter) override;

    void draw() override;

    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;
    void set_render_alpha(float a) override;

    void set_color(unsigned c);
    unsigned get_color() const { return color_; }
    void set_line_width(float w) { line_width_ = w; }
    float get_line_width() const { return line_width_; }
    // Fewer than two points clear the line.
    void set_points(const clib::list<_spoint>& points);
    // x0, y0, x1, y1, ...: fewer than four numbers or an odd count clear the line.
    void set_points(const clib::list<float>& numbers);
    const clib::vector<engine::point>& get_points() const { return points_; }
    const engine::color4f& get_draw_color() const { return draw_color_; }

private:
    void update_color();

    unsigned color_ = 0;
    float line_width_ = 1;
    clib::vector<engine::point> points_;
    engine::color4f draw_color_ = {0, 0, 0, 0};
};

}  // namespace sui

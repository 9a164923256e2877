// sui::scircle: a filled and outlined circle centred on the widget's node origin, drawn as a triangle
// fan and a line strip over segments + 1 points of its rim (the first point repeated at the end), in
// uniform colours that include the render alpha. The outline uses the GL line width as it is.
//
// Main (GL) thread only.
#pragma once

#include "sui/sbase.h"

namespace sui {

class scircle : public sbase {
public:
    // The most segments a circle takes (a larger count is refused like one below 1).
    static constexpr int max_segments = 65536;

    scircle();

    void draw() override;
    virtual void update_border_color();
    virtual void update_fill_color();
    virtual void update_view();

    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;
    void set_render_alpha(float a) override;

    void set_radius(unsigned r);
    unsigned get_radius() const { return radius_; }
    // Refused (the circle unchanged) below 1 or above max_segments.
    void set_segment(int n);
    int get_segment() const { return segments_; }
    void set_fill_color(unsigned c);
    unsigned get_fill_color() const { return fill_color_; }
    void set_border_color(unsigned c);
    unsigned get_border_color() const { return border_color_; }
    // Only switches the outline on (> 0) or off; no line width is applied.
    void set_border_width(float w) { border_width_ = w; }
    float get_border_width() const { return border_width_; }
    const clib::vector<engine::point>& get_points() const { return points_; }

private:
    unsigned radius_ = 0;
    unsigned border_color_ = 0;
    unsigned fill_color_ = 0;
    float border_width_ = 1;
    engine::color4f border_ = {0, 0, 0, 0};
    engine::color4f fill_ = {0, 0, 0, 0};
    clib::vector<engine::point> points_;
    int segments_ = 36;
};

}  // namespace sui

// sui::srectangle: a filled rectangle the size of the widget's box (top-left at the node origin, drawn
// downwards), in a uniform colour that includes the render alpha. It draws in its node's transform
// without its own scale, and only its fill: the border colour, width and outline points are kept for
// readers.
//
// Main (GL) thread only.
#pragma once

#include "sui/sbase.h"

namespace sui {

class srectangle : public sbase {
public:
    srectangle();

    // The base init, then the painter's size and colours; a colour with a non-zero alpha byte is drawn
    // with the painter's alpha instead (widget_init.cpp).
    bool init(spainter* painter) override;

    void draw() override;
    virtual void update_border_color(unsigned c);
    virtual void update_fill_color(unsigned c);
    virtual void update_view();

    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;
    void set_render_alpha(float a) override;
    void set_width_height(int w, int h) override;
    void set_width(int w) override;
    void set_height(int h) override;

    void set_fill_color(unsigned c);
    unsigned get_fill_color() const { return fill_color_; }
    void set_border_color(unsigned c);
    unsigned get_border_color() const { return border_color_; }
    void set_border_width(float w) { border_width_ = w; }
    float get_border_width() const { return border_width_; }

private:
    unsigned border_color_ = 0;
    unsigned fill_color_ = 0;
    float border_width_ = 1;
    engine::color4f border_ = {0, 0, 0, 0};
    engine::color4f fill_ = {0, 0, 0, 0};
    engine::point corners_[4];
    engine::point edges_[4];
};

}  // namespace sui

// What the shape widgets (circle, rectangle, line) share: the uniform-colour programs their nodes draw
// with, the colour conversion and the drawing step inside the widget's node transform.
//
// Main (GL) thread only.
#pragma once

#include "platform/engine/types.h"
#include "sui/sbase.h"

namespace sui {

// 0xAARRGGBB as floats: r, g, b = bytes / 255, a = alpha byte / 255 x render alpha.
engine::color4f shape_color(unsigned argb, float render_alpha);

// Sets the node's programs to "ShaderPosition_uColor" and its gray form.
void use_shape_programs(sbase& w);

// The shapes' visit after the base part: the node's gray state, the GL matrix pushed with the node's
// transform (and the widget's own scale when with_scale), draw, the matrix popped.
template <class F>
void draw_in_node(sbase& w, bool gray, bool with_scale, F draw);

}  // namespace sui

#include "platform/engine/matrix.h"

namespace sui {

template <class F>
void draw_in_node(sbase& w, bool gray, bool with_scale, F draw) {
    w.engine::node::set_gray(gray);
    engine::matrix_stack::push();
    w.transform();
    if (with_scale) w.scale();
    draw();
    engine::matrix_stack::pop();
}

}  // namespace sui

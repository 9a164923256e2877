// The view's scales as the UI's text and clipping read them at each use: the director's view (the
// engine's shared view when the director has none yet) and the content scale factor. GL thread only.
#pragma once

#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"

namespace sui {

inline const engine::gl_view& current_gl_view() {
    const engine::gl_view* v = engine::director::get_instance().get_open_gl_view();
    return v ? *v : engine::gl_view::shared_open_gl_view();
}
inline float view_scale_x() {
    return current_gl_view().get_scale_x();
}
inline float view_scale_y() {
    return current_gl_view().get_scale_y();
}
inline float content_scale_factor() {
    return engine::director::get_instance().get_content_scale_factor();
}

}  // namespace sui

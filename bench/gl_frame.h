// The drawing set-up the frame benchmarks share: the default shaders on the current context and a square
// view handed to the director with the 2D projection, and a small RGBA texture of a fixed byte pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/director.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/texture2d.h"

namespace bench {

// Loads the default shaders and makes view (size x size) the director's, with the 2D projection.
inline void start_view(engine::gl_view& view, int size) {
    engine::shader_cache::get_instance().load_default_shaders();
    view.set_frame_size(float(size), float(size));
    engine::director& d = engine::director::get_instance();
    d.set_open_gl_view(&view);
    d.set_projection(engine::director_projection_2d);
}

// A side x side RGBA8888 texture of a fixed byte pattern; the caller's reference.
inline engine::texture2d* patterned_texture(int side) {
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
    auto* texture = new engine::texture2d();
    texture->init_with_data(pixels.data(), engine::pixel_format_rgba8888, side, side);
    return texture;
}

}  // namespace bench

/*
 * Unpacks a colour into floats and gives a node its plain and gray programs.
 */
#include "sui/sshape.h"

#include "platform/engine/shader_cache.h"

namespace sui {

// 0x80FF0000 at render alpha 0.5 gives red 1, green and blue 0, alpha about 0.25.
engine::color4f shape_color(unsigned argb, float render_alpha) {
    return {float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255, float(argb & 0xFF) / 255,
            float(argb >> 24) / 255 * render_alpha};
}

void use_shape_programs(sbase& w) {
    engine::shader_cache& cache = engine::shader_cache::get_instance();
    w.set_shader_program(cache.get_program(engine::shader_position_ucolor));
    w.set_gray_shader_program(cache.get_program(engine::shader_position_ucolor_gray));
}

}  // namespace sui

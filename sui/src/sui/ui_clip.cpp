/*
 * Narrows the GL scissor box for one scope: the constructor converts and intersects, and the
 * destructor puts the saved state back, so nested clips must end in reverse order.
 */
#include "sui/ui_clip.h"

#include "platform/engine/director.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/scene.h"
#include "sui/view_scale.h"

namespace sui {

namespace {

float scene_height() {
    engine::director& d = engine::director::get_instance();
    if (engine::scene* s = d.get_running_scene()) return s->get_content_size().height;
    return d.get_win_size().height;
}

}  // namespace

engine::rect ui_clip::to_gl_pixels(const engine::rect& box) {
    const engine::gl_view& view = current_gl_view();
    const engine::rect& vp = view.get_viewport_rect();
    float sx = view.get_scale_x(), sy = view.get_scale_y();
    float x = box.origin.x, y = box.origin.y, w = box.extent.width, h = box.extent.height;
    // GL counts y from the bottom. With scene height 480, y 10, h 20, scale 2 and viewport origin
    // 5, the result is (480 - 10 - 20) * 2 + 5 = 905.
    return engine::rect{{sx * x + vp.origin.x, (scene_height() - y - h) * sy + vp.origin.y},
                        {sx * w, sy * h}};
}

ui_clip::ui_clip(const engine::rect& box) {
    using engine::gl_state;
    engine::rect want = to_gl_pixels(box);
    was_enabled_ = gl_state::is_scissor_enabled();
    if (was_enabled_) {
        previous_ = gl_state::get_scissor_box();
        engine::rect overlap;
        if (!gl_state::intersect(previous_, want, overlap)) {
            // The scissor state is untouched here and changed_ stays false, so the destructor
            // restores nothing.
            visible_ = false;
            return;
        }
        want = overlap;
    } else {
        gl_state::enable_scissor(true);
    }
    gl_state::set_scissor_box(want);
    changed_ = true;
}

ui_clip::~ui_clip() {
    if (!changed_) return;
    if (was_enabled_)
        engine::gl_state::set_scissor_box(previous_);
    else
        engine::gl_state::enable_scissor(false);
}

}  // namespace sui

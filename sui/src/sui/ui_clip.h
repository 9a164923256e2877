// sui::ui_clip: the scissor clip of the UI's clipping widgets (label, text box, rich box, lists). It
// turns a widget's screen box (design points, origin top-left, y down) into GL pixels with the view's
// scales, viewport and the running scene's height as they are at this draw, intersects it with a
// scissor box already in force, and restores what was there when it goes out of scope.
//
// Use: ui_clip clip(box); if (clip.visible()) draw(); GL thread only.
#pragma once

#include "platform/engine/types.h"

namespace sui {

class ui_clip {
public:
    // Clips to box (screen points). When another box is active the clip is the overlap of both.
    explicit ui_clip(const engine::rect& box);
    ~ui_clip();
    ui_clip(const ui_clip&) = delete;
    ui_clip& operator=(const ui_clip&) = delete;

    // False when the box and the active box do not meet: nothing is to be drawn.
    bool visible() const { return visible_; }

    // A screen box in GL pixels (origin bottom-left) under the current view and scene.
    static engine::rect to_gl_pixels(const engine::rect& box);

private:
    bool was_enabled_ = false;
    bool changed_ = false;
    bool visible_ = true;
    engine::rect previous_;
};

}  // namespace sui

// test_support::gl_scene: what a GL test needs to draw through the director's own frame: the drawing
// state rebuilt on the current context (state cache, default shaders, primitives), a view of the given
// size, the 2D projection and a running root scene. start() in SetUp (after the context exists), stop()
// in TearDown: the director ends (releasing the scene) and lets go of the view. One at a time.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "tests/support/gl_context.h"

namespace test_support {

class gl_scene {
public:
    void start(int width, int height) {
        engine::gl_state::invalidate();
        ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
        engine::draw_primitives::init();
        view_.set_frame_size(float(width), float(height));
        engine::director& d = engine::director::get_instance();
        d.set_open_gl_view(&view_);
        d.set_projection(engine::director_projection_2d);
        d.start_animation();
        root_ = new engine::scene();
        root_->set_content_size({float(width), float(height)});
        d.run_with_scene(root_);
    }
    void stop() {
        engine::director& d = engine::director::get_instance();
        d.end();
        d.main_loop();
        d.set_open_gl_view(nullptr);
        if (root_) root_->del_ref();
        root_ = nullptr;
    }
    // The running scene; the director holds it, and so does this helper until stop().
    engine::scene* root() const { return root_; }
    engine::gl_view& view() { return view_; }
    void frame() { engine::director::get_instance().main_loop(); }

private:
    engine::gl_view view_;
    engine::scene* root_ = nullptr;
};

// Expects the pixel at (x, y) of the context (y from the top row) to be want, each channel within
// tolerance.
inline void expect_pixel(const gl_context& ctx, int x, int y, std::array<std::uint8_t, 4> want,
                         int tolerance) {
    std::array<std::uint8_t, 4> got = ctx.pixel(x, y);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "pixel (" << x << ", " << y << ") channel " << i;
}

}  // namespace test_support

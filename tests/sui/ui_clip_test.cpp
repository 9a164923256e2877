// test-labels: gl
// The UI's scissor clip: a screen box in GL pixels under the view's scales, viewport and the running
// scene's height as they are at each use, the overlap with a box already in force, and what it leaves
// behind.
#include "sui/ui_clip.h"

#include <gtest/gtest.h>

#include "platform/engine/gl_state.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"

namespace {

using engine::gl_state;
using engine::rect;

class clip_test : public ::testing::Test {
protected:
    test_support::gl_context ctx{80, 80};
    test_support::gl_scene scene;
    void SetUp() override {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(80, 80);
    }
    void TearDown() override {
        gl_state::enable_scissor(false);
        scene.stop();
    }
};

TEST_F(clip_test, screen_boxes_follow_the_view_at_each_use) {
    // Scale 1: y flips against the scene height.
    EXPECT_EQ(sui::ui_clip::to_gl_pixels({{10, 10}, {20, 30}}), (rect{{10, 40}, {20, 30}}));
    // A design of 40 x 20 shown whole in the 80 x 80 frame: scale 2, a viewport 20 pixels up. The
    // scene keeps its own height (80 points).
    scene.view().set_design_resolution_size(40, 20, engine::resolution_policy_show_all);
    EXPECT_EQ(sui::ui_clip::to_gl_pixels({{10, 10}, {20, 30}}), (rect{{20, 100}, {40, 60}}));
    scene.root()->set_content_size({40, 20});
    EXPECT_EQ(sui::ui_clip::to_gl_pixels({{0, 0}, {40, 20}}), (rect{{0, 20}, {80, 40}}));
}

TEST_F(clip_test, nested_clips_intersect_and_restore) {
    EXPECT_FALSE(gl_state::is_scissor_enabled());
    {
        sui::ui_clip outer({{0, 0}, {40, 80}});  // GL (0, 0, 40, 80)
        EXPECT_TRUE(outer.visible());
        EXPECT_TRUE(gl_state::is_scissor_enabled());
        {
            sui::ui_clip inner({{30, 10}, {30, 10}});  // GL (30, 60, 30, 10): overlap 10 wide
            EXPECT_TRUE(inner.visible());
            EXPECT_EQ(gl_state::get_scissor_box(), (rect{{30, 60}, {10, 10}}));
        }
        EXPECT_EQ(gl_state::get_scissor_box(), (rect{{0, 0}, {40, 80}}));
        {
            sui::ui_clip apart({{50, 10}, {10, 10}});
            EXPECT_FALSE(apart.visible());
            EXPECT_EQ(gl_state::get_scissor_box(), (rect{{0, 0}, {40, 80}}));
        }
        EXPECT_EQ(gl_state::get_scissor_box(), (rect{{0, 0}, {40, 80}}));
    }
    EXPECT_FALSE(gl_state::is_scissor_enabled());
}

}  // namespace

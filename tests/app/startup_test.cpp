// test-labels: gl
// The whole start-up as the Java side drives it, then the first-run progress view frame by frame on the
// headless GL surface (pixels read back at known points), the restart's reload without a handler and
// the UI manager's place on the screen. The application is a process-wide singleton: one ordered story.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/application.h"
#include "app/java_bridge.h"
#include "app/renderer.h"
#include "bindings/module_list.h"
#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/asset_source.h"
#include "platform/engine/scene.h"
#include "sui/reload_texture_manager.h"
#include "sui/scomponent.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "sui/srectangle.h"
#include "tests/support/app_start.h"

namespace {

constexpr int width = 320, height = 240;

using test_support::app_script_text;
using test_support::write_text;

// The pixel at UI coordinates (origin top-left, y down).
std::array<int, 4> pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

std::string label_text() {
    sui::slabel* l = app::progress_label_widget();
    return l ? l->get_text() : "(no label)";
}

TEST(startup, modules_progress_view_restart_and_ui_placement) {
    test_support::app_game game("startup_test");
    ASSERT_TRUE(game.ok());
    write_text(game.assets / "config/init.config",
               "sapp.set_scene_size(320, 240)\n"
               "sapp.set_scene_scale(1, 1)\n"
               "no_scene = table.concat({sapp.get_scene_size()}, ',') .. '/' .. "
               "table.concat({sapp.get_scene_scale()}, ',')\n"
               "runs = 0\n");
    write_text(game.assets / "logic/e.sdt", "runs = runs + 1\n");
    game.install();

    app::renderer_init(width, height);
    application& a = application::get_instance();
    ASSERT_NE(a.get_scene(), nullptr);

    // Every module of the list, in start-up order, has its opener and its table.
    std::size_t count = 0;
    const app::script_module* modules = swrap::module_list(count);
    const char* const order[] = {"sui",   "sapp",    "guntil",   "gnet",  "gtime", "gscript",
                                 "sound", "gupdate", "s_system", "gbuff", "gfile"};
    ASSERT_EQ(count, std::size(order));
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_STREQ(modules[i].name, order[i]);
        EXPECT_NE(modules[i].opener, nullptr);
        // The UI opener opens the UI modules (smanager among them) rather than a table of its own.
        std::string table = i == 0 ? "smanager" : order[i];
        EXPECT_EQ(app_script_text(("return type(" + table + ")").c_str()), "table");
    }
    EXPECT_EQ(app_script_text("return tostring(runs)"), "1");

    // The UI manager sits at the window's origin: a widget at UI (10, 10) draws at the top-left.
    sui::smanager& ui = sui::smanager::get_instance();
    EXPECT_EQ(ui.get_parent(), a.get_scene());
    auto* box = new sui::srectangle;
    box->set_width_height(20, 20);
    box->set_fill_color(0xFF00FF00u);
    box->set_position(10, 10);
    box->show();
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(app_script_text("return tostring(runs)"), "1");
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(pixel(15, 15)[1], 255) << "green box at the top-left";
    EXPECT_EQ(pixel(15, 225)[1], pixel(200, 200)[1]) << "nothing near the bottom";
    box->hide();
    box->del_ref();
    EXPECT_EQ(app_script_text("return tostring(runs)"), "2") << "the second run after the progress reached 1";

    // The progress view: made at 0.5, the label below the spinner, the spinner at the scene's centre,
    // turning 7.5 degrees a frame.
    application::onzip_set_process(0.5f);
    ASSERT_TRUE(app::renderer_frame());
    sui::scomponent* spinner = app::progress_spinner_widget();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(label_text(), "50%");
    EXPECT_EQ(spinner->get_win_position().x, width / 2);
    EXPECT_EQ(spinner->get_win_position().y, height / 2);
    EXPECT_FLOAT_EQ(spinner->get_rotation(), 367.5f);
    std::array<int, 4> hole = pixel(width / 2, height / 2);
    std::array<int, 4> left = pixel(width / 2 - 29, height / 2);      // the ring, three quarters round
    std::array<int, 4> right = pixel(width / 2 + 29, height / 2);     // a quarter round: fainter
    std::array<int, 4> seam = pixel(width / 2 + 5, height / 2 - 28);  // just past the solid head
    EXPECT_GT(left[2], hole[2] + 100) << "the ring is drawn round the centre";
    EXPECT_GT(left[2], right[2] + 40);
    EXPECT_LT(seam[2], hole[2] + 20) << "the faint start of the ring";
    application::onzip_set_process(0.9999f);
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(label_text(), "99%");
    EXPECT_FLOAT_EQ(spinner->get_rotation(), 375.0f);
    EXPECT_GT(pixel(width / 2 + 5, height / 2 - 28)[2], seam[2] + 150) << "the head turned onto the point";

    // A restart without a handler reloads every texture at once, then in 22 ms slices.
    sui::reload_texture_manager& reload = sui::reload_texture_manager::get_instance();
    app::lazy_stop_delay_us = 60000000;
    a.on_stop();
    a.on_restart();
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_GE(reload.get_total(), 1) << "the spinner's texture";
    EXPECT_GE(reload.pending_count(), 1u);
    EXPECT_EQ(label_text(), "99%");

    // 1.0 shows "100%" for one frame; then the view is gone and the start script runs again.
    application::onzip_set_process(1.0f);
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(reload.pending_count(), 0u) << "the slice ran";
    EXPECT_EQ(label_text(), "100%");
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(app::progress_spinner_widget(), nullptr);
    EXPECT_EQ(app::progress_label_widget(), nullptr);
    EXPECT_EQ(app_script_text("return tostring(runs)"), "3");
    EXPECT_LT(pixel(width / 2 - 29, height / 2)[2], hole[2] + 20) << "the spinner is gone";

    // Undecodable picture bytes: no spinner, the label as before.
    const unsigned char junk[60] = {1, 2, 3};
    app::set_spinner_block(junk, sizeof junk);
    application::onzip_set_process(0.25f);
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(app::progress_spinner_widget(), nullptr);
    EXPECT_EQ(label_text(), "25%");
    app::set_spinner_block(nullptr, 0);
    application::onzip_set_process(2.5f);
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(app::progress_label_widget(), nullptr);

    // The display from the scripts: the view's frame, and the root scene's size and scale (0 and 0 before
    // the scene existed, while "config/init.config" ran).
    EXPECT_EQ(app_script_text("return no_scene"), "0,0/0,0");
    const char* display =
        "return table.concat({sapp.get_screen_size()}, ',') .. '/' .. "
        "table.concat({sapp.get_scene_size()}, ',') .. '/' .. "
        "table.concat({sapp.get_scene_scale()}, ',')";
    EXPECT_EQ(app_script_text(display), "320,240/320,240/1,1");
    app_script_text("sapp.set_scene_size(300, 200) sapp.set_scene_scale(0.5, 2)");
    EXPECT_EQ(app_script_text(display), "320,240/300,200/0.5,2");
    app_script_text("sapp.set_scene_size(320, 240) sapp.set_scene_scale(1, 1)");
    for (const char* name : {"get_screen_size", "get_scene_size", "get_scene_scale"}) {
        std::string call = std::string("return select(2, pcall(sapp.") + name + ", 1))";
        EXPECT_EQ(app_script_text(call.c_str()),
                  std::string("Error in sapp.") + name + " expected 0..0 args, got 1");
    }
}

}  // namespace

// test-labels: unit
// The sapp module: enumeration arguments (any number a script passes is a defined value, and the
// policies outside the three known ones are refused by the view), the frame rate, the platform code,
// set_base_config's table reaching the UI managers, and s_system's getinfo.
#include "bindings/sapp.h"

#include <string>

#include "bindings/s_system.h"
#include "platform/android/android_log.h"
#include "platform/engine/application.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "sui/animated_resource.h"
#include "sui/font_resources_manager.h"
#include "sui/smanager.h"
#include "sui/stexture_manager.h"
#include "sui/texture_factory.h"
#include "tests/bindings/service_script.h"

namespace {

// Drives the sapp and s_system modules with short Lua chunks, then reads the engine and UI
// singletons from C++ to see what each call changed. run() gives back "" when a chunk ran and
// every eq in it held, and the error text otherwise, so comparing with "" checks both at once. The
// director, the GL view and the managers are shared objects rather than members of the fixture.
// Rows in a loop therefore build on the state the row before left, and two tests put shared state
// back before they end.
class sapp_test : public test_support::service_script {
protected:
    void SetUp() override { open({&luaopen_sapp, &luaopen_s_system}); }
};

// A minimal concrete application, needed here just so that a target platform can be set on it.
struct test_app : engine::application {
    bool application_did_finish_launching() override { return true; }
    void application_did_enter_background() override {}
    void application_will_enter_foreground() override {}
};

TEST_F(sapp_test, design_resolution_policies_outside_the_known_ones_are_refused) {
    engine::gl_view& view = engine::gl_view::shared_open_gl_view();
    // Policy 2 is put in place first so that a refusal shows: after each bad value below the view
    // must still answer show_all.
    ASSERT_EQ(run("sapp.set_design_resolution_size(640, 480, 2)"), "");
    ASSERT_EQ(view.get_resolution_policy(), engine::resolution_policy_show_all);
    // The values cover numbers just past the known policies, negatives, both ends of the signed
    // 32-bit range, one that fits 32 bits only unsigned, and 1e300, which fits no integer type.
    // Each call still returns "", so a refusal raises no Lua error.
    for (const char* policy : {"4", "-1", "3", "2147483647", "-2147483648", "4294967295", "1e300"}) {
        SCOPED_TRACE(policy);
        EXPECT_EQ(run(std::string("sapp.set_design_resolution_size(1, 1, ") + policy + ")"), "");
        EXPECT_EQ(view.get_resolution_policy(), engine::resolution_policy_show_all);
    }
    // An accepted policy afterwards shows that the refusals did not stop the view from taking
    // changes.
    EXPECT_EQ(run("sapp.set_design_resolution_size(640, 480, 1)"), "");
    EXPECT_EQ(view.get_resolution_policy(), engine::resolution_policy_no_border);
}

TEST_F(sapp_test, frame_rate_from_set_fps_and_the_config_table) {
    engine::director& d = engine::director::get_instance();
    struct row {
        const char* call;
        double want;  // frames per second afterwards
    };
    // The rows run in order on one director, so a refused rate expects the last accepted one: 40
    // stays after 0 and -5, 30 stays after fps = 0 and fps = -5, and 60 stays after 'x'.
    const row rows[] = {
        {"sapp.set_fps(40)", 40},
        {"sapp.set_fps(0)", 40},  // 1 / 0 would be an infinite interval
        {"sapp.set_fps(-5)", 40},
        {"sapp.set_base_config({fps = 30})", 30},
        {"sapp.set_base_config({fps = 0})", 30},
        {"sapp.set_base_config({fps = -5})", 30},
        {"sapp.set_base_config({fps = '60'})", 60},  // a numeric text counts as a number
        {"sapp.set_base_config({fps = 'x'})", 60},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.call);
        ASSERT_EQ(run(r.call), "");
        // The director keeps seconds per frame, so 40 frames per second reads back as 0.025.
        EXPECT_NEAR(d.get_animation_interval(), 1.0 / r.want, 1e-6);
    }
}

TEST_F(sapp_test, config_table_reaches_the_ui_managers) {
    auto& factory = sui::texture_factory::get_instance();
    auto& lazy = sui::stexture_manager::get_instance();
    auto& fonts = sui::font_resources_manager::get_instance();
    auto& anims = sui::animated_resource_manager::get_instance();
    auto& ui = sui::smanager::get_instance();
    // Both start values differ from those in the table below (true against false, 2 against 7), so
    // the checks prove that the table was applied.
    lazy.set_lazy(true);
    lazy.set_lazy_budget(2);
    // The empty table comes second, so the checks after this chunk also show that absent keys
    // leave the managers as they were.
    ASSERT_EQ(run(R"(
        local t = {texure_factory_work_time = 5, stexture_lazy_load = false, stexture_lazy_work_time = 7,
                   sfont_texture_lazy_destroy_time = 900, sfont_default_font_name = 'serif',
                   sani_resource_lazy_destroy_time = 800, sui_filter_by_scene = true,
                   sui_filter_by_screen = true, sui_default_ui_path = 'ui/'}
        eq(sapp.set_base_config(t), t, 'the same table back')
        eq(select('#', sapp.set_base_config({})), 1, 'one result')
    )"),
              "");
    EXPECT_EQ(factory.get_work_time(), 5);
    EXPECT_FALSE(lazy.get_lazy());
    EXPECT_EQ(lazy.get_lazy_budget(), 7);
    EXPECT_EQ(fonts.keep_time, 900u);
    EXPECT_EQ(std::string(fonts.default_font_name.c_str()), "serif");
    EXPECT_EQ(anims.get_default_keep_time(), 800u);
    EXPECT_TRUE(ui.get_filter_by_scene());
    EXPECT_TRUE(ui.get_filter_by_screen());
    EXPECT_EQ(std::string(ui.get_default_ui_path()), "ui/");

    // The lazy pair counts only together; the misspelled key is the one read.
    ASSERT_EQ(run("sapp.set_base_config({stexture_lazy_load = true}) "
                  "sapp.set_base_config({stexture_lazy_work_time = 9}) "
                  "sapp.set_base_config({texture_factory_work_time = 11})"),
              "");
    // A key acting alone would show here as lazy turned on, a budget of 9 or a work time of 11.
    EXPECT_FALSE(lazy.get_lazy());
    EXPECT_EQ(lazy.get_lazy_budget(), 7);
    EXPECT_EQ(factory.get_work_time(), 5);

    // A text longer than the buffer is skipped whole, not cut.
    ASSERT_EQ(run("sapp.set_base_config({sui_default_ui_path = string.rep('a', 1024), "
                  "sfont_default_font_name = string.rep('b', 1023)})"),
              "");
    // The two keys probe both sides of the limit: 1024 characters leave the earlier path in place,
    // while 1023 are stored in full.
    EXPECT_EQ(std::string(ui.get_default_ui_path()), "ui/");
    EXPECT_EQ(std::string(fonts.default_font_name.c_str()), std::string(1023, 'b'));

    EXPECT_EQ(run(R"(
        assert(err(sapp.set_base_config, 5):find('set_base_config: argument is not table', 1, true))
        assert(err(sapp.set_base_config):find('set_base_config', 1, true))
    )"),
              "");
    // The managers outlive this test, so these switches are set again by hand for whatever runs
    // next in the process.
    lazy.set_lazy(true);
    lazy.set_lazy_budget(2);
    factory.set_work_time(8);
    ui.set_filter_by_scene(false);
    ui.set_filter_by_screen(false);
}

TEST_F(sapp_test, platform_code_and_getinfo) {
    // Checked before any test_app exists, because the block below changes the target platform.
    EXPECT_EQ(run("eq(sapp.get_platform(), 3, 'android')"), "");
    {
        test_app a;
        for (int code : {0, 6, 9, -1}) {
            a.set_target_platform(code);
            // Codes 0 to 6 pass through unchanged and others are reported as 7, so both 9 and -1
            // give 7.
            int want = code >= 0 && code <= 6 ? code : 7;
            EXPECT_EQ(run("eq(sapp.get_platform(), " + std::to_string(want) + ")"), "") << code;
        }
    }
    // select('#') counts results, which tells one returned nil from no result at all; a plain
    // comparison with nil could not.
    EXPECT_EQ(run(R"(
        eq(select('#', s_system.getinfo('deviceid')), 1) eq(s_system.getinfo('deviceid'), nil)
        eq(select('#', s_system.getinfo()), 1, 'no argument') eq(s_system.getinfo({}), nil)
        eq(select('#', s_system.getinfo('a', 'b')), 1, 'two arguments')
    )"),
              "");
}

TEST_F(sapp_test, login_result_variants_and_assert_quit_logs_its_text_as_given) {
    EXPECT_EQ(run(R"(
        sapp.other_login_result(1) sapp.other_login_result(1, 2)
        assert(err(sapp.other_login_result, 'x'):find("Wrong arguments for overloaded function 'other_login_result'", 1, true))
        assert(err(sapp.other_login_result):find('other_login_result(int)', 1, true))
    )"),
              "");
    // The capture has to exist before assert_quit runs, or its line would be missed.
    platform::scoped_log_capture capture;
    // Without this check a request left by an earlier test would make the last expectation pass
    // for nothing.
    ASSERT_FALSE(engine::director::get_instance().is_end_requested());
    // If the text were used as a format, %s and %n would read arguments that nobody passed.
    ASSERT_EQ(run("sapp.assert_quit('%s%n%d')"), "");
    bool found = false;
    for (const auto& line : capture.lines()) found = found || line.text == "%s%n%d";
    EXPECT_TRUE(found) << "the message is logged as text, not as a format";
    EXPECT_TRUE(engine::director::get_instance().is_end_requested());
    engine::director::get_instance().main_loop();  // takes the end request back
}

}  // namespace

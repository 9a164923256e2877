// test-labels: gl threads
// Start-up, the frame pump, the lazy stop and the restart, driven as the Java side drives them: the
// renderer's init on a folder of assets, then frames. The application is a process-wide singleton, so
// the whole life runs as one ordered story in one test.
#include "app/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/java_bridge.h"
#include "app/renderer.h"
#include "bindings/module_list.h"
#include "core/process.h"
#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/android_log.h"
#include "platform/android/asset_source.h"
#include "platform/engine/application.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/ime_dispatcher.h"
#include "platform/engine/notification_center.h"
#include "platform/engine/scene.h"
#include "platform/engine/touch_dispatcher.h"
#include "sui/smanager.h"
#include "tests/support/app_start.h"

namespace {

using test_support::app_script_text;
using test_support::write_text;

std::string keyboard_switches;
void on_keyboard(bool open) {
    keyboard_switches += open ? "1" : "0";
}

// Records touches and what the input method brings, in one journal.
struct input_recorder : engine::ime_delegate, engine::touch_delegate {
    std::vector<std::string> journal;
    static std::string box(const engine::rect& r) {
        return std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
               std::to_string(int(r.extent.width)) + "," + std::to_string(int(r.extent.height));
    }
    void keyboard(const char* kind, const engine::ime_keyboard_notification_info& info) {
        journal.push_back(std::string(kind) + " " + box(info.begin) + " " + box(info.end) + " " +
                          std::to_string(int(info.duration * 1000)));
    }
    bool can_attach_with_ime() override { return true; }
    bool can_detach_with_ime() override { return true; }
    void insert_text(const char* text, int length) override {
        journal.push_back("text " + std::string(text) + "/" + std::to_string(length));
    }
    void delete_backward() override { journal.push_back("delete"); }
    void keyboard_will_show(engine::ime_keyboard_notification_info& i) override { keyboard("will_show", i); }
    void keyboard_did_show(engine::ime_keyboard_notification_info& i) override { keyboard("did_show", i); }
    void keyboard_will_hide(engine::ime_keyboard_notification_info& i) override { keyboard("will_hide", i); }
    void keyboard_did_hide(engine::ime_keyboard_notification_info& i) override { keyboard("did_hide", i); }
    void touches_began(const engine::touch_set*) override { journal.push_back("touch begin"); }
    void touches_moved(const engine::touch_set*) override { journal.push_back("touch move"); }
    void touches_ended(const engine::touch_set*) override { journal.push_back("touch end"); }
    void touches_cancelled(const engine::touch_set*) override {}
};

// Records the whole seconds the process manager passes to its processes.
struct recording_process : clib::process {
    unsigned last = 99;
    int calls = 0;
    bool update(unsigned dt) override {
        last = dt;
        ++calls;
        return true;
    }
};

bool terminated = false;
void on_terminate() {
    terminated = true;
}

// The UI manager's node is a child of the scene, and it takes touches between delegates of priority 8
// and 10 (so at 9).
void expect_ui_manager_in_scene_and_dispatcher(engine::scene* scene) {
    sui::smanager& ui = sui::smanager::get_instance();
    const auto& kids = scene->get_children();
    EXPECT_NE(std::find(kids.begin(), kids.end(), static_cast<engine::node*>(&ui)), kids.end());

    std::vector<std::string> order;
    struct recorder : engine::touch_delegate {
        std::vector<std::string>* log;
        std::string name;
        recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
        void touches_began(const engine::touch_set*) override { log->push_back(name); }
        void touches_moved(const engine::touch_set*) override {}
        void touches_ended(const engine::touch_set*) override {}
        void touches_cancelled(const engine::touch_set*) override {}
    };
    struct probe_widget : sui::sbase {
        std::vector<std::string>* log;
        explicit probe_widget(std::vector<std::string>* l) : sui::sbase(sui::sui_type_image), log(l) {}
        bool on_touch_begin(sui::touch_list&) override {
            log->push_back("ui");
            return false;
        }
    };
    recorder before(&order, "8"), after(&order, "10");
    engine::touch_dispatcher& d = engine::director::get_instance().get_touch_dispatcher();
    d.add_standard_delegate(&after, 10);
    d.add_standard_delegate(&before, 8);
    auto* w = new probe_widget(&order);
    ui.set_draw_only(w);
    engine::touch_set touches{engine::touch{1, {5, 5}, {5, 5}}};
    d.touches(&touches, engine::touch_phase_began);
    EXPECT_EQ(order, (std::vector<std::string>{"8", "ui", "10"}));
    ui.set_draw_only(nullptr);
    w->del_ref();
    d.remove_delegate(&before);
    d.remove_delegate(&after);
}

TEST(application, start_up_frames_restart_and_lazy_stop) {
    test_support::app_game game("app_test");
    ASSERT_TRUE(game.ok());
    write_text(game.assets / "config/init.config",
               "startup = {'init.config'}\n"
               "sapp.set_scene_size(800, 480)\n"
               "sapp.set_scene_scale(1, 1)\n"
               "sapp.set_app_script_function_ex('on_restart', 'on_back', '')\n"
               "restarts = 0\n"
               "function on_restart() restarts = restarts + 1 end\n"
               "backs = 0\n"
               "function on_back() backs = backs + 1 end\n");
    write_text(game.assets / "logic/e.sdt", "table.insert(startup, 'e.sdt')\n");
    app::set_terminate_hook(&on_terminate);
    app::set_keyboard_hook(&on_keyboard);
    game.install();

    // What the UI manager passes on to the objects it ticks.
    struct ui_probe : sui::sui_object {
        unsigned* seen;
        explicit ui_probe(unsigned* s) : seen(s) {}
        bool update(unsigned int ms) override {
            *seen = ms;
            return true;
        }
    };
    unsigned ui_ms = 1;
    auto* probe = new ui_probe(&ui_ms);
    sui::smanager::get_instance().add_update(probe);
    probe->del_ref();
    int foreground_posts = 0;
    engine::notification_center::get_instance().add_observer(
        &foreground_posts, "event_come_to_foreground", [&](engine::ref_object*) { ++foreground_posts; });

    app::renderer_init(320, 240);
    application& a = application::get_instance();
    ASSERT_NE(a.get_scene(), nullptr);
    EXPECT_EQ(a.get_scene()->get_content_size().width, 800);
    EXPECT_EQ(a.get_scene()->get_content_size().height, 480);
    EXPECT_EQ(engine::director::get_instance().get_running_scene(), a.get_scene());
    expect_ui_manager_in_scene_and_dispatcher(a.get_scene());
    EXPECT_EQ(app_script_text("return table.concat(startup, ',')"), "init.config,e.sdt");
    EXPECT_EQ(app_script_text("return type(sapp)"), "table") << "the sapp opener was registered";
    EXPECT_FLOAT_EQ(application::onzip_get_process(), 1.0f) << "the marker was there: nothing to extract";

    // The frame pump: 1.0 -> 2.1 in the first frame, 2.1 -> 4.0 with the second run of the start script.
    recording_process* p = new recording_process;
    clib::singleton<clib::process_manager>::get_instance().add(p);
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_FLOAT_EQ(application::onzip_get_process(), 2.1f);
    EXPECT_EQ(app_script_text("return table.concat(startup, ',')"), "init.config,e.sdt");
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_FLOAT_EQ(application::onzip_get_process(), 4.0f);
    EXPECT_EQ(app_script_text("return table.concat(startup, ',')"), "init.config,e.sdt,e.sdt");
    a.update(0.0167f);
    EXPECT_EQ(ui_ms, 16u);
    EXPECT_EQ(p->last, 0u) << "whole seconds of a 16.7 ms frame";
    EXPECT_GT(p->calls, 0);

    // The scripts see the compression flags read with the context; a forced set is not undone by them.
    EXPECT_EQ(app_script_text("local t = sapp.get_supports_info() return tostring(t.supports_s3tc) .. ',' .. "
                              "tostring(t.supports_etc) .. ',' .. tostring(t.supports_pvrtc) .. ',' .. "
                              "tostring(t.supports_atitc) .. ',' .. sapp.get_platform_ext()"),
              "true,true,false,false,4");
    engine::configuration& gpu = engine::configuration::get_instance();
    gpu.force_support({false, true, false, true});
    EXPECT_EQ(
        app_script_text("local t = sapp.get_supports_info() return tostring(t.supports_atitc) .. ',' .. "
                        "tostring(t.supports_s3tc) .. ',' .. sapp.get_platform_ext()"),
        "true,false,2");
    gpu.clear_forced_support();

    // A second renderer init after the context was lost rebuilds GL state only, and reads the flags again.
    app::renderer_lose_context();
    app::renderer_init(320, 240);
    EXPECT_EQ(gpu.get_read_generation(), engine::gl_state::context_generation());
    EXPECT_GT(gpu.get_max_texture_size(), 0);
    EXPECT_EQ(foreground_posts, 1);
    EXPECT_EQ(app_script_text("return table.concat(startup, ',')"), "init.config,e.sdt,e.sdt");
    ASSERT_TRUE(app::renderer_frame());

    // Keys reach the handlers by name.
    app::renderer_key(4);
    EXPECT_EQ(app_script_text("return tostring(backs)"), "1");
    // The menu key's name is empty and nothing can set a home-key name: neither calls any handler.
    a.keyMenuClicked();
    a.keyHomeClicked();
    EXPECT_EQ(app_script_text("return tostring(backs) .. ',' .. tostring(restarts)"), "1,0");

    // Touches and the input method reach their delegates in the order they come; a notification's
    // begin rectangle is the previous one's end.
    {
        input_recorder in;
        engine::touch_dispatcher& touches = engine::director::get_instance().get_touch_dispatcher();
        touches.add_standard_delegate(&in, -100);
        ASSERT_TRUE(in.attach_with_ime());
        app::renderer_touch(app::touch_begin, 1, 10, 20);
        app::renderer_insert_text("ab\ncut", 2);
        app::renderer_keyboard(app::keyboard_will_show, 0, 0, 320, 100, 0.25f);
        app::renderer_touch(app::touch_move, 1, 12, 20);
        app::renderer_keyboard(app::keyboard_did_show, 0, 0, 320, 100, 0);
        app::renderer_delete_backward();
        app::renderer_touch(app::touch_end, 1, 12, 20);
        app::renderer_keyboard(app::keyboard_will_hide, 0, -100, 320, 100, 0.25f);
        app::renderer_keyboard(7, 1, 1, 1, 1, 1);
        app::renderer_keyboard(app::keyboard_did_hide, 0, -100, 320, 100, 0);
        touches.remove_delegate(&in);
        EXPECT_EQ(in.journal, (std::vector<std::string>{
                                  "touch begin",
                                  "text ab/2",
                                  "will_show 0,0,0,0 0,0,320,100 250",
                                  "touch move",
                                  "did_show 0,0,320,100 0,0,320,100 0",
                                  "delete",
                                  "touch end",
                                  "will_hide 0,0,320,100 0,-100,320,100 250",
                                  "did_hide 0,-100,320,100 0,-100,320,100 0",
                              }));
        engine::gl_view::shared_open_gl_view().set_ime_keyboard_state(true);
    }
    EXPECT_EQ(keyboard_switches, "10") << "the view's switch reaches the activity's keyboard; the attached "
                                          "delegate's end switched it off";

    // A start alone does nothing; a stop then makes the next frame restart (handler, timer cancelled).
    app::lazy_stop_delay_us = 200000;
    platform::scoped_log_capture capture;
    a.on_restart();
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(app_script_text("return tostring(restarts)"), "0");
    a.on_stop();
    ASSERT_TRUE(app::renderer_frame());
    EXPECT_EQ(app_script_text("return tostring(restarts)"), "1");
    EXPECT_TRUE(capture.contains("[net_manager] lazy stop ,sleep:200"));
    EXPECT_TRUE(capture.contains("[application] android update\n"));
    // The cancelled wait completes on the io thread and logs once; the game keeps running.
    for (int i = 0; i < 2000 && !capture.contains("[net_manager] check_deadline"); ++i) usleep(1000);
    EXPECT_TRUE(capture.contains("[net_manager] check_deadline"));
    EXPECT_FALSE(engine::director::get_instance().is_end_requested());

    // A stop with no start ends the game once the (shortened) delay has passed.
    app::lazy_stop_delay_us = 20000;
    a.on_stop();
    for (int i = 0; i < 5000 && !engine::director::get_instance().is_end_requested(); ++i) usleep(1000);
    EXPECT_TRUE(engine::director::get_instance().is_end_requested());
    EXPECT_FALSE(app::renderer_frame());
    EXPECT_TRUE(terminated) << "the director's end asks the activity to terminate the process";
}

}  // namespace

/*
 * Connects the entry points of the Java renderer to the engine. The first successful renderer_init
 * makes the surface, hooks up the GL view and runs the delegate, whose finish-launching step
 * starts the scripts and schedules the game's update; later calls only rebuild what was lost with
 * the GL context. Frames run between the moment initialised is set and the moment the view's end
 * hook sets ended. Input and lifecycle calls are handed to the engine's dispatchers and to the
 * delegate. The state is shared without locks, so calls must stay on the GL thread.
 */
#include "app/renderer.h"

#include <memory>

#include "app/application.h"
#include "app/asset_extraction.h"
#include "app/java_bridge.h"
#include "core/log.h"
#include "platform/engine/application.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/director.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/ime_dispatcher.h"
#include "platform/engine/notification_center.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/texture_cache.h"
#include "platform/surface/egl_surface.h"

namespace app {
namespace {

// The engine's application delegate: the finish-launching sequence and the two lifecycle hooks.
class app_delegate : public engine::application {
public:
    bool application_did_finish_launching() override {
        engine::director& d = engine::director::get_instance();
        // Storing the view here is what later makes renderer_init take its rebuild path.
        d.set_open_gl_view(&engine::gl_view::shared_open_gl_view());
        ::application& a = ::application::get_instance();
        // The leading :: at the declaration above picks the game's own application, not
        // engine::application, the base of this delegate. The steps build on each other: paths,
        // then the script system, then the start-up script, and on_create only after that script
        // has run.
        a.init_path_system();
        a.init_script();
        a.run_script("config/init.config");
        d.set_display_stats(true);
        d.set_animation_interval(1.0 / 60);
        clib::set_log_dir("log/");
        a.on_create();
        // The callback fetches the instance again instead of capturing it, so the lambda carries
        // no state.
        d.get_scheduler().schedule_update(&a, 1, false,
                                          [](float dt) { ::application::get_instance().update(dt); });
        d.set_projection(engine::director_projection_2d);
        return true;
    }
    void application_did_enter_background() override {
        engine::director::get_instance().stop_animation();
        engine::audio_engine::get_instance().pause_background_music();
    }
    void application_will_enter_foreground() override {
        engine::director::get_instance().start_animation();
        engine::audio_engine::get_instance().resume_background_music();
    }
    ~app_delegate() override { engine::audio_engine::get_instance().end(); }
};

std::unique_ptr<platform::egl_surface> surface;
app_delegate* delegate = nullptr;
bool initialised = false;
bool ended = false;
void (*terminate_hook)() = &terminateProcessJNI;
void (*keyboard_hook)(bool) = &jni_set_keyboard_open;

}  // namespace

void set_terminate_hook(void (*hook)()) {
    terminate_hook = hook;
}

void set_keyboard_hook(void (*hook)(bool open)) {
    keyboard_hook = hook;
}

void renderer_init(int width, int height) {
    // Made once and kept, so the width and height of later calls do not resize it.
    if (!surface) surface = std::make_unique<platform::egl_surface>(width, height);
    if (!surface->ok()) {
        clib::log::print_error("[application] no GL surface: %s\n", surface->error().c_str());
        return;
    }
    // Sets the starting progress: 0 when an extraction is still to come, 1 when there is nothing
    // to extract. Later calls skip this so that a context loss does not reset the value.
    if (!initialised) ::application::onzip_set_process(jni_is_onzip_all_asset_file() ? 0.0f : 1.0f);
    engine::director& d = engine::director::get_instance();
    // The director has a view only after finish-launching has begun, so this branch means the
    // context was re-created. The notification goes out after the shaders and textures are
    // reloaded, so its listeners can rely on them.
    if (d.get_open_gl_view()) {
        engine::draw_primitives::init();
        engine::gl_state::invalidate();
        engine::configuration::get_instance().gather_gpu_info();
        engine::shader_cache::get_instance().reload_default_shaders();
        engine::texture_cache::get_instance().reload_all_textures();
        engine::notification_center::get_instance().post_notification("event_come_to_foreground");
        d.set_gl_default_values();
        if (initialised) return;
    }
    engine::gl_view& view = engine::gl_view::shared_open_gl_view();
    view.set_frame_size(float(width), float(height));
    view.set_swap_hook([] {
        if (surface) surface->swap();
    });
    // The hook pointer is read at the time of the call, so set_keyboard_hook also takes effect
    // after init, and a null hook turns the switch into a no-op.
    view.set_ime_keyboard_hook([](bool open) {
        if (keyboard_hook) keyboard_hook(open);
    });
    view.set_end_hook([] {
        // Set before the terminate hook runs, so that renderer_frame reports the end even if that
        // hook returns.
        ended = true;
        if (terminate_hook) terminate_hook();
    });
    engine::configuration::get_instance().gather_gpu_info();
    // The first context: the shaders and the primitive drawer are made here, later ones rebuild above.
    engine::gl_state::invalidate();
    engine::shader_cache::get_instance().reload_default_shaders();
    engine::draw_primitives::init();
    delegate = new app_delegate;
    // The hook and the device model are set before run(), so they are in place when the
    // finish-launching sequence executes scripts.
    delegate->set_open_url_hook([](const char* url) { openUrl(url); });
    delegate->set_device_model(get_device_model().c_str());
    delegate->run();
    if (jni_is_onzip_all_asset_file()) jni_onzip_all_asset_file(&::application::onzip_set_process);
    // Set last: until launching and the extraction call have returned, renderer_frame does nothing
    // and answers false.
    initialised = true;
}

bool renderer_frame() {
    engine::director& d = engine::director::get_instance();
    if (!initialised || ended) return false;
    d.main_loop();
    // Tested again because the end hook may have fired inside main_loop; the pass that ends the
    // director already returns false.
    return !ended;
}

void renderer_lose_context() {
    if (surface) surface->recreate();
}

void renderer_touch(touch_phase phase, int id, float x, float y) {
    engine::gl_view& view = engine::gl_view::shared_open_gl_view();
    switch (phase) {
        case touch_begin:
            // The view takes arrays, so a single touch is passed as a count of 1 with the
            // addresses of the parameters, which are valid only during this call.
            view.handle_touches_begin(1, &id, &x, &y);
            break;
        case touch_move:
            view.handle_touches_move(1, &id, &x, &y);
            break;
        case touch_end:
            view.handle_touches_end(1, &id, &x, &y);
            break;
    }
}

void renderer_insert_text(const char* text, int length) {
    engine::ime_dispatcher::shared_dispatcher().dispatch_insert_text(text, length);
}

void renderer_delete_backward() {
    engine::ime_dispatcher::shared_dispatcher().dispatch_delete_backward();
}

void renderer_keyboard(int event, float x, float y, float width, float height, float seconds) {
    // Checked before the cast to the engine's enum and before last is touched, so an unknown event
    // does not disturb the next begin rectangle.
    if (event < keyboard_will_show || event > keyboard_did_hide) return;
    // Remembers the end rectangle between calls: a notification with height 300 followed by one
    // with height 0 gives the second a begin height of 300 and an end height of 0.
    static engine::rect last;
    engine::ime_keyboard_notification_info info;
    info.begin = last;
    info.end = engine::rect{{x, y}, {width, height}};
    info.duration = seconds;
    last = info.end;
    engine::ime_dispatcher::shared_dispatcher().dispatch_keyboard(engine::ime_keyboard_event(event), info);
}

void renderer_key(int key) {
    engine::keypad_dispatcher& k = engine::director::get_instance().get_keypad_dispatcher();
    if (key == 4) k.dispatch_keypad_msg(engine::keypad_msg_back_clicked);
    if (key == 82) k.dispatch_keypad_msg(engine::keypad_msg_menu_clicked);
}

void renderer_pause() {
    // Without a shared application, as before the first init has made the delegate, the pause is
    // ignored.
    if (engine::application* a = engine::application::shared_application())
        a->application_did_enter_background();
}

void renderer_resume() {
    if (engine::application* a = engine::application::shared_application())
        a->application_will_enter_foreground();
}

bool renderer_screenshot(const char* path) {
    return surface && path && surface->write_png(path);
}

double renderer_frame_interval() {
    return engine::director::get_instance().get_animation_interval();
}

}  // namespace app

/*
 * Brings the game up, pumps it once per frame and tears it down through one shell object.
 * on_create builds the scene, then init_game starts the network, the UI and the start script in
 * that order; the scene has to exist by then because the UI manager is attached to it. After that
 * update drives the managers and picks up state left by other threads: the stop and restart flags
 * under mutex_, and the atomic progress value that steers the progress view. A stop also arms a
 * timer on the io thread, which ends the director unless a restart disarms it first.
 */
#include "app/application.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/java_bridge.h"
#include "app/script_callback.h"
#include "app/script_host.h"
#include "core/file_cache_manager.h"
#include "core/file_db.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/memory_manager.h"
#include "core/process.h"
#include "core/script_engine.h"
#include "core/script_manager.h"
#include "core/singleton.h"
#include "core/task.h"
#include "core/time_ex.h"
#include "net/asio.h"
#include "net/net_manager.h"
#include "net/service_pool.h"
#include "net/supdate/net_update.h"
#include "net/supdate/update_manager.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/director.h"
#include "platform/engine/scene.h"
#include "sui/animated_resource.h"
#include "sui/bitmap_util.h"
#include "sui/font_resources_manager.h"
#include "sui/reload_texture_manager.h"
#include "sui/sanimation.h"
#include "sui/scomponent.h"
#include "sui/sdata_library.h"
#include "sui/simage.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "sui/stexture.h"
#include "sui/stexture_manager.h"
#include "sui/sui_down.h"
#include "sui/sui_frame.h"
#include "sui/sui_release_manager.h"
#include "sui/texture_factory.h"

namespace app {

// Allocated on first use and never deleted, so hooks can be filled in during static initialisation
// and still exist while other statics are destroyed.
shell_hooks& hooks() {
    static shell_hooks* h = new shell_hooks;
    return *h;
}

// Atomic because on_stop may read it on a Java thread. The value is read when the timer is armed,
// so a change affects the next stop and not a wait already running.
std::atomic<long long> lazy_stop_delay_us{360000000LL};

namespace {
script_module_list installed_modules = nullptr;
}

// Must run before application::init_script, which walks the list once; a list installed later is
// not added to the engine there.
void set_script_modules(script_module_list list) {
    installed_modules = list;
}

// The count is zeroed first, so with no list installed the caller gets null and 0 and its loop
// does not run.
const script_module* script_modules(std::size_t& count) {
    count = 0;
    return installed_modules ? installed_modules(count) : nullptr;
}

}  // namespace app

namespace {

// Building a string from a null pointer is undefined, so null becomes "", which the event methods
// read as "no handler set".
const char* or_empty(const char* s) {
    return s ? s : "";
}

// The client version shown by the UI manager.
constexpr int client_version = 326;

}  // namespace

// The lazy-stop timer and the io service it lives on. It is armed, cancelled and completed only on the
// io thread: every operation is posted there.
struct application::lazy_timer {
    // Takes over a reference the caller has already added; it does not add one itself. init_net
    // calls add_ref just before constructing this.
    explicit lazy_timer(clib::service_wrap* s) : service(s), timer(s->get_io_service()) {}
    ~lazy_timer() { service->del_ref(); }
    clib::service_wrap* service;  // one reference, so the io service outlives the timer
    boost::asio::deadline_timer timer;
};

// Builds the shared instance in static storage, where no destructor is ever run for it, so it
// outlasts static destruction. It may be called only once, because a second call would construct
// over the live object; the static in get_instance ensures that.
struct application_maker {
    static application* make() {
        alignas(application) static unsigned char storage[sizeof(application)];
        return new (storage) application();
    }
};

std::atomic<float> application::onzip_process_num_{0.0f};

application::application()
    : task_manager_(&clib::singleton<clib::taskmanager>::get_instance()),
      engine_manager_(&clib::singleton<clib::script_engine_manager>::get_instance()) {}

// Initialisation of a local static is thread-safe in C++, which matters because the timer
// completion calls this from the io thread.
application& application::get_instance() {
    static application* instance = application_maker::make();
    return *instance;
}

application* application::create_detached() {
    return new application();
}

// Temporary and written files go to external storage when it exists, but reading stays on the ROM
// data path, where the first-run extraction puts the assets. The root must end in a slash, since
// folder names are simply appended: "/x/" gives "/x/tmp/".
void application::init_path_system() {
    std::string root =
        app::external_storage_exist() ? app::get_external_asset_path() : app::get_rom_data_path();
    clib::file_util::set_temp_path((root + "tmp/").c_str());
    clib::file_util::set_write_path((root + "Documents/").c_str());
    clib::file_util::set_read_path(app::get_rom_data_path().c_str());
    clib::singleton<clib::file_cache_manager>::get_instance().set_on(true);
    clib::log::start_debug_file(true);
}

// Returns 1 even when there is no engine, so the result does not tell whether scripts are
// available. The module openers are added before init is called, and entries without an opener are
// skipped.
int application::init_script() {
    clib::script_engine* engine = engine_manager_->get_engine(clib::app_script_engine_name);
    if (!engine) return 1;
    std::size_t count = 0;
    const app::script_module* modules = app::script_modules(count);
    for (std::size_t i = 0; i < count; ++i)
        if (modules[i].opener) engine->add_init(modules[i].opener);
    engine->init();
    return 1;
}

int application::run_script(const char* path) {
    return run_script_file(path);
}

// The scene comes before init_game, whose init_view attaches the UI manager to it. The key
// delegate is registered before the start script runs. The results of the individual steps are not
// passed on.
int application::on_create() {
    sui::sui_down_manager::get_instance().install();
    supdate::update_manager::instance().init();
    init_sceen();
    engine::director::get_instance().get_keypad_dispatcher().add_delegate(this);
    init_game();
    return 1;
}

// Uses the size and scale stored by set_scene_size and set_scene_scale. If those are called later,
// they update the live scene themselves.
int application::init_sceen() {
    engine::scene* s = new engine::scene();
    if (!s) return 0;
    s->set_content_size(engine::size{scene_width_, scene_height_});
    s->set_scale_x(scale_x_);
    s->set_scale_y(scale_y_);
    s->set_anchor_point(engine::point{0, 1});
    scene_ = s;  // the creation reference is the application's
    engine::director::get_instance().run_with_scene(s);
    return 1;
}

// The script runs last so that it finds the net manager created and the UI manager already in the
// scene. progress_view runs the same script again when the progress value passes through its
// finished stages.
int application::init_game() {
    init_net();
    init_view();
    return run_script(start_script_.c_str());
}

// The override is in milliseconds and is stored in microseconds: "500" becomes 500000. Failures
// are logged and start-up goes on; without an io service no timer is made, and on_stop then only
// records its flag.
void application::init_net() {
    // Tests shorten the lazy-stop delay through the environment.
    if (const char* ms = std::getenv("QUORVEL_LAZY_STOP_MS")) app::lazy_stop_delay_us = std::atoll(ms) * 1000;
    net_manager_ = new clib::net_manager();
    if (!net_manager_) {
        clib::log::print_error("[application] init_net: no net manager");
        return;
    }
    if (!net_manager_->init(1, 1))
        clib::log::print_error("[application] init_net: the net manager has no io service");
    else if (!net_manager_->start_run())
        clib::log::print_error("[application] init_net: the io thread did not start");
    // Runs once the net manager object exists, even if its init or its thread start has just
    // failed and been logged.
    if (app::hooks().init_net_process) app::hooks().init_net_process();
    clib::service_pool* pool = net_manager_->get_service_pool();
    clib::service_wrap* service = pool ? pool->get_service() : nullptr;
    if (!service) {
        clib::log::print_error("[application] init_net: no io service for the lazy-stop timer");
        return;
    }
    // This reference belongs to the lazy_timer made on the next line, whose destructor releases
    // it.
    service->add_ref();
    std::shared_ptr<lazy_timer> t = std::make_shared<lazy_timer>(service);
    {
        // on_stop can read this pointer from a Java thread, so it is published under the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        lazy_stop_timer_ = t;
    }
    // Even the first expiry is set on the io thread. Capturing t by value keeps the timer alive
    // until the handler has run, and infinity means "not armed" to check_deadline.
    boost::asio::post(service->get_io_service(), [t] {
        boost::system::error_code ec;
        t->timer.expires_at(boost::posix_time::pos_infin, ec);
        if (ec) clib::log::print_error("[application] expires_at: %s\n", ec.message().c_str());
    });
}

void application::init_view() {
    sui::smanager& ui = sui::smanager::get_instance();
    // Attached before it is positioned. Without a scene the manager is still set up, only without
    // a parent.
    if (scene_) scene_->add_child(&ui);
    // Widgets are placed from the window's top-left, so the manager's node stands at the window origin.
    ui.set_position(0, 0);
    ui.show_status();
    ui.init_event();
    sui::click_ani::install();
    char version[32];
    std::snprintf(version, sizeof version, "version:%d", client_version);
    ui.show_version(version);
}

// The size is remembered even when there is no scene yet, so init_sceen can apply it.
void application::set_scene_size(float width, float height) {
    scene_width_ = width;
    scene_height_ = height;
    if (scene_) scene_->set_content_size(engine::size{width, height});
    // The window origin moved with the scene's height.
    sui::smanager& ui = sui::smanager::get_instance();
    // Repositions the manager only while it hangs under this scene; before init_view there is
    // nothing to correct.
    if (scene_ && ui.get_parent() == scene_) ui.set_position(0, 0);
}

void application::set_scene_scale(float x, float y) {
    scale_x_ = x;
    scale_y_ = y;
    if (scene_) {
        scene_->set_scale_x(x);
        scene_->set_scale_y(y);
    }
}

// Null clears a handler: the name becomes empty and the matching event is then ignored.
void application::set_script_function(const char* background, const char* foreground) {
    background_script_ = or_empty(background);
    foreground_script_ = or_empty(foreground);
}

void application::set_script_function_ex(const char* restart, const char* back_key, const char* menu_key) {
    restart_script_ = or_empty(restart);
    back_key_script_ = or_empty(back_key);
    menu_key_script_ = or_empty(menu_key);
}

// Returns 0 whether or not the handler ran, so callers cannot use the result to detect a missing
// one. Null is refused here but an empty name is not, which is why the event methods test for
// empty first.
int application::call_script(const char* name) {
    clib::script_engine* engine = engine_manager_->get_engine(clib::app_script_engine_name);
    if (!engine || !name) return 0;
    engine->call_func(name, 0, true);
    engine->clear_call(true);
    return 0;
}

void application::keyBackClicked() {
    if (!back_key_script_.empty()) call_script(back_key_script_.c_str());
}

void application::keyMenuClicked() {
    if (!menu_key_script_.empty()) call_script(menu_key_script_.c_str());
}

void application::keyHomeClicked() {
    if (!home_key_script_.empty()) call_script(home_key_script_.c_str());
}

void application::quit() {
    engine::director::get_instance().end();
}

// Relaxed order makes the float itself atomic but orders no other memory. Code that wants to hand
// over further data along with the progress needs its own synchronisation.
void application::onzip_set_process(float p) {
    onzip_process_num_.store(p, std::memory_order_relaxed);
}

float application::onzip_get_process() {
    return onzip_process_num_.load(std::memory_order_relaxed);
}

// Returns a copy made under the lock, so the caller's reference keeps the timer alive after the
// lock is released.
std::shared_ptr<application::lazy_timer> application::timer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lazy_stop_timer_;
}

// May run on a Java thread. The flag is set even when there is no timer, because restart_check
// needs it to recognise a real stop and start. The lock is released before anything is posted.
void application::on_stop() {
    std::shared_ptr<lazy_timer> t;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        t = lazy_stop_timer_;
    }
    if (!t) return;
    long long delay = app::lazy_stop_delay_us.load();
    // Logged in milliseconds: the default 360000000 shows as 360000.
    clib::log::print_error("[net_manager] lazy stop ,sleep:%d", static_cast<int>(delay / 1000));
    arm_lazy_stop(t);
}

void application::arm_lazy_stop(std::shared_ptr<lazy_timer> t) {
    long long delay = app::lazy_stop_delay_us.load();
    boost::asio::post(t->service->get_io_service(), [t, delay] {
        boost::system::error_code ec;
        // Drops the wait of an earlier stop, so two stops in a row leave one pending wait. The
        // dropped one completes with operation_aborted, which check_deadline ignores.
        t->timer.cancel(ec);
        t->timer.expires_from_now(boost::posix_time::microseconds(delay), ec);
        if (ec) {
            clib::log::print_error("[application] expires_from_now: %s\n", ec.message().c_str());
            return;
        }
        // The handler's copy of t keeps the timer alive for as long as the wait is pending.
        t->timer.async_wait([t](const boost::system::error_code& error) {
            application::get_instance().check_deadline(error == boost::asio::error::operation_aborted);
        });
    });
}

// Only posts the change and returns at once; the timer itself is altered later, on the io thread.
void application::cancel_lazy_stop() {
    std::shared_ptr<lazy_timer> t = timer();
    if (!t) return;
    // Never expiring as well as cancelled: a completion already queued finds the expiry in the future.
    boost::asio::post(t->service->get_io_service(), [t] {
        boost::system::error_code ec;
        t->timer.expires_at(boost::posix_time::pos_infin, ec);
        t->timer.cancel(ec);
    });
}

// Quits only when the wait was not aborted and the expiry has really passed. The second test
// catches completions that were already queued: if the 360 s ran out but a restart set the expiry
// to infinity before this handler ran, the expiry lies in the future and nothing happens.
void application::check_deadline(bool cancelled) {
    clib::log::print_error("[net_manager] check_deadline");
    if (cancelled) return;
    std::shared_ptr<lazy_timer> t = timer();
    if (!t) return;
    if (t->timer.expires_at() > boost::asio::deadline_timer::traits_type::now()) return;
    boost::system::error_code ec;
    // Disarmed before quitting, so another completion that arrives late finds an infinite expiry
    // and does not quit a second time.
    t->timer.expires_at(boost::posix_time::pos_infin, ec);
    if (ec) clib::log::print_error("[application] expires_at: %s\n", ec.message().c_str());
    quit();
}

// Leaves only a flag, because the work needs the GL thread; restart_check does it in the next
// update.
void application::on_restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    restart_ = true;
}

// Acts only when both a stop and a restart have been recorded, then clears both so that each pair
// is handled once. One flag alone stays set until the other arrives.
void application::restart_check() {
    bool both = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (restart_ && stopped_) {
            restart_ = false;
            stopped_ = false;
            both = true;
        }
    }
    // The rest runs outside the lock: cancel_lazy_stop calls timer(), which locks mutex_ again,
    // and a std::mutex locked twice by one thread would deadlock.
    if (!both) return;
    clib::log::print_error("[application] android %s\n", "update");
    if (net_manager_) cancel_lazy_stop();
    // A registered restart handler replaces the built-in texture reload completely, so the script
    // must then do its own reloading.
    if (!restart_script_.empty()) {
        call_script(restart_script_.c_str());
        return;
    }
    // Every UI texture at once, then the time-sliced reload (22 ms a frame, no script callbacks).
    sui::reload_texture_manager& reload = sui::reload_texture_manager::get_instance();
    reload.reload_all_textures();
    reload.smooth_reload_all_textures(22, "", "");
}

namespace {

#include "app/spinner_block.inc"

// The progress view's two widgets (each holds the view's reference), null when no view exists.
sui::scomponent* progress_spinner = nullptr;
sui::slabel* progress_label = nullptr;
const unsigned char* spinner_bytes = spinner_block;
std::size_t spinner_length = sizeof spinner_block;

// The spinner: the built-in picture centred on a component at the scene's centre; null when the
// picture does not decode.
sui::scomponent* make_spinner(float scene_width, float scene_height) {
    // The decoder works on a private copy, so it cannot alter the built-in bytes.
    clib::vector<unsigned char> copy(spinner_bytes, spinner_bytes + spinner_length);
    sui::bitmap_info info;
    // The texture is attempted only if decoding succeeded; a failure of either step disposes the
    // bitmap data and gives null.
    if (!sui::bitmap_util::load_by_filestream(copy.data(), unsigned(copy.size()),
                                              sui::bitmap_util::bitmap_type_png, info) ||
        !sui::bitmap_util::create_texture(info, nullptr, true)) {
        sui::bitmap_util::dispose_data(info);
        return nullptr;
    }
    engine::texture2d* texture = info.texture;
    sui::scomponent* spinner = new sui::scomponent(sui::sui_type_component);
    sui::stexture* picture = new sui::stexture;
    picture->set_prototype(texture);
    sui::simage* image = new sui::simage;
    sui::_srect rect;
    rect.width = texture->get_content_size().width;
    rect.height = texture->get_content_size().height;
    image->set_stexture(picture, rect);
    int w = int(rect.width), h = int(rect.height);
    image->set_width_height(w, h);
    // Shifts the image by half its size so that the component's origin is the picture's centre and
    // it turns in place: a 64 by 64 picture sits at (-32, -32).
    image->set_position(-(w / 2), -(h / 2));
    spinner->add(0, image);
    // The local references are dropped only after each object has been handed to its holder. The
    // spinner keeps its creation reference, which passes to the caller.
    image->del_ref();
    picture->del_ref();
    sui::bitmap_util::dispose_tex(info);
    spinner->set_position(int(scene_width * 0.5f), int(scene_height * 0.5f));
    spinner->show();
    spinner->set_rotation(360.0f);
    return spinner;
}

// The label is made even when the spinner is null, so the percentage still appears if the picture
// cannot be decoded.
void create_progress_view(float scene_width, float scene_height) {
    // Textures load at once while the view is made.
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    bool lazy = textures.get_lazy();
    textures.set_lazy(false);
    progress_spinner = make_spinner(scene_width, scene_height);
    progress_label = new sui::slabel(sui::sui_type_label);
    progress_label->set_width_height(300, 25);
    progress_label->set_font_size(28);
    progress_label->set_layout(2);
    progress_label->show();
    // Centres the 300 by 25 label and moves it 60 along y from the spinner. For a 1280 by 720
    // scene that is x = 490 and y = 347.5 + 60, cut to 407.
    progress_label->set_position(int((scene_width - 300) * 0.5f), int((scene_height - 25) * 0.5f + 60.0f));
    textures.set_lazy(lazy);
}

// Takes the pointer by reference to null the global itself, so spin_progress and the accessors see
// at once that the view is gone.
template <class W>
void remove_widget(W*& w) {
    if (!w) return;
    w->hide();
    w->del_ref();
    w = nullptr;
}

}  // namespace

namespace app {

// Only the pointer is kept, so the bytes must stay valid until the view has been made. Pointer and
// length change together.
void set_spinner_block(const unsigned char* data, std::size_t length) {
    spinner_bytes = data ? data : spinner_block;
    spinner_length = data ? length : sizeof spinner_block;
}

sui::scomponent* progress_spinner_widget() {
    return progress_spinner;
}
sui::slabel* progress_label_widget() {
    return progress_label;
}

}  // namespace app

// A small state machine run once per frame on the progress value. Below 1 it shows the percentage;
// from 1 it writes "100%" and stores 2.1; the next frame finds 2.1, removes the view and runs the
// start script; the stored 4.0 then matches no branch. The extra stage gives "100%" a frame on
// screen.
void application::progress_view() {
    float p = onzip_get_process();
    if (p < 1.0f) {
        if (!progress_spinner && !progress_label) {
            create_progress_view(scene_ ? scene_->get_content_size().width : 0,
                                 scene_ ? scene_->get_content_size().height : 0);
        }
        char text[32];
        // The fraction is cut, not rounded: 0.9999 shows as 99%, so "100%" appears only in the
        // finished stage.
        std::snprintf(text, sizeof text, "%d%c", static_cast<int>(static_cast<unsigned>(p * 100)), '%');
        if (progress_label) progress_label->set_text_gbk(text);
    } else if (p < 2.0f) {
        onzip_set_process(2.1f);
        if (progress_label) progress_label->set_text_utf8("100%");
    } else if (p < 3.0f) {
        // Stored before the script runs, so the next frame does not start it again.
        onzip_set_process(4.0f);
        remove_widget(progress_spinner);
        remove_widget(progress_label);
        run_script(start_script_.c_str());
    }
}

// Adds 7.5 degrees per call, so a full turn takes 48 frames whatever their length.
void application::spin_progress() {
    if (!progress_spinner) return;
    float r = progress_spinner->get_rotation();
    if (r <= 0) r += 360;
    progress_spinner->set_rotation(r + 7.5f);
}

// One tick is read at the top so that the tasks and the UI work with the same time. The UI gets dt
// in milliseconds: 0.25 becomes 250.
void application::update(float dt) {
    unsigned tick = clib::time_ex::get_tick();
    unsigned whole_seconds = static_cast<unsigned>(dt);
    clib::singleton<clib::process_manager>::get_instance().update(whole_seconds);
    if (net_manager_) net_manager_->update(whole_seconds);
    clib::singleton<clib::script_manager>::get_instance().update(dt);
    task_manager_->onupdate(tick);
    sui::update_ui_frame(tick, static_cast<unsigned>(dt * 1000));
    restart_check();
    progress_view();
    spin_progress();
    clib::script_engine* engine = engine_manager_->get_engine(clib::app_script_engine_name);
    // A small collection step each frame spreads the cost of Lua garbage; the full collection is
    // left to on_memory_warning. The guard covers frames when no engine or VM exists.
    if (engine && engine->get_vm()) lua_gc(engine->get_vm(), LUA_GCSTEP, 70);
}

bool application::platformCallEvent(int a, int b, const char* s1, const char* s2, const char* s3) {
    return script_platform_call(platform_call_script_.c_str(), a, b, s1, s2, s3);
}

bool application::wx_share_result_proc(int code) {
    return script_share_result(share_result_script_.c_str(), code);
}

void application::on_did_enter_background() {
    if (!background_script_.empty()) call_script(background_script_.c_str());
}

void application::on_will_enter_foreground() {
    if (!foreground_script_.empty()) call_script(foreground_script_.c_str());
}

// Calls a fixed script name, so no handler has to be registered for it.
void application::touch_agreement_ok() {
    call_script("login.touch_agreement_ok");
}

void application::on_memory_warning() {
    clib::memory_manager::shared().release_idle_memory();
    clib::script_engine* engine = engine_manager_->get_engine(clib::app_script_engine_name);
    if (engine && engine->get_vm()) lua_gc(engine->get_vm(), LUA_GCCOLLECT, 0);
    sui::sui_release_manager::get_instance().clear();
    sui::animated_resource_manager::get_instance().del_unused_res();
}

// Scripts are released before the UI managers and the network, so Lua finalizers run by that
// release still find them. The scene and net manager pointers are nulled after their references
// are dropped, so a later update or setter skips them and a second call does not release them
// twice.
void application::on_exit() {
    if (scene_) {
        scene_->del_ref();
        scene_ = nullptr;
    }
    engine::audio_engine::get_instance().end();
    engine_manager_->release_all();
    sui::texture_factory::get_instance().clear();
    sui::sdata_manager::get_instance().clear();
    sui::smanager::get_instance().clear();
    sui::sui_release_manager::get_instance().clear();
    sui::animated_resource_manager::get_instance().clear();
    sui::font_resources_manager::get_instance().clear();
    supdate::net_handler::instance().dispose();
    if (net_manager_) {
        net_manager_->dispose();
        net_manager_->del_ref();
        net_manager_ = nullptr;
    }
    clib::file_db_manager::get_instance().dispose();
    task_manager_->dispose();
}

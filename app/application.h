// application: the process-wide application shell. It owns the root scene, the game's net manager, the
// lazy-stop timer and the names of the script handlers; it runs start-up (path roots, the script engine
// "appclient_script" with its module openers, "config/init.config", the root scene, the network and the
// start script), pumps every main-thread manager once per frame, and handles the Java side's stop and
// start (the lazy stop and the restart).
//
// Threading: the GL thread, except on_stop and on_restart (any Java thread: they touch only the two
// flags under mutex_ and post the timer work to the io thread) and check_deadline (the io thread).
// The lazy-stop timer is touched only on the net manager's io thread.
#pragma once

#include <atomic>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <mutex>

#include "app/script_modules.h"
#include "core/memory_allocator.h"
#include "platform/engine/keypad_dispatcher.h"
#include "platform/engine/ref_object.h"

namespace engine {
class scene;
}
namespace sui {
class scomponent;
class slabel;
}  // namespace sui
namespace clib {
class net_manager;
class taskmanager;
class script_engine_manager;
}  // namespace clib

namespace app {

// What start-up and the frame pump call in the subsystems that plug into the shell from above (the UI
// framework) or that depend on the shell themselves (the script bindings). Each hook may be empty (the
// subsystem is not there): the step is skipped.
struct shell_hooks {
    std::function<void()> init_net_process;  // the script remote-call bridge on the registry
};
shell_hooks& hooks();

// The first-run progress view's widgets while it exists (else null), and a test seam that swaps the
// spinner's built-in picture block (null restores it).
sui::scomponent* progress_spinner_widget();
sui::slabel* progress_label_widget();
void set_spinner_block(const unsigned char* data, std::size_t length);

// The lazy-stop delay in microseconds (360 s; tests shorten it).
extern std::atomic<long long> lazy_stop_delay_us;

}  // namespace app

class application : public engine::ref_object, public engine::keypad_delegate {
public:
    static application& get_instance();
    // A second, separate application: its fields at their starting values, no part in start-up (the
    // scripts' application constructor). The caller owns it and destroys it with delete; null when
    // memory runs out.
    static application* create_detached();

    // Start-up (the delegate's finish-launching sequence calls these in order).
    void init_path_system();
    int init_script();
    int run_script(const char* path);
    int on_create();
    int init_sceen();
    int init_game();
    void init_net();
    void init_view();

    void set_scene_size(float width, float height);
    void set_scene_scale(float x, float y);
    void set_script_function(const char* background, const char* foreground);
    void set_script_function_ex(const char* restart, const char* back_key, const char* menu_key);
    int call_script(const char* name);

    void keyBackClicked() override;
    void keyMenuClicked() override;
    virtual void keyHomeClicked();

    void quit();
    static void onzip_set_process(float p);
    static float onzip_get_process();

    // Lifecycle (Java side).
    void on_stop();
    void on_restart();
    void check_deadline(bool cancelled);

    // The per-frame pump.
    virtual void update(float dt);

    // Native events to the scripts.
    bool platformCallEvent(int a, int b, const char* s1, const char* s2, const char* s3);
    bool wx_share_result_proc(int code);

    void on_did_enter_background();
    void on_will_enter_foreground();
    void touch_agreement_ok();
    // Gives back what can be rebuilt: idle memory blocks, script garbage, the deferred release queue and
    // unused animation resources.
    void on_memory_warning();
    // Releases the scene, the sound, the script engines, the UI caches and managers, the network and the
    // task manager, for a process that is about to end.
    void on_exit();
    void onzip_resource_file() {}

    engine::scene* get_scene() const { return scene_; }
    float get_scene_width() const { return scene_width_; }
    float get_scene_height() const { return scene_height_; }
    clib::net_manager* get_net_manager() const { return net_manager_; }
    const clib::string& start_script() const { return start_script_; }

    clib::string platform_call_script_;
    clib::string share_result_script_;

private:
    application();
    friend struct application_maker;

    void restart_check();
    void progress_view();
    void spin_progress();
    struct lazy_timer;
    std::shared_ptr<lazy_timer> timer();
    void arm_lazy_stop(std::shared_ptr<lazy_timer> t);
    void cancel_lazy_stop();

    bool restart_ = false;
    bool stopped_ = false;
    std::mutex mutex_;
    engine::scene* scene_ = nullptr;
    float scene_width_ = 0, scene_height_ = 0;
    float scale_x_ = 1, scale_y_ = 1;
    std::shared_ptr<lazy_timer> lazy_stop_timer_;  // set once by init_net, under mutex_
    clib::net_manager* net_manager_ = nullptr;
    clib::taskmanager* task_manager_;
    clib::script_engine_manager* engine_manager_;
    clib::string background_script_, foreground_script_, restart_script_, back_key_script_, menu_key_script_,
        home_key_script_;
    clib::string start_script_ = "logic/e.sdt";

    static std::atomic<float> onzip_process_num_;
};

// sui::sanimation: the animation widget. A figure made of parts, each a ".sad" animation registered
// under a 16-bit part type. Common settings (state and flip, frame, y offset, loop count) apply to every
// part not excluded from them; per-part settings take precedence. A spare map substitutes a state a part
// lacks; per-state intervals change the speed. Parts load synchronously or in the background through the
// animation cache; the widget tells named scripts when all parts are in and when a part ends a loop.
// Widgets attached with add() are drawn above it.
//
// Loads are identified by the widget's ready sign; the destructor cancels its waiting loads. A delivery
// for a part that is no longer registered, or already loaded, is ignored.
//
// Main (GL) thread only.
#pragma once

#include <functional>
#include <set>

#include "sui/animated_base.h"
#include "sui/sui_seams.h"

namespace sui {

struct animated_type_data {
    bool frame_requested = false;
    std::uint8_t frame = 255;
    std::uint16_t state = 0xffff;
    bool flip = false;
    int loop_count = -1;
    bool remove_at_end = false;
    clib::string file;
    int keep_time = -1;
    bool touchable = true;
    int load_status = 0;  // 0 registered, 1 requested, 2 loaded
};

struct animated_type_resource {
    animated_type_data* settings = nullptr;
    animated_resource_data* data = nullptr;
};

class sanimation : public animated_base {
public:
    using native_loaded = std::function<void(sanimation*)>;

    sanimation();
    ~sanimation() override;

    static int create_sign;
    static int destory_sign;

    bool update(unsigned int) override;
    bool update(unsigned long now) override;
    void set_render_alpha(float r) override;
    bool init(sdata* record) override;
    bool init(spainter* painter) override;
    bool on_touch_end(touch_list& touches) override;
    void remove_child(sbase* child) override;
    using sbase::visit;
    void visit(float x0, float y0, float alpha, float sx, float sy, bool gray) override;
    bool start_run() override;
    bool stop_run() override;
    void play() override;
    void stop() override;
    void insert_resource(animated_resource* resource,
                         const clib::vector<engine::texture2d*>& textures) override;
    virtual void add(unsigned int, sbase* child);

    // Parts.
    void load_async_ex(const char* file, std::uint16_t type, int keep_time, bool touchable);
    void load_async(const char* file, std::uint16_t type) { load_async_ex(file, type, -1, true); }
    void load_async_start();
    void load_file_ex(const char* file, std::uint16_t type, int keep_time, bool touchable);
    void load_file(const char* file, std::uint16_t type) { load_file_ex(file, type, -1, true); }
    void ani_res_data_loaded(animated_resource_data* data);
    void on_loaded();
    void remove_part(std::uint16_t type);
    void remove_part(const char* file);
    void remove_all_part();
    void clear_all();
    void update_view();

    // Common settings.
    void set_curr_state(std::uint16_t state, bool flip);
    std::uint16_t get_curr_state() const { return state_; }
    bool get_flip_x() const { return flip_; }
    void set_curr_frame(char frame);
    std::uint8_t get_curr_frame() const { return frame_; }
    void set_curr_offsety(int y);
    int get_curr_offsety() const { return offset_y_common_; }
    void reset_all_offsety();
    void set_curr_loopcount(int count, bool remove);
    void reset_all_loop();
    void reset_all_state();
    void reset_all_frame();
    void set_excluded_state(std::uint16_t t) { ex_state_.insert(t); }
    void set_excluded_frame(std::uint16_t t) { ex_frame_.insert(t); }
    void set_excluded_offsety(std::uint16_t t) { ex_offset_.insert(t); }
    void set_excluded_loop(std::uint16_t t) { ex_loop_.insert(t); }
    bool is_excluded_state(std::uint16_t t) const { return ex_state_.count(t) != 0; }
    bool is_excluded_frame(std::uint16_t t) const { return ex_frame_.count(t) != 0; }
    bool is_excluded_offsety(std::uint16_t t) const { return ex_offset_.count(t) != 0; }
    bool is_excluded_loop(std::uint16_t t) const { return ex_loop_.count(t) != 0; }
    void clear_excluded_state() { ex_state_.clear(); }
    void clear_excluded_frame() { ex_frame_.clear(); }
    void clear_excluded_offsety() { ex_offset_.clear(); }
    void clear_excluded_loop() { ex_loop_.clear(); }

    // Per part.
    void set_curr_state(std::uint16_t type, std::uint16_t state, bool flip);
    std::uint16_t get_curr_state(std::uint16_t type);
    void set_curr_frame(std::uint16_t type, char frame);
    std::uint8_t get_curr_frame(std::uint16_t type);
    void set_loopcount(std::uint16_t type, int count, bool remove);
    void set_loopcount(const char* file, int count, bool remove);
    void set_stop_by(std::uint16_t type, bool stop);
    bool get_stop_by(std::uint16_t type);
    void set_ani_offset_y(std::uint16_t type, int y);
    int get_ani_offset_y(std::uint16_t type);
    animated_type_data* get_type_data(std::uint16_t type);
    bool is_contain_type(std::uint16_t type) const { return settings_.count(type) != 0; }
    unsigned get_type_count() const { return unsigned(settings_.size()); }
    unsigned get_res_count() const { return unsigned(loaded_.size()); }
    animated_resource_data* get_resource_data(std::uint16_t type);
    unsigned get_state_count(std::uint16_t type);
    std::uint8_t get_frame_count(std::uint16_t type, std::uint16_t state = 0xffff);
    bool get_is_end_frame(std::uint16_t type, unsigned int now);
    bool get_is_end_frame(unsigned int now);
    bool get_is_start_frame(std::uint16_t type);
    bool get_is_end_frame(std::uint16_t type);
    const char* get_filename_by_type(std::uint16_t type);
    int get_anchor_x();
    int get_anchor_y();

    // Intervals and spare states.
    void set_curr_interval(std::uint16_t state, std::uint16_t ms);
    std::uint16_t get_curr_interval(std::uint16_t state) const;
    void clear_curr_interval(std::uint16_t state) { intervals_.erase(state); }
    void set_spare_map(const ani_spare_map& m) { spare_ = m; }
    const ani_spare_map& get_spare_map() const { return spare_; }
    unsigned get_spare_map_size() const { return unsigned(spare_.size()); }

    // Timing (ms).
    unsigned get_play_total_time(std::uint16_t type, std::uint16_t state);
    unsigned get_play_total_time(std::uint16_t state);
    unsigned get_interval_time(std::uint16_t type, std::uint16_t state, unsigned char key);
    unsigned get_interval_time(std::uint16_t state, unsigned char key);
    static unsigned get_play_total_time(const char* file, std::uint16_t state);
    static unsigned get_interval_time(const char* file, std::uint16_t state, unsigned char key);

    _srect get_bounds_by_anchor2(const clib::vector<std::uint16_t>& types);
    int get_view_height_by_anchor2(const clib::vector<std::uint16_t>& types);

    // Events.
    void set_script_loaded(const char* s) { script_loaded_ = s ? s : ""; }
    void set_script_ani_loop_end(const char* s) { script_loop_end_ = s ? s : ""; }
    void call_script_ani_loop_end(std::uint16_t type);
    void set_native_loaded(native_loaded cb) { native_loaded_ = std::move(cb); }
    int get_ready_sign() const { return ready_sign_; }
    const clib::list<sbase*>& get_attached() const { return attached_; }

private:
    bool uses_file(const char* file) const;
    void register_part(const char* file, std::uint16_t type, int keep_time, bool touchable, int status);
    void release_loaded(std::uint16_t type);
    animated_type_resource* loaded(std::uint16_t type);
    std::uint16_t interval_override(std::uint16_t state) const;
    // The first loaded part whose resource has the state (the spare state once when none has it).
    const animated_state_data* first_with_state(std::uint16_t state, std::uint16_t* key_state);

    std::map<std::uint16_t, animated_type_resource> loaded_;
    ani_spare_map spare_;
    std::set<std::uint16_t> ex_state_, ex_frame_, ex_offset_, ex_loop_;
    std::uint16_t state_ = 0;
    bool flip_ = false;
    std::uint8_t frame_ = 0;
    int offset_y_common_ = 0;
    int loop_count_ = -1;
    bool state_changed_ = false, frame_changed_ = false, offset_changed_ = false, loop_changed_ = false;
    clib::map<std::uint16_t, std::uint16_t> intervals_;
    std::map<std::uint16_t, animated_type_data> settings_;
    int ready_sign_;
    ani_loaded_callback loaded_callback_;
    native_loaded native_loaded_;
    clib::string script_loop_end_;
    clib::string script_loaded_;
    clib::list<sbase*> attached_;
};

// The touch-end click animation: "ani/eff/click.sad" at the touch point, made on first use and let go
// by the UI manager's clear(). install() puts it into the UI manager's seam.
class click_ani : public click_animation {
public:
    static click_ani& get_instance();
    static void install();
    void restart(int x, int y) override;
    void release() override;
    sanimation* get_animation() const { return ani_; }

private:
    sanimation* ani_ = nullptr;
};

}  // namespace sui

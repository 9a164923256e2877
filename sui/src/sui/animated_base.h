// sui::animated_base: the widget base that shows frame animations (animated_resource). One widget shows
// several resources, each with its own drawing state (animated_draw_info): state and frame, flip, y
// offset, interval override, stop and visibility, and the engine sprites built per state (built once,
// then reused). The sprites of the current frames sit in a private layer that the widget draws itself.
// Frames advance by time (at most one per call, the frame clock aligned to whole intervals); loop ends
// are found by time; hit tests use the resource's pixel masks or else the shown sprites' rectangles.
//
// Times are milliseconds of clib::time_ex::get_tick(). An interval of 0 counts as 1 ms. The loop clock
// starts at the first view rebuild that has state data (or at set_ani_frame).
//
// Main (GL) thread only.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "sui/animated_resource.h"
#include "sui/sbase.h"

namespace sui {

using ani_sprite_list = clib::vector<engine::sprite*>;
using ani_frame_lists = clib::vector<ani_sprite_list>;
using ani_spare_map = clib::map<std::uint16_t, std::uint16_t>;

struct animated_draw_info {
    animated_draw_info(animated_resource* r, const clib::vector<engine::texture2d*>& t);
    ~animated_draw_info();
    animated_draw_info(const animated_draw_info&) = delete;
    animated_draw_info& operator=(const animated_draw_info&) = delete;

    animated_resource* resource;
    const animated_state_data* state_data = nullptr;
    std::uint16_t interval = 0xffff;
    bool touchable = true;
    std::uint8_t frame = 0;
    std::uint16_t state = 0;
    bool flip = false;
    int y_offset = 0;
    unsigned long long frame_clock = 0;
    unsigned long long loop_clock = 0;
    bool loop_started = false;
    bool stopped = false;
    bool visible = true;
    clib::vector<engine::texture2d*> textures;
    clib::map<std::uint16_t, ani_frame_lists> sprite_cache;
    ani_frame_lists* current = nullptr;
    ani_sprite_list* shown = nullptr;
};

class animated_base : public sbase {
public:
    animated_base();
    ~animated_base() override;

    virtual bool update(unsigned long now);
    using sbase::update;
    virtual void play() { stopped_ = false; }
    virtual void stop() { stopped_ = true; }
    virtual bool is_stop() { return stopped_; }
    virtual void insert_resource(animated_resource* resource,
                                 const clib::vector<engine::texture2d*>& textures);
    virtual void remove_resource(animated_resource* resource);
    virtual void remove_all_resource();
    virtual bool cbb_is_contain_point(short x, short y, const mask_frames* frames, int frame,
                                      const click_bitmap_data* mask);
    void set_win_position(float x, float y) override;
    void set_position(int x, int y) override;
    using sbase::set_win_position;
    bool contain_point(const _spoint& p) override;
    _srect get_view_rect() override;

    animated_draw_info* get_draw_info(animated_resource* resource);
    const clib::vector<animated_draw_info*>& get_draw_infos() const { return infos_; }
    void update_ani_view(animated_draw_info* info);
    void update_ani_view(animated_resource* resource);
    void update_ani_view_all();
    void update_ani_view_rect();
    int get_view_width();
    int get_view_height();
    _srect get_bounds_by_anchor();
    int get_view_height_by_anchor();

    void set_ani_state(animated_resource* resource, std::uint16_t state, const ani_spare_map& spare,
                       bool flip, std::uint16_t interval, bool touchable);
    std::uint16_t get_ani_state(animated_resource* resource);
    using sbase::get_frame_count;
    std::uint8_t get_frame_count(animated_resource* resource, std::uint16_t state);
    bool set_ani_frame(animated_resource* resource, std::uint8_t frame);
    std::uint8_t get_ani_frame(animated_resource* resource);
    bool set_ani_offsety(animated_resource* resource, int y);
    int get_ani_offsety(animated_resource* resource);
    bool set_visible(animated_resource* resource, bool on);
    bool get_visiible(animated_resource* resource);
    bool set_stop(animated_resource* resource, bool stop, std::uint8_t frame);
    bool get_stop(animated_resource* resource);
    bool is_frame_start(animated_resource* resource);
    bool is_frame_end(animated_resource* resource);
    bool is_frame_end(animated_resource* resource, unsigned long now, int* loops);

    void set_draw_offset(float x, float y) { offset_x_ = x, offset_y_ = y; }
    engine::layer* get_sprite_layer() const { return layer_; }

protected:
    static unsigned long long now();
    void update_curr_state_sprite_info(animated_draw_info* info);
    void update_curr_state_display(animated_draw_info* info);
    void show_list(animated_draw_info* info, ani_sprite_list* list);
    // Bounds over the layer's sprites, from min 65536 and max -65536.
    static void add_bounds(const ani_sprite_list& sprites, float& x0, float& y0, float& x1, float& y1);

    engine::layer* layer_;
    bool stopped_ = true;
    clib::vector<animated_draw_info*> infos_;
    float offset_x_ = 0;
    float offset_y_ = 0;
    int view_x_ = 0;
    int view_y_ = 0;
};

}  // namespace sui

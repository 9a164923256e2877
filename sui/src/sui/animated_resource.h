// Frame animations (".sad" files): the parsed form (sui::animated_resource), the hit masks of the "CBB"
// section (sui::click_bitmap_data), the reference-counted cache entry that owns a resource and its
// textures (sui::animated_resource_data) and the process-wide loader and cache
// (sui::animated_resource_manager).
//
// The files come from the update server, so every count, offset and index is checked against the bytes
// really there, in 64-bit arithmetic, before anything is allocated or read: a table cut short makes the
// file bad; an image range inverted or past the end gives that image an empty texture slot; region,
// image, placement and mask indexes out of range count as absent; a mask whose bits pass the bit data is
// absent; a "CBB" section with scale 0, or whose inflated size is not exactly the stated one, gives no
// mask.
//
// Threads: everything on the main (GL) thread, except the hit-mask parse, which runs on the shared task
// worker and meets the main thread only in the parse table (under its mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/memory_allocator.h"
#include "platform/engine/texture2d.h"

namespace clib {
class task;
}

namespace sui {

struct tf_task;

// The target of cancelled sign references: a waiting callback whose sign points here never runs.
extern int ERROR_SIGN;
// Live animation textures and their estimated bytes.
extern int g_ani_tex_count;
extern long long g_ani_tex_size;

struct animated_resource_item {
    std::uint8_t type = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

struct animated_element_data {
    std::uint16_t image_index = 0xffff;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

struct animated_sprite_data {
    std::uint16_t region = 0xffff;
    std::int16_t x = 0, y = 0;
    std::int32_t z = 0;
    std::uint8_t alpha = 255;
};

struct animated_frame_data {
    clib::vector<animated_sprite_data> sprites;
};

struct animated_state_data {
    // Never 0: a file's interval 0 is read as 1 ms (it divides the frame step and the loop test).
    std::uint16_t interval = 1;
    std::uint8_t frame_count = 0;  // at least 1
    clib::vector<animated_frame_data> frames;
};

struct click_bitmap_item {
    std::uint16_t width = 0, height = 0;
    // Into the bit data; null when the mask's bits would pass its end (the mask is absent).
    const std::uint8_t* bits = nullptr;
    std::uint32_t offset = 0;
};

struct click_bitmap_item_info {
    std::uint16_t mask = 0;
    std::int16_t x = 0, y = 0;
};

using mask_frames = clib::vector<clib::vector<std::uint16_t>>;

struct click_bitmap_data {
    std::uint8_t has_mask = 0;
    std::uint8_t enabled = 0;
    std::uint8_t scale = 0;
    clib::vector<std::uint8_t> bits;
    clib::vector<click_bitmap_item> masks;
    clib::vector<click_bitmap_item_info> placements;
    clib::map<std::uint16_t, mask_frames> frames;

    void clear();
    // Takes over other's masks (the pointers into the bits stay valid: the buffer moves).
    void take(click_bitmap_data& other);
};

// Searches bytes for the first "CBB" and reads its section into result (cleared first). False, with
// result empty, when there is none or it is ignored or bad.
bool parse_click_bit_bitmap(const std::uint8_t* bytes, std::uint64_t length, click_bitmap_data& result);
// Whether the mask point (x, y) of frame f of a state's mask frames is solid (see animated_base).
bool click_mask_contains(const click_bitmap_data& mask, const mask_frames* frames, int f, short x, short y);

class animated_resource {
public:
    std::uint16_t anchor_x = 0;
    std::uint16_t anchor_y = 0;
    std::uint8_t image_mode = 0;
    clib::vector<animated_resource_item> images;
    clib::vector<animated_element_data> regions;
    clib::map<std::uint16_t, animated_state_data> states;
    clib::map<std::uint16_t, clib::map<std::uint8_t, std::uint8_t>> key_frames;
    click_bitmap_data hit_mask;

    const animated_state_data* find_state(std::uint16_t id) const;
    // The region of a sprite record, or null when its index is 0xffff or out of range.
    const animated_element_data* find_region(std::uint16_t index) const;
};

enum class sad_read_result {
    ok,
    // The image table cannot be placed (T != 0 outside modes 0 and 2) or its mode is unknown: the stored
    // copy is to be deleted.
    bad_layout,
    // A table is cut short (or the header part is): the file is bad, nothing else happens.
    truncated,
};

// Reads the whole file (header included) into out; mask_search is set to the offset just past the
// key-frame table.
sad_read_result read_animated_resource(const std::uint8_t* data, std::uint64_t size, animated_resource& out,
                                       std::uint64_t& mask_search);

class animated_resource_data {
public:
    explicit animated_resource_data(const char* name);
    ~animated_resource_data();
    animated_resource_data(const animated_resource_data&) = delete;
    animated_resource_data& operator=(const animated_resource_data&) = delete;

    void retain();
    // Never deletes: only the cache disposes entries.
    void release();

    const char* get_name() const { return name_.c_str(); }
    animated_resource* get_resource() const { return resource_; }
    int get_ref() const { return ref_; }
    long long get_release_stamp() const { return stamp_; }
    int get_keep_time() const { return keep_time_; }
    void set_keep_time(int ms) { keep_time_ = ms; }
    const clib::vector<engine::texture2d*>& get_textures() const { return textures_; }

private:
    friend class animated_resource_manager;
    clib::string name_;
    animated_resource* resource_;
    int parse_id_ = 0;
    int ref_ = 1;
    long long stamp_ = -1;  // -1 in use, -2 just unused, else the 64-bit tick of the first unused check
    int keep_time_ = 10000;
    clib::vector<engine::texture2d*> textures_;
};

using ani_loaded_callback = std::function<void(animated_resource_data*)>;

struct ani_callback_info {
    int* sign = nullptr;
    int value = 0;
    ani_loaded_callback callback;
    animated_resource_data* data = nullptr;
    int request = 0;
};

class animated_resource_manager {
public:
    struct async_click_parse_data {
        clib::string name;
        std::uint64_t offset = 0;
        click_bitmap_data* result = nullptr;
        animated_resource_data* data = nullptr;
    };
    // Hands one texture request on; the default is the texture factory's queue. A replacement must
    // call the request's completion later on the main thread (or drop it) and owns the request.
    using texture_submit = std::function<void(tf_task*)>;

    animated_resource_manager();
    ~animated_resource_manager();
    animated_resource_manager(const animated_resource_manager&) = delete;
    animated_resource_manager& operator=(const animated_resource_manager&) = delete;

    static animated_resource_manager& get_instance();

    animated_resource_data* load(const char* path, int* sign, ani_loaded_callback callback, bool async,
                                 int keep_time);
    void clear_ready_sign(int value);
    // The release check, at most once per 500 ms; now is clib::time_ex::get_tick().
    void update(unsigned long long now);
    void del_unused_res();
    void clear();
    void dispose(animated_resource_data* data);

    void set_lazy_release(bool on) { lazy_release_ = on; }
    bool get_lazy_release() const { return lazy_release_; }
    void set_default_keep_time(unsigned ms) { default_keep_time_ = ms; }
    unsigned get_default_keep_time() const { return default_keep_time_; }

    animated_resource_data* find_cached(const char* name) const;
    bool is_pending(const char* name) const { return pending_.count(name) != 0; }
    std::size_t cache_size() const { return cache_.size(); }
    std::size_t parse_table_size();
    // Hit-mask tasks whose completion has not run yet (main thread).
    int parse_tasks() const { return parse_tasks_; }
    void set_texture_submit(texture_submit submit) { submit_ = std::move(submit); }

    // The hit-mask machinery (worker and main thread).
    bool async_parse_click(clib::task* t);
    bool async_parse_click_complete(clib::task* t);

private:
    animated_resource_data* parse(const char* path);
    void create_async_parse_click_bit_bitmap(animated_resource_data* data, std::uint64_t offset);
    void add_texture_create_task(animated_resource_data* data, bool async);
    void create_texture_complete(int id, clib::vector<engine::texture2d*>& textures);
    static void count_textures(animated_resource_data* data);

    unsigned default_keep_time_ = 10000;
    bool lazy_release_ = true;
    std::map<clib::string, animated_resource_data*> cache_;
    std::map<clib::string, clib::list<ani_callback_info>> pending_;
    int parse_counter_ = 0;
    int request_counter_ = 0;
    std::mutex mutex_;
    clib::map<int, async_click_parse_data> parse_table_;
    unsigned long long last_check_ = 0;
    int parse_tasks_ = 0;
    texture_submit submit_;
};

}  // namespace sui

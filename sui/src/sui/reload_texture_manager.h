// sui::reload_texture_manager: makes GL textures again after the GL context was lost or the
// application restarted, for two families: the engine textures whose reload record the UI's image
// loader wrote (re-decoded from their source into the same texture objects) and the textures of the
// registered providers (the glyph atlases, re-rendered). Textures without such a record (made from
// memory, or by the engine's own texture cache, which rebuilds itself) are never touched.
//
// At once (reload_all_textures), or over frames (smooth_reload_all_textures, one slice per update)
// within a budget in milliseconds: textures first, checked after each one, then providers' textures in
// what the slice has left (a slice with no engine textures left makes at least one); a negative budget
// is no limit. Each slice reports the progress, and the end the completion, to named script functions.
//
// The process-wide instance is made on first use and never destroyed. GL thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/texture2d.h"
#include "sui/texture_provider.h"

namespace sui {

// Calls the script function fn(p) (a dotted name); the result is the boolean it returned, true when it
// returned none or the call failed, false when fn is not a function.
bool script_process_reload_texture(const char* fn, float p);

class reload_texture_manager {
public:
    // An engine texture waiting for its reload, with its object id: the address alone could be a new
    // texture made where a freed one was.
    struct pending_texture {
        engine::texture2d* texture;
        unsigned pid;
    };
    struct pending_provided {
        texture_provider* provider;
        texture_provider::texture_key key;
    };
    using texture_list = clib::list<pending_texture>;
    using provided_list = clib::list<pending_provided>;

    reload_texture_manager() = default;
    reload_texture_manager(const reload_texture_manager&) = delete;
    reload_texture_manager& operator=(const reload_texture_manager&) = delete;

    static reload_texture_manager& get_instance();

    // A provider registered twice counts once; removal also drops its pending textures.
    void add_provider(texture_provider* provider);
    void remove_provider(texture_provider* provider);

    // Drops and makes again every texture of both families now.
    void reload_all_textures();
    // Budget -1: reload_all_textures, progress 1.0, completion. Otherwise takes the textures of both
    // families as pending, drops their GL textures and starts the slices. Null names are stored empty.
    void smooth_reload_all_textures(int budget_ms, const char* progress, const char* complete);
    // One slice while a smooth reload runs.
    void update(unsigned tick);
    // Drops the GL texture of every texture of both families (no reload).
    void clear_all_textures();

    void load_all_texture_by_time(int budget_ms);
    // Budget -1: makes every texture of the list again, leaving the list as it is; returns -1.
    // Otherwise takes textures off the front (skipping destroyed ones) until the time spent reaches the
    // budget (any other negative: until the list is empty); returns the milliseconds spent.
    int load_bitmap_texture(texture_list& list, int budget_ms);
    int load_font_texture(provided_list& list, int budget_ms);

    bool contains_by_cache(const pending_texture& t) const;
    bool contains_by_cache(const pending_provided& t) const;

    void call_script_process(float x);
    void call_script_complete();

    int get_total() const { return total_; }
    std::size_t pending_count() const { return textures_.size() + provided_.size(); }

private:
    // The live engine textures that carry the image loader's record, in creation order.
    static texture_list loader_textures();
    provided_list provided_textures();
    // Decodes the texture's source again into the same object (record flag off).
    static void remake(engine::texture2d* texture);

    clib::vector<texture_provider*> providers_;
    texture_list textures_;
    provided_list provided_;
    int total_ = 0;
    int budget_ = -1;
    clib::string progress_;
    clib::string complete_;
};

}  // namespace sui

// sui::stexture_manager: creates UI textures and, with lazy loading on, defers their decoding. A lazy
// texture only records where its bytes lie; update(), once per frame, loads lazy textures from the front
// of the list within a time budget (at least one per frame; a negative budget loads them all) and tells
// each texture's listeners when it has been processed, also when the load failed.
//
// The list holds no references: a texture released while lazy leaves it (stexture::del_ref) and never
// loads. An entry leaves the list before its listeners run, so a listener may add, remove or release
// textures. The process-wide instance is made on first use and never destroyed. GL thread only.
#pragma once

#include <cstddef>

#include "core/memory_allocator.h"
#include "sui/stexture.h"

namespace sui {

class stexture_load_listener {
public:
    virtual ~stexture_load_listener() = default;
    // The lazy texture has been processed (its prototype is still empty when the load failed).
    virtual void stexture_loaded(stexture* texture) = 0;
};

// Where a lazy texture's bytes lie: a whole file by name (whole_file 1), or length bytes at offset in it.
struct _texure_position_info {
    unsigned char whole_file = 0;
    clib::string path;
    int offset = 0;
    int length = 0;
    stexture_type kind = stexture_type_png;
};

class stexture_manager {
public:
    stexture_manager() = default;
    stexture_manager(const stexture_manager&) = delete;
    stexture_manager& operator=(const stexture_manager&) = delete;

    static stexture_manager& get_instance();

    // Each returns a new texture with one reference for the caller, or null. The bytes of data lie at
    // offset in the file path (lazy when the switch is on); null for null data or a zero length.
    stexture* load_texture_ex(const char* data, unsigned length, stexture_type kind, const char* path,
                              int offset);
    // A whole image file by logical name (lazy when the switch is on); null for an empty name.
    stexture* load_texture(const char* path);
    // Decoded at once, without a reload record.
    stexture* load_texture(const char* data, unsigned length, stexture_type kind);

    void add_lazy_object(stexture* texture, const _texure_position_info& position);
    // Takes a lazy texture off the list without calling its listeners.
    void remove_lazy_object(stexture* texture);
    // For a lazy texture only; no duplicate check.
    void add_lazy_loaded_listener(stexture* texture, stexture_load_listener* listener);
    // Removes the first matching listener of a lazy texture.
    void remove_lazy_loaded_listener(stexture* texture, stexture_load_listener* listener);

    void update();

    void set_lazy(bool on) { lazy_ = on; }
    bool get_lazy() const { return lazy_; }
    void set_lazy_budget(int ms) { lazy_budget_ = ms; }
    int get_lazy_budget() const { return lazy_budget_; }
    std::size_t lazy_count() const { return lazy_list_.size(); }

private:
    struct lazy_entry {
        stexture* texture;
        _texure_position_info position;
        clib::list<stexture_load_listener*> listeners;
    };
    clib::list<lazy_entry>::iterator find(stexture* texture);
    // Loads the texture from its recorded place (the prototype stays empty on failure).
    static void load(stexture* texture, const _texure_position_info& position);

    bool lazy_ = true;
    int lazy_budget_ = 2;
    clib::list<lazy_entry> lazy_list_;
};

}  // namespace sui

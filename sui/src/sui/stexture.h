// sui::stexture: the reference-counted UI texture that records and widgets share, around one engine
// texture (its prototype, on which it holds one engine reference). It is made at once from image bytes
// or a file, or lazily: it then only records where its bytes lie and sui::stexture_manager loads it in
// a later frame.
//
// Its last release does not destroy it: the last release (clib::refobject's hook) hands it to the
// deferred release queue (sui::sui_release_manager), where it waits with a count of 0 until the queue's
// own release, which finds the count at 0, destroys it. Taking a reference on a texture whose count has
// reached 0 is a holder's fault and is logged; giving that reference back leaves the texture queued.
//
// g_sui_tex_count and g_sui_tex_size count the prototypes set and their estimated bytes (width x height
// x the bytes per pixel of the engine's pixel-format code).
//
// GL thread only (the count itself may be changed from any thread).
#pragma once

#include <atomic>

#include "core/object.h"
#include "platform/engine/texture2d.h"
#include "sui/bitmap_util.h"

extern int g_sui_tex_count;
extern int g_sui_tex_size;

namespace sui {

// The texture kind byte of UI libraries.
enum stexture_type {
    stexture_type_png = 0,
    stexture_type_jpg = 1,
    stexture_type_pvr = 2,
    stexture_type_pvr_ccz = 3,
    stexture_type_ati = 4,
    stexture_type_ati_minz = 5,
    stexture_type_dds = 6,
    stexture_type_dds_minz = 7,
    stexture_type_etc = 8,
    stexture_type_etc_minz = 9,
};

// Bytes a prototype of w x h pixels in the engine pixel-format code counts in g_sui_tex_size.
int stexture_estimated_bytes(int width, int height, int format_code);

class stexture : public clib::refobject {
public:
    stexture() = default;
    // Releases the prototype (clear()).
    ~stexture() override;

    // Logs a reference taken at count 0 (other than the queue's own), then counts it.
    void add_ref() override;

    // The bytes lie at offset in the logical file path. Lazy when allowed and the manager's switch is on
    // (the bytes are read again when it loads); else decoded now with a reload record. False for an
    // unknown kind or a failed load.
    bool init_texture_ex(const char* data, unsigned length, stexture_type kind, const char* path, int offset,
                         bool lazy_allowed);
    // A whole image file by its logical name, lazily as above.
    bool init_texture(const char* path, bool lazy_allowed);
    // Decoded now, without a reload record (the bytes live nowhere a reload could find them).
    bool init_texture(const char* data, unsigned length, stexture_type kind);

    // Replaces the prototype (an engine reference taken on the new one).
    void set_prototype(engine::texture2d* texture);
    engine::texture2d* get_prototype() const { return prototype_; }
    // Releases the prototype; the counters fall only when this texture held its last reference.
    virtual void clear();
    // The prototype's content size; 0, 0 without one.
    void get_size(int& width, int& height) const;
    // The texture kind as a bitmap type; false for an unknown kind.
    virtual bool convert_type(stexture_type kind, bitmap_util::bitmap_type& type);

    bool is_lazy() const { return lazy_; }
    void set_lazy(bool lazy) { lazy_ = lazy; }

protected:
    // The first last release queues the texture (count 0, off the lazy list); the queue's release
    // destroys it.
    void last_release(int before) override;

private:
    // Makes the prototype from a decoded info; false when creation fails (the decoded data disposed).
    bool adopt_decoded(bitmap_info& info, bool set_record);

    // Set while the last release hands the texture to the queue, whose add_ref at count 0 is expected.
    std::atomic<bool> queueing_{false};
    // Set once the texture has been handed to the queue.
    std::atomic<bool> queued_{false};
    engine::texture2d* prototype_ = nullptr;
    bool lazy_ = false;
};

}  // namespace sui

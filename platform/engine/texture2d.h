// engine::texture2d: one GL texture object and what is needed to make it again. It is made from a
// decoded image or from raw pixels (RGBA8888, RGB888, or A8 for glyph atlases, which can be updated in
// parts). drop_gl_texture() deletes the GL texture and keeps the object, so that its owner can fill
// the same object again after the GL context was lost; the reload record is what the owner stored on
// it to know how. Every live texture is listed, in order of creation, in a global list.
//
// Sizes: textures are made at the picture's own size (GL ES 2.0 takes any size with clamped edges and
// no mipmaps), so the pixel size equals the content size. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include "core/memory_allocator.h"
#include "platform/engine/ref_object.h"
#include "platform/engine/types.h"

namespace engine {

class image;

// Pixel-format codes. Bytes per pixel: 4, 3, 1.
enum pixel_format { pixel_format_rgba8888 = 0, pixel_format_rgb888 = 1, pixel_format_a8 = 2 };

// How the owner makes this texture again: a whole file by name (plain_file true) or the bytes at
// offset (length bytes) inside the file path, decoded as the owner's bitmap type.
struct reload_record {
    bool plain_file = false;
    clib::string path;
    int offset = 0;
    int length = 0;
    int bitmap_type = 0;
    // Set by the UI's image loader, which alone can read such a record back; records the engine's own
    // texture cache writes (real file paths) leave it false.
    bool ui_loader = false;
};

class texture2d : public ref_object {
public:
    // A new texture has no GL texture and is added to the live list.
    texture2d();
    ~texture2d() override;

    // Makes (or makes again, in this object) the GL texture. false for a null pointer, a size below 1,
    // pixel data beyond the allocation cap, or a GL failure; the object is then left without a GL texture.
    bool init_with_data(const void* data, pixel_format format, int width, int height);
    bool init_with_image(const image* img);
    // Replaces a rectangle of the pixels (same format, rows tightly packed); false outside the texture.
    bool update_sub_image(const void* data, int x, int y, int width, int height);
    // Deletes the GL texture (one of a lost context is only forgotten) and keeps the object.
    void drop_gl_texture();

    // The GL name, 0 without a GL texture; a texture made in a lost GL context has none.
    GLuint get_name() const { return has_gl_texture() ? name_ : 0; }
    bool has_gl_texture() const;
    pixel_format get_pixel_format() const { return format_; }
    int get_pixels_wide() const { return width_; }
    int get_pixels_high() const { return height_; }
    size get_content_size() const { return {float(width_), float(height_)}; }
    static int bytes_per_pixel(pixel_format format);

    // The reload record, null until set_reload_record.
    void set_reload_record(const reload_record& record);
    const reload_record* get_reload_record() const { return has_record_ ? &record_ : nullptr; }

    // Every live texture in order of creation (a copy: callers may release textures while walking it).
    static clib::vector<texture2d*> get_live_textures();
    static bool is_live(const texture2d* t);
    static unsigned live_count();

private:
    GLuint name_ = 0;
    unsigned generation_ = 0;
    pixel_format format_ = pixel_format_rgba8888;
    int width_ = 0;
    int height_ = 0;
    reload_record record_;
    bool has_record_ = false;
    clib::list<texture2d*>::iterator live_entry_;
};

}  // namespace engine

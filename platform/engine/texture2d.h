// engine::texture2d: one GL texture object and what is needed to make it again. It is made from a
// decoded image, from raw pixels of an uncompressed format (A8 glyph atlases can be updated in parts),
// or from a parsed texture file (engine::texture_data: compressed blocks or raw pixels, with levels).
// drop_gl_texture() deletes the GL texture and keeps the object, so that its owner can fill the same
// object again after the GL context was lost; the reload record is what the owner stored on it to know
// how. Every live texture is listed, in order of creation, in a global list. Every creation records the
// context generation, and a GL name only ever dies through gl_state::delete_texture, so a name made in
// a lost context is forgotten, never deleted (the new context may have given it to another texture).
//
// Sizes: textures are made at the picture's own size (GL ES 2.0 takes any size with clamped edges), so
// the pixel size equals the content size. Levels are used only for a power-of-two texture whose chain
// reaches 1 x 1 (ES 2.0 samples an incomplete chain black); otherwise level 0 alone. GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

#include "core/memory_allocator.h"
#include "platform/engine/ref_object.h"
#include "platform/engine/types.h"

namespace engine {

class image;
class texture_data;

// Pixel-format codes. A code's place in the UI's bytes-per-pixel estimate (4, 3, 1, 1, 1, 2, 2, 1, 0.5,
// 0.25, 0.5, 1, 1, 1, 1, 2 for codes 0 to 15, 1 above) matches the format's size where a code was free.
// 16-bit formats are little-endian shorts as GL takes them (R in the high bits).
enum pixel_format {
    pixel_format_rgba8888 = 0,
    pixel_format_rgb888 = 1,
    pixel_format_a8 = 2,
    pixel_format_l8 = 3,
    pixel_format_dxt3 = 4,
    pixel_format_rgba4444 = 5,
    pixel_format_rgba5551 = 6,
    pixel_format_dxt5 = 7,
    pixel_format_pvrtc4 = 8,
    pixel_format_pvrtc2 = 9,
    pixel_format_dxt1 = 10,
    pixel_format_atc_explicit_alpha = 11,
    pixel_format_atc_interpolated_alpha = 12,
    pixel_format_rgb565 = 15,
    pixel_format_la88 = 16,
    pixel_format_etc1 = 17,
    pixel_format_atc_rgb = 18,
};

// Bits per pixel of a format (4 for DXT1, ETC1, ATC RGB and PVRTC 4 bpp; 2 for PVRTC 2 bpp); 0 for a
// value that is no format.
int bits_per_pixel(pixel_format format);
bool is_compressed(pixel_format format);
// Bytes of one level of width x height pixels (compressed formats in whole blocks; PVRTC at least
// 2 x 2 blocks); 0 for a value that is no format.
std::uint64_t level_size(pixel_format format, std::uint64_t width, std::uint64_t height);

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
    // Makes the GL texture of a parsed texture file, all levels or level 0 (see above). false without
    // any GL call for a compressed format the configuration does not report (engine::configuration),
    // a size above the maximum texture size or data without levels; false after a GL error too. The
    // data stays the caller's.
    bool init_with_texture_data(const texture_data* data);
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
    // Levels given to GL (1 without mipmaps).
    int get_levels() const { return levels_; }
    size get_content_size() const { return {float(width_), float(height_)}; }
    // Bytes per pixel of an uncompressed format, 0 for a compressed one.
    static int bytes_per_pixel(pixel_format format);

    // The reload record, null until set_reload_record.
    void set_reload_record(const reload_record& record);
    const reload_record* get_reload_record() const { return has_record_ ? &record_ : nullptr; }

    // Every live texture in order of creation (a copy: callers may release textures while walking it).
    static clib::vector<texture2d*> get_live_textures();
    static bool is_live(const texture2d* t);
    static unsigned live_count();

private:
    // Generates and binds a name and records it with the current generation.
    bool begin_gl_texture(GLenum min_filter);
    bool end_gl_texture();

    GLuint name_ = 0;
    unsigned generation_ = 0;
    pixel_format format_ = pixel_format_rgba8888;
    int width_ = 0;
    int height_ = 0;
    int levels_ = 0;
    reload_record record_;
    bool has_record_ = false;
    clib::list<texture2d*>::iterator live_entry_;
};

}  // namespace engine

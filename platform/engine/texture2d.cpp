/*
 * Creates GL texture objects, fills them and keeps the list of live ones. Both upload paths run
 * the same sequence: drop the old GL texture, check the input, let begin_gl_texture() make a name
 * and set its filters, upload, and let end_gl_texture() judge the result by the GL error flag.
 * That works only because old errors are cleared at the start. A name is kept with the context
 * generation it was made in and counts only while that generation is current.
 */
#include "platform/engine/texture2d.h"

#include <cstdint>

#include "core/limits.h"
#include "core/singleton.h"
#include "platform/engine/application.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/image.h"
#include "platform/engine/texture_data.h"

namespace engine {

namespace {

// Never destroyed, so that textures released during process exit can still leave it.
clib::list<texture2d*>& live_list() {
    return clib::singleton<clib::list<texture2d*>>::get_instance();
}

void clear_gl_errors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// GL's format and type of an uncompressed pixel format.
struct gl_pixels {
    GLenum format;
    GLenum type;
};

gl_pixels gl_pixels_of(pixel_format f) {
    switch (f) {
        case pixel_format_rgb888:
            return {GL_RGB, GL_UNSIGNED_BYTE};
        case pixel_format_a8:
            return {GL_ALPHA, GL_UNSIGNED_BYTE};
        case pixel_format_l8:
            return {GL_LUMINANCE, GL_UNSIGNED_BYTE};
        case pixel_format_la88:
            return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
        case pixel_format_rgba4444:
            return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        case pixel_format_rgba5551:
            return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
        case pixel_format_rgb565:
            return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        // Stands for RGBA8888; compressed formats do not get here, since the callers sort them out
        // first.
        default:
            break;
    }
    return {GL_RGBA, GL_UNSIGNED_BYTE};
}

// GL's compressed format of a parsed texture, and whether the configuration reports it.
bool gl_compressed_format(pixel_format f, bool alpha, GLenum& out) {
    const configuration& c = configuration::get_instance();
    switch (f) {
        case pixel_format_dxt1:
            out = alpha ? 0x83F1 : 0x83F0;
            return c.supports_s3tc();
        case pixel_format_dxt3:
            out = 0x83F2;
            return c.supports_s3tc();
        case pixel_format_dxt5:
            out = 0x83F3;
            return c.supports_s3tc();
        case pixel_format_etc1:
            out = 0x8D64;
            return c.supports_etc();
        case pixel_format_pvrtc4:
            out = alpha ? 0x8C02 : 0x8C00;
            return c.supports_pvrtc();
        case pixel_format_pvrtc2:
            out = alpha ? 0x8C03 : 0x8C01;
            return c.supports_pvrtc();
        case pixel_format_atc_rgb:
            out = 0x8C92;
            return c.supports_atitc();
        case pixel_format_atc_explicit_alpha:
            out = 0x8C93;
            return c.supports_atitc();
        case pixel_format_atc_interpolated_alpha:
            out = 0x87EE;
            return c.supports_atitc();
        default:
            return false;
    }
}

bool is_power_of_two(int n) {
    // n & (n - 1) clears the lowest set bit: 64 & 63 is 0, 96 & 95 is 64.
    return n > 0 && (n & (n - 1)) == 0;
}

// Counts the levels down to 1 x 1 by halving the longer side: 256 x 64 gives 9.
int full_chain(int width, int height) {
    int side = width > height ? width : height;
    int n = 1;
    while (side > 1) side >>= 1, ++n;
    return n;
}

// GL takes each row to start at a multiple of this alignment, while the rows here are packed.
// RGB888 at width 5 has 15-byte rows and needs 1; at width 4 it has 12-byte rows and can use 4.
void set_unpack_alignment(pixel_format f, int width) {
    int row = width * texture2d::bytes_per_pixel(f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, row % 4 == 0 ? 4 : 1);
}

int max_texture_size() {
    int size = configuration::get_instance().get_max_texture_size();
    if (size > 0) return size;
    GLint queried = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &queried);
    return queried;
}

}  // namespace

texture2d::texture2d() {
    live_list().push_back(this);
    // List iterators stay valid while other entries come and go, so the destructor erases its
    // entry without a search.
    live_entry_ = std::prev(live_list().end());
}

texture2d::~texture2d() {
    drop_gl_texture();
    live_list().erase(live_entry_);
}

int texture2d::bytes_per_pixel(pixel_format format) {
    return is_compressed(format) ? 0 : bits_per_pixel(format) / 8;
}

bool texture2d::begin_gl_texture(GLenum min_filter) {
    clear_gl_errors();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    name_ = name;
    // Stored together with the name, so drop_gl_texture() can pass on the right pair after a
    // failed upload as well.
    generation_ = gl_state::context_generation();
    gl_state::bind_texture_2d(name);
    // Must fit the levels uploaded: a mipmap filter on level 0 alone would leave the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(min_filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

bool texture2d::end_gl_texture() {
    if (glGetError() == GL_NO_ERROR) return true;
    drop_gl_texture();
    return false;
}

bool texture2d::init_with_data(const void* data, pixel_format format, int width, int height) {
    drop_gl_texture();
    if (!data || width < 1 || height < 1 || bits_per_pixel(format) == 0 || is_compressed(format))
        return false;
    if (level_size(format, std::uint64_t(width), std::uint64_t(height)) > clib::max_input_alloc) return false;
    int max_size = max_texture_size();
    if (width > max_size || height > max_size) return false;
    if (!begin_gl_texture(GL_LINEAR)) return false;
    set_unpack_alignment(format, width);
    gl_pixels p = gl_pixels_of(format);
    // ES 2.0 wants the internal format equal to the format, so p.format is passed twice.
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(p.format), width, height, 0, p.format, p.type, data);
    format_ = format;
    width_ = width;
    height_ = height;
    levels_ = 1;
    return end_gl_texture();
}

bool texture2d::init_with_texture_data(const texture_data* data) {
    drop_gl_texture();
    if (!data || !data->is_valid()) return false;
    const pixel_format format = data->get_pixel_format();
    const bool compressed = is_compressed(format);
    GLenum gl_format = 0;
    if (compressed && !gl_compressed_format(format, data->has_alpha(), gl_format)) return false;
    const int width = data->get_width();
    const int height = data->get_height();
    int max_size = max_texture_size();
    if (width > max_size || height > max_size) return false;
    // Levels only for a power-of-two texture whose chain reaches 1 x 1.
    int levels = data->get_levels();
    // 256 x 256 needs 9 levels; with 8 the chain is incomplete and only level 0 is used.
    if (levels != full_chain(width, height) || !is_power_of_two(width) || !is_power_of_two(height))
        levels = 1;
    if (!begin_gl_texture(levels > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR)) return false;
    for (int i = 0; i < levels; ++i) {
        const texture_level& l = data->get_level(i);
        if (compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, gl_format, l.width, l.height, 0, GLsizei(l.length),
                                   l.data);
        } else {
            // Set again per level because rows shrink: RGB888 at width 4 has 12-byte rows, at
            // width 2 only 6.
            set_unpack_alignment(format, l.width);
            gl_pixels p = gl_pixels_of(format);
            glTexImage2D(GL_TEXTURE_2D, i, GLint(p.format), l.width, l.height, 0, p.format, p.type, l.data);
        }
    }
    format_ = format;
    width_ = width;
    height_ = height;
    levels_ = levels;
    return end_gl_texture();
}

bool texture2d::init_with_image(const image* img) {
    // An image without pixels, such as a text of width 0, ends here.
    if (!img || !img->get_data()) {
        drop_gl_texture();
        return false;
    }
    return init_with_data(img->get_data(), img->has_alpha() ? pixel_format_rgba8888 : pixel_format_rgb888,
                          img->get_width(), img->get_height());
}

bool texture2d::update_sub_image(const void* data, int x, int y, int width, int height) {
    if (!has_gl_texture() || !data || is_compressed(format_) || x < 0 || y < 0 || width < 1 || height < 1)
        return false;
    // Widened to 64 bits so that the sum cannot overflow: 2147483647 + 1 does not fit an int.
    if (std::int64_t(x) + width > width_ || std::int64_t(y) + height > height_) return false;
    clear_gl_errors();
    gl_state::bind_texture_2d(name_);
    set_unpack_alignment(format_, width);
    gl_pixels p = gl_pixels_of(format_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, p.format, p.type, data);
    // A failed update keeps the texture, unlike a failed creation.
    return glGetError() == GL_NO_ERROR;
}

bool texture2d::has_gl_texture() const {
    // After a context loss name_ may still be nonzero; the generation mismatch makes it count as
    // none.
    return name_ != 0 && generation_ == gl_state::context_generation();
}

void texture2d::drop_gl_texture() {
    gl_state::delete_texture(name_, generation_);
    // Cleared so that a later drop cannot pass the same name again. Size, format, levels and
    // reload record stay for whoever refills the object.
    name_ = 0;
}

void texture2d::set_reload_record(const reload_record& record) {
    record_ = record;
    has_record_ = true;
}

clib::vector<texture2d*> texture2d::get_live_textures() {
    // The pointers carry no reference: a caller that releases textures while walking the copy can
    // test each with is_live() before using it.
    const auto& live = live_list();
    return clib::vector<texture2d*>(live.begin(), live.end());
}

bool texture2d::is_live(const texture2d* t) {
    for (texture2d* each : live_list()) {
        // Compares addresses without dereferencing t, so a pointer to a destroyed texture may be
        // passed; a new texture at the same address would match.
        if (each == t) return true;
    }
    return false;
}

unsigned texture2d::live_count() {
    return unsigned(live_list().size());
}

}  // namespace engine

#include "platform/engine/texture2d.h"

#include <cstdint>

#include "core/limits.h"
#include "core/singleton.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/image.h"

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

GLenum gl_format(pixel_format f) {
    switch (f) {
        case pixel_format_rgb888:
            return GL_RGB;
        case pixel_format_a8:
            return GL_ALPHA;
        case pixel_format_rgba8888:
            break;
    }
    return GL_RGBA;
}

void set_unpack_alignment(pixel_format f, int width) {
    int row = width * texture2d::bytes_per_pixel(f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, row % 4 == 0 ? 4 : 1);
}

}  // namespace

texture2d::texture2d() {
    live_list().push_back(this);
    live_entry_ = std::prev(live_list().end());
}

texture2d::~texture2d() {
    drop_gl_texture();
    live_list().erase(live_entry_);
}

int texture2d::bytes_per_pixel(pixel_format format) {
    switch (format) {
        case pixel_format_rgb888:
            return 3;
        case pixel_format_a8:
            return 1;
        case pixel_format_rgba8888:
            break;
    }
    return 4;
}

bool texture2d::init_with_data(const void* data, pixel_format format, int width, int height) {
    drop_gl_texture();
    if (!data || width < 1 || height < 1) return false;
    if (std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytes_per_pixel(format)) >
        clib::max_input_alloc) {
        return false;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width > max_size || height > max_size) return false;
    clear_gl_errors();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    gl_state::bind_texture_2d(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    set_unpack_alignment(format, width);
    GLenum f = gl_format(format);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(f), width, height, 0, f, GL_UNSIGNED_BYTE, data);
    name_ = name;
    generation_ = gl_state::context_generation();
    format_ = format;
    width_ = width;
    height_ = height;
    if (glGetError() != GL_NO_ERROR) {
        drop_gl_texture();
        return false;
    }
    return true;
}

bool texture2d::init_with_image(const image* img) {
    if (!img || !img->get_data()) {
        drop_gl_texture();
        return false;
    }
    return init_with_data(img->get_data(), img->has_alpha() ? pixel_format_rgba8888 : pixel_format_rgb888,
                          img->get_width(), img->get_height());
}

bool texture2d::update_sub_image(const void* data, int x, int y, int width, int height) {
    if (!has_gl_texture() || !data || x < 0 || y < 0 || width < 1 || height < 1) return false;
    if (std::int64_t(x) + width > width_ || std::int64_t(y) + height > height_) return false;
    clear_gl_errors();
    gl_state::bind_texture_2d(name_);
    set_unpack_alignment(format_, width);
    GLenum f = gl_format(format_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, f, GL_UNSIGNED_BYTE, data);
    return glGetError() == GL_NO_ERROR;
}

bool texture2d::has_gl_texture() const {
    return name_ != 0 && generation_ == gl_state::context_generation();
}

void texture2d::drop_gl_texture() {
    gl_state::delete_texture(name_, generation_);
    name_ = 0;
}

void texture2d::set_reload_record(const reload_record& record) {
    record_ = record;
    has_record_ = true;
}

clib::vector<texture2d*> texture2d::get_live_textures() {
    const auto& live = live_list();
    return clib::vector<texture2d*>(live.begin(), live.end());
}

bool texture2d::is_live(const texture2d* t) {
    for (texture2d* each : live_list()) {
        if (each == t) return true;
    }
    return false;
}

unsigned texture2d::live_count() {
    return unsigned(live_list().size());
}

}  // namespace engine

/*
 * Wraps one engine texture for the UI, tallies its estimated memory and puts off its own
 * destruction. The loaders that know a file path either leave an entry with stexture_manager,
 * which later calls the same loader with lazy_allowed false, or decode at once. Decoded images
 * pass through adopt_decoded, which creates the engine texture and hands it to set_prototype.
 * Destruction takes two releases: the first queues the object, the second deletes it, and the
 * destructor gives the engine texture back through clear().
 */
#include "sui/stexture.h"

#include "core/log.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"

int g_sui_tex_count = 0;
int g_sui_tex_size = 0;

namespace sui {

// Multiplies in double because some factors are fractions, then truncates: 256 x 128 in code 9
// gives 32768 * 0.25 = 8192, and 3 x 3 in code 8 gives 4.5, counted as 4. A code outside 0 to 15
// counts one byte per pixel.
int stexture_estimated_bytes(int width, int height, int format_code) {
    static const double factor[16] = {4, 3, 1, 1, 1, 2, 2, 1, 0.5, 0.25, 0.5, 1, 1, 1, 1, 2};
    double f = format_code >= 0 && format_code < 16 ? factor[format_code] : 1;
    return int(double(width) * double(height) * f);
}

namespace {

int estimated_bytes(const engine::texture2d* t) {
    return stexture_estimated_bytes(t->get_pixels_wide(), t->get_pixels_high(), int(t->get_pixel_format()));
}

}  // namespace

stexture::~stexture() {
    clear();
}

void stexture::add_ref() {
    // queueing_ is true only while last_release runs add_object, so the reference taken there at
    // count 0 is not logged.
    if (get_ref() <= 0 && !queueing_.load())
        clib::log::print_error("[stexture] add_ref of a released texture %u (count %d)", get_pid(),
                               get_ref());
    refobject::add_ref();
}

void stexture::last_release(int before) {
    // A count already at 0 means the queue is giving up its entry; an ordinary last release
    // arrives with 1 and goes on below.
    if (before <= 0) {
        delete this;
        return;
    }
    // A holder that took a reference at count 0 gave it back: the queue's entry still holds the texture.
    if (queued_.exchange(true)) return;
    queueing_.store(true);
    sui_release_manager::get_instance().add_object(this);
    queueing_.store(false);
    // The queue's reference is not counted: the texture waits at count 0.
    drop_count();
    // The lazy list holds a bare pointer, so an entry left there would make update() load, or
    // after the delete even touch, a released texture.
    stexture_manager::get_instance().remove_lazy_object(this);
}

bool stexture::convert_type(stexture_type kind, bitmap_util::bitmap_type& type) {
    // Indexed by the value of stexture_type, so the order must follow that enum; 10 or -1 is
    // rejected and leaves type unchanged.
    static const bitmap_util::bitmap_type map[] = {
        bitmap_util::bitmap_type_png, bitmap_util::bitmap_type_jpg,
        bitmap_util::bitmap_type_pvr, bitmap_util::bitmap_type_pvr_ccz,
        bitmap_util::bitmap_type_ati, bitmap_util::bitmap_type_ati_minz,
        bitmap_util::bitmap_type_dds, bitmap_util::bitmap_type_dds_minz,
        bitmap_util::bitmap_type_etc, bitmap_util::bitmap_type_etc_minz,
    };
    int k = int(kind);
    if (k < 0 || k >= int(sizeof map / sizeof map[0])) return false;
    type = map[k];
    return true;
}

bool stexture::adopt_decoded(bitmap_info& info, bool set_record) {
    if (!bitmap_util::create_texture(info, nullptr, set_record)) {
        bitmap_util::dispose_data(info);
        return false;
    }
    set_prototype(info.texture);
    bitmap_util::dispose_tex(info);
    return true;
}

bool stexture::init_texture_ex(const char* data, unsigned length, stexture_type kind, const char* path,
                               int offset, bool lazy_allowed) {
    bitmap_util::bitmap_type type;
    // Checked before the lazy branch so that an unknown kind fails here and not in a later frame.
    if (!convert_type(kind, type)) return false;
    stexture_manager& manager = stexture_manager::get_instance();
    if (lazy_allowed && manager.get_lazy()) {
        _texure_position_info position;
        position.whole_file = 0;
        position.path = path ? path : "";
        position.offset = offset;
        position.length = int(length);
        position.kind = kind;
        manager.add_lazy_object(this, position);
        return true;
    }
    bitmap_info info;
    if (!bitmap_util::load_by_filestream_ex(reinterpret_cast<const unsigned char*>(data), length, type, info,
                                            path, offset)) {
        bitmap_util::dispose_data(info);
        return false;
    }
    return adopt_decoded(info, true);
}

bool stexture::init_texture(const char* path, bool lazy_allowed) {
    if (!path || !*path) return false;
    stexture_manager& manager = stexture_manager::get_instance();
    if (lazy_allowed && manager.get_lazy()) {
        _texure_position_info position;
        position.whole_file = 1;
        position.path = path;
        manager.add_lazy_object(this, position);
        return true;
    }
    bitmap_info info;
    if (!bitmap_util::load_by_file(path, info)) {
        bitmap_util::dispose_data(info);
        return false;
    }
    return adopt_decoded(info, true);
}

bool stexture::init_texture(const char* data, unsigned length, stexture_type kind) {
    bitmap_util::bitmap_type type;
    if (!convert_type(kind, type)) return false;
    bitmap_info info;
    if (!bitmap_util::load_by_filestream(reinterpret_cast<const unsigned char*>(data), length, type, info)) {
        bitmap_util::dispose_data(info);
        return false;
    }
    return adopt_decoded(info, false);
}

void stexture::set_prototype(engine::texture2d* texture) {
    clear();
    if (!texture) return;
    g_sui_tex_count += 1;
    g_sui_tex_size += estimated_bytes(texture);
    texture->add_ref();
    prototype_ = texture;
}

void stexture::clear() {
    if (!prototype_) return;
    // Must be read before del_ref, after which the engine texture may be gone.
    if (prototype_->get_ref() == 1) {
        g_sui_tex_count -= 1;
        g_sui_tex_size -= estimated_bytes(prototype_);
    }
    prototype_->del_ref();
    prototype_ = nullptr;
}

void stexture::get_size(int& width, int& height) const {
    width = prototype_ ? prototype_->get_pixels_wide() : 0;
    height = prototype_ ? prototype_->get_pixels_high() : 0;
}

}  // namespace sui

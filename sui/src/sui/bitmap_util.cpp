/*
 * Decodes image bytes into one typed field of a bitmap_info and later turns that field into a GL
 * texture. The loaders work out the kind and the start of the body, then meet in decode, which
 * parses by kind and leaves the new object in info. create_texture passes info to make_gl, which
 * uses up the decoded field, and then stores the texture and, on request, the reload fields the
 * loader left. dispose_data and dispose_tex release what remains, so a caller may run them after
 * success or failure alike.
 */
#include "sui/bitmap_util.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "sui/resource_bytes.h"

namespace sui {

namespace {

bitmap_util::create_hook g_create_hook = nullptr;
// Atomic because decoding may run on the task worker while another thread sets the hook; the
// create hook is used on the GL thread and is a plain pointer.
std::atomic<bitmap_util::create_hook> g_decode_hook{nullptr};

void log_unsupported(int type) {
    clib::log::print_error("error unsupported format %d\n", type);
}

}  // namespace

void bitmap_util::set_create_hook(create_hook hook) {
    g_create_hook = hook;
}

void bitmap_util::set_decode_hook(create_hook hook) {
    g_decode_hook.store(hook);
}

bitmap_util::bitmap_type bitmap_util::checked_type(int value) {
    // The kinds 0 to 10 are contiguous, so one range test covers them; 11 to 15 lie in the gap
    // before none (16) and are refused like negative values.
    if ((value >= bitmap_type_png && value <= bitmap_type_etc_minz) || value == bitmap_type_none ||
        value == bitmap_type_unknown)
        return bitmap_type(value);
    log_unsupported(value);
    return bitmap_type_none;
}

bitmap_util::bitmap_type bitmap_util::get_bitmap_type(const char* name) {
    if (!name) return bitmap_type_unknown;
    std::size_t n = std::strlen(name);
    // Ten characters plus the terminator fill low exactly. For "ui/button.png" (13 characters) the
    // tail starts at index 3 and is "button.png".
    const char* tail = n > 10 ? name + n - 10 : name;
    char low[11] = {};
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (std::size_t i = 0; tail[i]; ++i) low[i] = char(std::tolower(static_cast<unsigned char>(tail[i])));
    struct ending {
        const char* text;
        bitmap_type type;
    };
    static const ending endings[] = {{".png", bitmap_type_png},  {".jpg", bitmap_type_jpg},
                                     {".jpeg", bitmap_type_jpg}, {".tga", bitmap_type_tga},
                                     {".pvr", bitmap_type_pvr},  {".dds", bitmap_type_dds},
                                     {".ati", bitmap_type_ati},  {".pkm", bitmap_type_etc}};
    // A match anywhere in the tail counts, so "a.pvr.ccz" gives the plain pvr kind, and only a
    // header's file type can turn that into the packed kind. With two endings in the tail the
    // earlier table entry wins.
    for (const ending& e : endings)
        if (std::strstr(low, e.text)) return e.type;
    return bitmap_type_unknown;
}

// A plain shift between two numberings, so both enums must keep their kinds in the same order
// without gaps: file type 10 becomes 3 (pvr) and 17 becomes 10 (etc_minz).
bitmap_util::bitmap_type bitmap_util::from_file_type(int file_type, bitmap_type keep) {
    if (file_type >= clib::file_util::file_type_pvr && file_type <= clib::file_util::file_type_etc_minz)
        return bitmap_type(file_type - clib::file_util::file_type_pvr + bitmap_type_pvr);
    return keep;
}

// Callers add the result to the data pointer and subtract it from the length, so 0 means decoding
// from the first byte. type is written only after both header checks pass, so a rejected header
// leaves the caller's kind alone.
std::uint32_t bitmap_util::headed_body(const unsigned char* data, std::uint32_t length, bitmap_type& type) {
    clib::file_util::file_header h;
    if (!data || !clib::file_util::read_header(data, length, h)) return 0;
    if (clib::file_util::check_header(h, clib::file_util::file_type_any, length) !=
        clib::file_util::header_ok)
        return 0;
    type = from_file_type(h.file_type, type);
    return h.header_size;
}

namespace {

const char load_fn[] = "load_by_filestream";
const char create_fn[] = "create_texture";

// Parses a compressed kind into a new object of T; null (the message logged) on failure.
template <class T>
T* parse(const unsigned char* data, std::uint32_t length, bool packed, const char* failure) {
    auto* t = new T;
    if (!t) return nullptr;
    if (!t->init_with_contents_of_data(data, length, packed)) {
        t->del_ref();
        clib::log::print_error(failure, load_fn);
        return nullptr;
    }
    return t;
}

// Nulling the pointer makes a repeated release harmless, which lets dispose_data run after make_gl
// has already dropped the field.
template <class T>
void drop(T*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

// When p holds a parsed compressed texture: makes t's GL texture of it (made tells whether that worked;
// the messages are logged on failure, the object then stays) and answers true.
template <class T>
bool make_compressed(T*& p, engine::texture2d* t, const char* first, const char* second, bool& made) {
    if (!p) return false;
    made = t->init_with_texture_data(p);
    if (made) {
        drop(p);
    } else {
        // first is a format whose %s takes the function name, while second is finished text and so
        // goes through "%s".
        if (first) clib::log::print_error(first, create_fn);
        if (second) clib::log::print_error("%s", second);
    }
    return true;
}

}  // namespace

bool bitmap_util::decode(const unsigned char* data, std::uint32_t length, int type, bitmap_info& info,
                         bool allow_tga) {
    if (!data || length == 0) return false;
    // The hook is read once into a local, so clearing it from another thread between the test and
    // the call cannot lead to a null call.
    if (create_hook hook = g_decode_hook.load()) hook();
    const bool packed = type == bitmap_type_pvr_ccz || type == bitmap_type_ati_minz ||
                        type == bitmap_type_dds_minz || type == bitmap_type_etc_minz;
    switch (type) {
        case bitmap_type_png:
        case bitmap_type_jpg: {
            auto* img = new engine::image;
            if (!img) return false;
            engine::image_format format =
                type == bitmap_type_png ? engine::image_format_png : engine::image_format_jpg;
            if (!img->init_with_image_data(data, length, format)) {
                img->del_ref();
                if (type == bitmap_type_jpg) clib::log::print_error("load jpg image failed.\n");
                return false;
            }
            // The reference from new passes to info; make_gl or dispose_data gives it back.
            info.image = img;
            return true;
        }
        case bitmap_type_tga: {
            if (!allow_tga) {
                clib::log::print_error("error unsupported image format : tga.");
                return false;
            }
            auto* img = new engine::tga_image;
            if (!img) return false;
            if (!img->init_with_data(data, length)) {
                img->del_ref();
                return false;
            }
            info.tga = img;
            return true;
        }
        case bitmap_type_pvr:
        case bitmap_type_pvr_ccz:
            info.pvr = parse<engine::pvr_texture>(
                data, length, packed,
                packed ? "[bitmap_util] %s pvr_ccz tex initWithContentsOfData failed\n"
                       : "[bitmap_util] %s pvr tex initWithContentsOfData failed\n");
            return info.pvr != nullptr;
        case bitmap_type_ati:
        case bitmap_type_ati_minz:
            info.ati = parse<engine::ati_texture>(data, length, packed,
                                                  "[bitmap_util] %s patitex initWithContentsOfData failed\n");
            return info.ati != nullptr;
        case bitmap_type_dds:
        case bitmap_type_dds_minz:
            info.dds = parse<engine::dds_texture>(data, length, packed,
                                                  "[bitmap_util] %s pddstex initWithContentsOfData failed\n");
            return info.dds != nullptr;
        case bitmap_type_etc:
        case bitmap_type_etc_minz:
            info.etc = parse<engine::etc_texture>(data, length, packed,
                                                  "[bitmap_util] %s petctex initWithContentsOfData failed\n");
            return info.etc != nullptr;
        // Kinds none and unknown end here, for example a name without a known ending whose bytes
        // carry no header.
        default:
            log_unsupported(type);
            return false;
    }
}

bool bitmap_util::load_by_filestream(const unsigned char* data, unsigned length, bitmap_type type,
                                     bitmap_info& info) {
    if (!data || length == 0) return false;
    // May replace the local type with the header's kind. With a 44-byte header and a length of
    // 1044, decoding gets the 1000 bytes from data + 44.
    std::uint32_t skip = headed_body(data, length, type);
    return decode(data + skip, length - skip, type, info, false);
}

bool bitmap_util::load_by_filestream_ex(const unsigned char* data, unsigned length, bitmap_type type,
                                        bitmap_info& info, const char* path, int offset) {
    // The reload fields are filled before the input is checked, so they are set even when this
    // returns false. offset is where data lies within path: with offset 2000 and a 44-byte header,
    // the record says 2044.
    std::uint32_t skip = data ? headed_body(data, length, type) : 0;
    info.plain_file = false;
    info.path = path ? path : "";
    info.offset = offset + int(skip);
    info.length = int(length - skip);
    info.type = type;
    if (!data || length == 0) return false;
    return decode(data + skip, length - skip, type, info, false);
}

bool bitmap_util::load_by_file(const char* name, bitmap_info& info) {
    auto bytes = std::make_shared<resource_bytes>();
    if (!bytes->open(name)) return false;
    bitmap_type type = get_bitmap_type(name);
    std::uint32_t skip = headed_body(bytes->data(), bytes->size(), type);
    info.plain_file = true;
    info.path = name;
    info.offset = int(skip);
    info.length = int(bytes->size() - skip);
    info.type = type;
    // Plain compressed data borrows the bytes: they stay with info until the texture is made.
    info.source = bytes;
    return decode(bytes->data() + skip, bytes->size() - skip, type, info, true);
}

// Tries the fields in a fixed order and uses the first one set. The field is dropped only after
// the texture was made, so a failure leaves it in info.
bool bitmap_util::make_gl(bitmap_info& info, engine::texture2d* t) {
    if (info.image) {
        if (!t->init_with_image(info.image)) return false;
        drop(info.image);
        return true;
    }
    if (info.tga) {
        int depth = info.tga->get_pixel_depth();
        if (depth != 24 && depth != 32) {
            std::printf("error unsupported tga pixelDepth %d\n", depth);
            return false;
        }
        engine::pixel_format format =
            depth == 24 ? engine::pixel_format_rgb888 : engine::pixel_format_rgba8888;
        if (!t->init_with_data(info.tga->get_data(), format, info.tga->get_width(), info.tga->get_height()))
            return false;
        drop(info.tga);
        return true;
    }
    bool made = false;
    // make_compressed answers true for a field that is set, even if creation failed, so the chain
    // stops there and made carries the real result.
    if (make_compressed(info.pvr, t, nullptr, "error unsupported pvr texture data.\n", made) ||
        make_compressed(info.dds, t, "[bitmap_util] %s pddstex createGLTexture failed\n",
                        "error unsupported dds texture data.\n", made) ||
        make_compressed(info.ati, t, "[bitmap_util] %s patitex createGLTexture failed\n",
                        "error unsupported ati texture data.\n", made) ||
        make_compressed(info.etc, t, "[bitmap_uitl] %s petctex createGLTexture failed\n", nullptr, made))
        return made;
    return false;
}

bool bitmap_util::create_texture(bitmap_info& info, engine::texture2d* target, bool set_record) {
    if (g_create_hook) g_create_hook();
    if (!info.image && !info.tga && !info.pvr && !info.dds && !info.ati && !info.etc) return false;
    engine::texture2d* t = target;
    if (t) {
        // Gives both branches one reference of their own: on failure del_ref undoes just that one,
        // on success it becomes info's.
        t->add_ref();
    } else {
        t = new engine::texture2d;
        if (!t) return false;
    }
    if (!make_gl(info, t)) {
        t->del_ref();
        return false;
    }
    // Only now may the bytes go, since a compressed object parsed from plain data pointed into
    // them until make_gl was done.
    info.source.reset();
    // The old reference goes after the new one is held. If target is already info.texture with a
    // count of 1, it goes to 2 and back to 1 instead of being destroyed.
    if (info.texture) info.texture->del_ref();
    info.texture = t;
    if (set_record) {
        engine::reload_record r;
        r.plain_file = info.plain_file;
        r.path = info.path;
        r.offset = info.offset;
        r.length = info.length;
        r.bitmap_type = info.type;
        r.ui_loader = true;
        t->set_reload_record(r);
    }
    return true;
}

void bitmap_util::dispose_tex(bitmap_info& info) {
    if (info.texture) info.texture->del_ref();
    info.texture = nullptr;
}

// The parsed objects are released before source because they may borrow its bytes. The texture is
// left alone.
void bitmap_util::dispose_data(bitmap_info& info) {
    drop(info.image);
    drop(info.tga);
    drop(info.pvr);
    drop(info.dds);
    drop(info.ati);
    drop(info.etc);
    info.source.reset();
}

// Ask between decoding and create_texture, which drops the decoded field and so makes this 0. A 64
// x 32 image gives 2048; dds, ati and etc data count as 0.
int bitmap_util::get_acreage(const bitmap_info& info) {
    if (info.image) return info.image->get_width() * info.image->get_height();
    if (info.tga) return info.tga->get_width() * info.tga->get_height();
    if (info.pvr) return info.pvr->get_width() * info.pvr->get_height();
    return 0;
}

}  // namespace sui

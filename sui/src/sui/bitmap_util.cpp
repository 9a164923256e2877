#include "sui/bitmap_util.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "core/log.h"
#include "sui/resource_bytes.h"

namespace sui {

namespace {

bitmap_util::create_hook g_create_hook = nullptr;
std::atomic<bitmap_util::create_hook> g_decode_hook{nullptr};

}  // namespace

void bitmap_util::set_create_hook(create_hook hook) {
    g_create_hook = hook;
}

void bitmap_util::set_decode_hook(create_hook hook) {
    g_decode_hook.store(hook);
}

bitmap_util::bitmap_type bitmap_util::get_bitmap_type(const char* name) {
    if (!name) return bitmap_type_unknown;
    std::size_t n = std::strlen(name);
    const char* tail = n > 10 ? name + n - 10 : name;
    char low[11] = {};
    for (std::size_t i = 0; tail[i]; ++i) low[i] = char(std::tolower(static_cast<unsigned char>(tail[i])));
    struct ending {
        const char* text;
        bitmap_type type;
    };
    static const ending endings[] = {{".png", bitmap_type_png},  {".jpg", bitmap_type_jpg},
                                     {".jpeg", bitmap_type_jpg}, {".tga", bitmap_type_tga},
                                     {".pvr", bitmap_type_pvr},  {".dds", bitmap_type_dds},
                                     {".ati", bitmap_type_ati},  {".pkm", bitmap_type_etc}};
    for (const ending& e : endings)
        if (std::strstr(low, e.text)) return e.type;
    return bitmap_type_unknown;
}

bitmap_util::bitmap_type bitmap_util::from_file_type(int file_type, bitmap_type keep) {
    if (file_type >= clib::file_util::file_type_pvr && file_type <= clib::file_util::file_type_etc_minz)
        return bitmap_type(file_type - clib::file_util::file_type_pvr + bitmap_type_pvr);
    return keep;
}

std::uint32_t bitmap_util::headed_body(const unsigned char* data, std::uint32_t length, bitmap_type& type) {
    clib::file_util::file_header h;
    if (!data || !clib::file_util::read_header(data, length, h)) return 0;
    if (clib::file_util::check_header(h, clib::file_util::file_type_any, length) !=
        clib::file_util::header_ok)
        return 0;
    type = from_file_type(h.file_type, type);
    return h.header_size;
}

bool bitmap_util::decode(const unsigned char* data, std::uint32_t length, int type, bitmap_info& info,
                         bool allow_tga) {
    if (!data || length == 0) return false;
    if (create_hook hook = g_decode_hook.load()) hook();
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
            info.image = img;
            return true;
        }
        case bitmap_type_tga:
            if (!allow_tga) clib::log::print_error("error unsupported image format : tga.");
            return false;
        default:
            clib::log::print_error("error unsupported format %d\n", type);
            return false;
    }
}

bool bitmap_util::load_by_filestream(const unsigned char* data, unsigned length, bitmap_type type,
                                     bitmap_info& info) {
    if (!data || length == 0) return false;
    std::uint32_t skip = headed_body(data, length, type);
    return decode(data + skip, length - skip, type, info, false);
}

bool bitmap_util::load_by_filestream_ex(const unsigned char* data, unsigned length, bitmap_type type,
                                        bitmap_info& info, const char* path, int offset) {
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
    resource_bytes bytes;
    if (!bytes.open(name)) return false;
    bitmap_type type = get_bitmap_type(name);
    std::uint32_t skip = headed_body(bytes.data(), bytes.size(), type);
    info.plain_file = true;
    info.path = name;
    info.offset = int(skip);
    info.length = int(bytes.size() - skip);
    info.type = type;
    return decode(bytes.data() + skip, bytes.size() - skip, type, info, true);
}

bool bitmap_util::create_texture(bitmap_info& info, engine::texture2d* target, bool set_record) {
    if (g_create_hook) g_create_hook();
    if (!info.image) return false;
    engine::texture2d* t = target;
    if (t) {
        t->add_ref();
    } else {
        t = new engine::texture2d;
        if (!t) return false;
    }
    bool made = t->init_with_image(info.image);
    if (!made) {
        t->del_ref();
        return false;
    }
    info.image->del_ref();
    info.image = nullptr;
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

void bitmap_util::dispose_data(bitmap_info& info) {
    if (info.image) info.image->del_ref();
    info.image = nullptr;
}

int bitmap_util::get_acreage(const bitmap_info& info) {
    if (info.image) return info.image->get_width() * info.image->get_height();
    return 0;
}

}  // namespace sui

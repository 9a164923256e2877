/*
 * Looks textures up in one map by key and makes missing ones from a picture file or an already
 * decoded image. Both add_image() forms leave the new texture's first reference with the map, and
 * the remove functions give it back through del_ref(). Textures made from a file also carry a
 * reload record, which reload_all_textures() feeds to the same loader again.
 */
#include "platform/engine/texture_cache.h"

#include "core/singleton.h"

namespace engine {

namespace {

bool load_from_record(texture2d& t, const reload_record& r) {
    clib::ref_ptr<image> img = clib::ref_ptr<image>::adopt(new image());
    if (!img || r.offset < 0) return false;
    if (!img->init_with_image_file(r.path.c_str(), std::size_t(r.offset), image_format(r.bitmap_type))) {
        return false;
    }
    return t.init_with_image(img.get());
}

}  // namespace

texture_cache& texture_cache::get_instance() {
    return clib::singleton<texture_cache>::get_instance();
}

texture2d* texture_cache::add_image(const char* path, std::size_t skip) {
    if (!path) return nullptr;
    if (texture2d* t = texture_for_key(path)) return t;
    image_format format;
    if (!image_format_for_path(path, format) || skip > std::size_t(clib::max_input_alloc)) return nullptr;
    reload_record record;
    record.plain_file = true;
    record.path = path;
    record.offset = int(skip);
    record.bitmap_type = format;
    clib::ref_ptr<texture2d> t = clib::ref_ptr<texture2d>::adopt(new texture2d());
    if (!t || !load_from_record(*t, record)) return nullptr;
    t->set_reload_record(record);
    textures_.emplace(clib::string(path), t.get());
    // release() leaves the creation reference with the map entry; when the load fails, ref_ptr
    // drops it instead.
    return t.release();
}

texture2d* texture_cache::add_image(const image* img, const char* key) {
    if (!img || !key) return nullptr;
    if (texture2d* t = texture_for_key(key)) return t;
    clib::ref_ptr<texture2d> t = clib::ref_ptr<texture2d>::adopt(new texture2d());
    if (!t || !t->init_with_image(img)) return nullptr;
    textures_.emplace(clib::string(key), t.get());
    return t.release();
}

texture2d* texture_cache::texture_for_key(const char* key) const {
    if (!key) return nullptr;
    auto it = textures_.find(clib::string(key));
    return it == textures_.end() ? nullptr : it->second;
}

void texture_cache::remove_texture(texture2d* texture) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second == texture) {
            textures_.erase(it);
            texture->del_ref();
            return;
        }
    }
}

void texture_cache::remove_all_textures() {
    // The map is emptied before the first del_ref(), so code run by a texture's destruction finds
    // no entry for it.
    auto all = std::move(textures_);
    textures_.clear();
    for (auto& entry : all) entry.second->del_ref();
}

bool texture_cache::reload_all_textures() {
    bool ok = true;
    for (auto& entry : textures_) {
        texture2d& t = *entry.second;
        const reload_record* r = t.get_reload_record();
        if (!r) continue;
        t.drop_gl_texture();
        // The load stands left of && so that it still runs for the textures after a failed one.
        ok = load_from_record(t, *r) && ok;
    }
    return ok;
}

}  // namespace engine

// engine::texture_cache: textures made from picture files, by key (the file path). The cache keeps one
// reference on each texture and stores on it a reload record naming the file, so that
// reload_all_textures() can make every cached texture again in the same objects after the GL context
// was re-created. GL thread only.
#pragma once

#include <cstddef>

#include "core/memory_allocator.h"
#include "platform/engine/image.h"
#include "platform/engine/texture2d.h"

namespace engine {

class texture_cache {
public:
    static texture_cache& get_instance();

    // The texture of a png or jpg file whose picture starts skip bytes in; made on first use. Null when
    // the file cannot be read or decoded. No reference for the caller (the cache keeps its own).
    texture2d* add_image(const char* path, std::size_t skip = 0);
    // A texture made from a decoded image under a key (an existing key gives the cached texture).
    texture2d* add_image(const image* img, const char* key);
    texture2d* texture_for_key(const char* key) const;

    void remove_texture(texture2d* texture);
    void remove_all_textures();

    // Makes every cached texture that has a reload record again from its file; false when one failed
    // (that texture stays without a GL texture).
    bool reload_all_textures();

private:
    clib::map<clib::string, texture2d*> textures_;
};

}  // namespace engine

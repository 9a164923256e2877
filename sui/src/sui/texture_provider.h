// sui::texture_provider: a family of GL textures that the reload manager makes again after the GL
// context was lost, besides the engine textures that carry the image loader's reload records. The glyph
// cache is one: its atlases are re-rendered glyph by glyph. A provider names its textures by keys of its
// own (unique among the textures it ever made, so that a key of a freed texture never names a new one)
// and registers with sui::reload_texture_manager while it lives.
//
// GL thread only.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"

namespace sui {

class texture_provider {
public:
    using texture_key = std::uint64_t;

    virtual ~texture_provider() = default;
    // Appends the key of every texture the provider holds now.
    virtual void list_textures(clib::vector<texture_key>& out) = 0;
    // Drops the texture's GL data and keeps the texture (a lost context's GL names are only forgotten).
    virtual void drop_gl_data(texture_key key) = 0;
    // Whether the texture has a GL texture now (one made again on use need not be rendered here).
    virtual bool has_gl_texture(texture_key key) = 0;
    // Whether the provider still holds the texture.
    virtual bool still_held(texture_key key) = 0;
    // Makes the texture's GL data again (re-rendering everything it held, in its own order).
    virtual void render(texture_key key) = 0;
};

}  // namespace sui

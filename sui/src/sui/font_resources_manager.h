// The glyph cache: every character the UI draws is rendered once per (font size, character) into small
// single-channel GL textures, the atlases, and handed out as an atlas, texture coordinates and metrics.
// A label holds one reference on the atlas of every glyph it shows; the cache frees an atlas that only
// it has held for the keep time. After a loss of the GL context an atlas is filled again by rendering
// its glyphs anew at their recorded places.
//
// sui::font_resources_manager is the process-wide cache, sui::font_texture one atlas (a reference-
// counted engine A8 texture with its packing state), sui::font_texture_data an atlas's glyph table.
// g_font_tex_count and g_font_tex_size count the atlases that have a GL texture and their pixels.
//
// Threading: GL thread only; no locks beyond the reference counts of the atlases.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "sui/texture_provider.h"

namespace engine {
class texture2d;
}

namespace sui {

extern int g_font_tex_count;
extern long long g_font_tex_size;

class font_texture;
struct glyph_bitmap;

// Glyph metrics in 26.6 fixed point (pixels * 64).
struct font_metrics {
    int width = 0;
    int height = 0;
    int hori_bearing_x = 0;
    int hori_bearing_y = 0;
    int hori_advance = 0;
    int vert_bearing_x = 0;
    int vert_bearing_y = 0;
    int vert_advance = 0;
};

// One cached glyph. Texture coordinates are (u, v) of the corners top-left, bottom-left, top-right,
// bottom-right, where top is the glyph's first row in the atlas. The atlas pointer holds no reference.
struct font_item_data {
    font_texture* atlas = nullptr;
    float texcoords[8] = {};
    font_metrics metrics;
};

// A glyph ready for drawing: corner positions (filled by the caller, same corner order), texture
// coordinates and the metrics in points. The atlas pointer holds no reference; callers add their own.
struct font_render_data {
    font_texture* atlas = nullptr;
    float vertices[8] = {};
    float texcoords[8] = {};
    float width = 0;
    float height = 0;
    float bearing_y = 0;
    float bearing_x = 0;
    float advance = 0;
};

// The glyph table of one atlas, owned by the cache.
class font_texture_data {
public:
    explicit font_texture_data(int size) : font_size(size) {}

    bool contains(std::uint64_t key, font_item_data& out) const;
    // An existing key keeps its record. The record returned stays where it is while the table lives.
    const font_item_data& add_font(std::uint64_t key, const font_item_data& item);
    const clib::map<std::uint64_t, font_item_data>& glyphs() const { return glyphs_; }

    unsigned idle_since = 0;
    bool idle = false;
    int font_size;

private:
    clib::map<std::uint64_t, font_item_data> glyphs_;
};

class font_texture : public clib::refobject {
public:
    font_texture() = default;
    ~font_texture() override;
    font_texture(const font_texture&) = delete;
    font_texture& operator=(const font_texture&) = delete;

    // Renders one character (the bytes of key) into this atlas at the pen. False when the size or the
    // font name is not the atlas's, when font names a font file (system_font false: font files are
    // never rendered), or when the glyph does not fit; these checks come before the GL texture is
    // made, so a refused glyph leaves an atlas that never had one as it was.
    bool create_font(const char* font, int size, std::uint64_t key, float* texcoords, font_metrics& m,
                     bool system_font);
    // Row packing: a glyph past the right edge starts a new row (even when it then fails the bottom).
    bool check_position(int w, int h);
    // Deletes the GL texture (the counters follow) and resets glyph count and pen; size, name and the
    // atlas's W x H stay.
    void release_gl_data();
    // Makes the GL texture again and renders every glyph of data at the place it had.
    bool rebuild(const font_texture_data& data);

    unsigned get_name() const;
    bool has_gl_texture() const { return get_name() != 0; }
    // The engine texture (no reference for the caller); null before the first glyph.
    engine::texture2d* get_texture() const { return texture_; }
    int init_font(const char*, int) { return 0; }
    void destory_font() {}

    int get_font_size() const { return font_size_; }
    const char* get_font_name() const { return font_name_.c_str(); }
    int get_glyph_count() const { return glyph_count_; }
    int get_width() const { return width_; }
    int get_height() const { return height_; }

private:
    bool make_gl_texture();
    bool render_glyph(const char* font, int size, std::uint64_t key, glyph_bitmap& out) const;
    bool upload(const glyph_bitmap& bm, int x, int y, int w, int h);

    int font_size_ = 0;
    clib::string font_name_;
    bool named_ = false;
    engine::texture2d* texture_ = nullptr;
    bool counted_ = false;
    int glyph_count_ = 0;
    int width_ = 0;
    int height_ = 0;
    float pen_x_ = 0;
    float pen_y_ = 0;
    int row_height_ = 0;
};

// The cache registers itself with the GL reload as the provider of the atlases; an atlas's key is its
// object id.
class font_resources_manager : public texture_provider {
public:
    static font_resources_manager& get_instance();
    font_resources_manager();
    font_resources_manager(const font_resources_manager&) = delete;
    font_resources_manager& operator=(const font_resources_manager&) = delete;

    // True when no current atlas is set. Called before a text is laid out.
    bool start_create_texture();
    // Forgets the current atlas (it stays in the table): the next text's new glyphs open a new one.
    void end_create_texture();
    // True when the name contains ".ttf", ".ttc", ".TTF" or ".TTC".
    static bool check_is_font_file(const char* name);
    // Looks the glyph (size, key) up; on a hit copies its record (atlas set) into out.
    bool find_and_copy_texture_data(int size, std::uint64_t key, font_item_data& out) const;
    // Lookup or render. height (when given) receives the glyph's height in points rounded up, 0 for a
    // font-file name. An atlas that lost its GL texture is rebuilt on the hit.
    bool create_font(const char* font, int size, std::uint64_t key, int* height, font_item_data& out);
    // create_font in the default font, then the render record (atlas, texture coordinates, metrics in
    // points). False leaves out untouched.
    bool get_render_data(const char* font, int size, std::uint64_t key, font_render_data& out, int* height);
    // The element at index of cache when there is one, else get_render_data.
    bool get_render_data_cache(const char* font, int size, std::uint64_t key, font_render_data& out,
                               int* height, const clib::vector<font_render_data>* cache, int index);
    // The release of idle atlases, at most every 500 ms; now is the millisecond tick.
    void update(unsigned now);
    // Releases every atlas and empties the table.
    void clear();

    // The atlas table (for the GL reload): atlas -> its glyph table.
    const clib::map<font_texture*, font_texture_data*>& get_atlases() const { return atlases_; }
    // Whether the cache still holds the atlas.
    bool contains(const font_texture* atlas) const;
    // Renders every glyph of a held atlas again (after its GL data was dropped).
    void create_font_texture(font_texture* atlas);

    // The atlases as textures of the GL reload.
    void list_textures(clib::vector<texture_key>& out) override;
    void drop_gl_data(texture_key key) override;
    bool has_gl_texture(texture_key key) override;
    bool still_held(texture_key key) override;
    void render(texture_key key) override;

    unsigned keep_time = 15000;
    clib::string default_font_name{"Thonburi-Bold"};

private:
    struct glyph_id {
        int size;
        std::uint64_t key;
        bool operator==(const glyph_id& o) const { return size == o.size && key == o.key; }
    };
    struct glyph_id_hash {
        std::size_t operator()(const glyph_id& g) const;
    };

    void remove_atlas(font_texture* atlas, font_texture_data* data);
    font_texture* atlas_of(texture_key key) const;

    clib::map<font_texture*, font_texture_data*> atlases_;
    clib::map<texture_key, font_texture*> by_key_;
    // Every cached glyph by (size, key): its record in its atlas's table.
    clib::map<glyph_id, const font_item_data*, glyph_id_hash> index_;
    font_texture* current_ = nullptr;
    font_texture_data* current_data_ = nullptr;
    unsigned last_check_ = 0;
};

}  // namespace sui

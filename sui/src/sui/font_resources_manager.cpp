/*
 * Packs rendered characters into single-channel atlases and finds them again by size and
 * character. A request first searches the index; on a miss the current atlas takes the glyph, or a
 * fresh one is opened when it refuses. The glyph tables own the records and the index only points
 * into them, so index entries must go before their table does. Dropping a GL texture keeps the
 * table, from which the glyphs are later drawn again at the same places.
 */
#include "sui/font_resources_manager.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/singleton.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/texture2d.h"
#include "sui/glyph_renderer.h"
#include "sui/reload_texture_manager.h"
#include "sui/view_scale.h"

namespace sui {

int g_font_tex_count = 0;
long long g_font_tex_size = 0;

namespace {

// Top-left pixel of a glyph in its atlas, from its stored texture coordinates.
int atlas_x(const font_item_data& item, int w) {
    // Rounding undoes the float division made when the glyph was packed; a plain cast could turn
    // 32.9999 into 32 and shift the glyph by a pixel.
    return int(std::lround(item.texcoords[0] * float(w)));
}
int atlas_y(const font_item_data& item, int h) {
    return int(std::lround(item.texcoords[1] * float(h)));
}

}  // namespace

// ---- font_texture_data

bool font_texture_data::contains(std::uint64_t key, font_item_data& out) const {
    auto it = glyphs_.find(key);
    if (it == glyphs_.end()) return false;
    out = it->second;
    return true;
}

const font_item_data& font_texture_data::add_font(std::uint64_t key, const font_item_data& item) {
    return glyphs_.emplace(key, item).first->second;
}

// ---- font_texture

font_texture::~font_texture() {
    release_gl_data();
    if (texture_) texture_->del_ref();
}

unsigned font_texture::get_name() const {
    return texture_ ? texture_->get_name() : 0;
}

void font_texture::release_gl_data() {
    if (texture_) texture_->drop_gl_texture();
    if (counted_) {
        g_font_tex_count -= 1;
        g_font_tex_size -= (long long)width_ * height_;
        counted_ = false;
    }
    // The pen restarts because the pixels are gone; width and height stay, as the stored texture
    // coordinates are fractions of them.
    glyph_count_ = 0;
    pen_x_ = 0;
    pen_y_ = 0;
    row_height_ = 0;
}

bool font_texture::make_gl_texture() {
    if (width_ < 1 || height_ < 1) return false;
    if (!texture_) {
        texture_ = new engine::texture2d();
        if (!texture_) return false;
    }
    clib::vector<unsigned char> zeros(std::size_t(width_) * std::size_t(height_), 0);
    if (!texture_->init_with_data(zeros.data(), engine::pixel_format_a8, width_, height_)) return false;
    // Glyphs are drawn pixel for pixel: no filtering across the 1-pixel gaps between them.
    engine::gl_state::bind_texture_2d(texture_->get_name());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The flag keeps a second call on the same atlas, as from rebuild, from being counted twice.
    if (!counted_) {
        g_font_tex_count += 1;
        g_font_tex_size += (long long)width_ * height_;
        counted_ = true;
    }
    return true;
}

bool font_texture::render_glyph(const char* font, int size, std::uint64_t key, glyph_bitmap& out) const {
    // make_glyph_key puts the first byte lowest, so on a little-endian machine the copy restores
    // the character's bytes; the ninth byte stays zero and ends the string even when all eight are
    // used.
    char text[9] = {};
    std::memcpy(text, &key, 8);
    // Rounds to the nearest pixel: size 13 at scale 1.5 gives 19.5, which becomes 20.
    int pixel_size = int(std::floor(float(size) * view_scale_x() + 0.5f));
    glyph_renderer& r = get_glyph_renderer();
    bool ok = r.render(text, font, pixel_size, out);
    // A character that renders to an empty picture is shown as a question mark; a failed render is
    // not retried.
    if (ok && (out.width <= 0 || out.height <= 0)) ok = r.render("?", font, pixel_size, out);
    if (!ok || out.width <= 0 || out.height <= 0) return false;
    // upload reads four bytes per pixel without checking, so a shorter buffer is refused here.
    return out.rgba.size() >= std::size_t(out.width) * std::size_t(out.height) * 4;
}

// Each atlas byte is the mean of the four channels: four times 200 gives 800 >> 2 = 200. Source
// rows step by the bitmap's width and target rows by w, so w and h may be smaller than the bitmap
// but must not be larger.
bool font_texture::upload(const glyph_bitmap& bm, int x, int y, int w, int h) {
    clib::vector<unsigned char> alpha(std::size_t(w) * std::size_t(h));
    for (int row = 0; row < h; ++row) {
        const unsigned char* src = bm.rgba.data() + (std::size_t(row) * std::size_t(bm.width)) * 4;
        unsigned char* dst = alpha.data() + std::size_t(row) * std::size_t(w);
        for (int col = 0; col < w; ++col, src += 4)
            dst[col] = (unsigned char)((src[0] + src[1] + src[2] + src[3]) >> 2);
    }
    return texture_->update_sub_image(alpha.data(), x, y, w, h);
}

// With a width of 60 and the pen at 44, a glyph 16 wide still fits, while one 17 wide moves to the
// next row, below the tallest glyph of this one.
bool font_texture::check_position(int w, int h) {
    if (pen_x_ + float(w) > float(width_)) {
        pen_y_ += float(row_height_);
        pen_x_ = 0;
        row_height_ = 0;
    }
    return !(pen_y_ + float(h) > float(height_));
}

bool font_texture::create_font(const char* font, int size, std::uint64_t key, float* texcoords,
                               font_metrics& m, bool system_font) {
    if (!system_font || !font || size < 1) return false;
    if (named_ && (size != font_size_ || font_name_ != font)) return false;
    // Zero width means not yet sized; size 20 at a scale of 2 gives 20 * 3 = 60 pixels a side.
    if (width_ == 0) {
        // The side is fixed when the atlas is made, so that stored texture coordinates stay valid.
        width_ = int(std::floor(float(size) * (view_scale_x() + 1)));
        height_ = int(std::floor(float(size) * (view_scale_y() + 1)));
    }
    if (width_ < 1 || height_ < 1) return false;
    glyph_bitmap bm;
    if (!render_glyph(font, size, key, bm)) return false;
    int w = bm.width, h = bm.height;
    // A glyph wider than the atlas fits no row of it.
    if (w > width_ || !check_position(w, h)) return false;
    if (!has_gl_texture() && !make_gl_texture()) return false;
    if (!named_) {
        font_size_ = size;
        font_name_ = font;
        named_ = true;
    }
    int x = int(pen_x_), y = int(pen_y_);
    if (!upload(bm, x, y, w, h)) return false;
    glyph_count_ += 1;
    float left = pen_x_ / float(width_), top = pen_y_ / float(height_);
    float right = (pen_x_ + float(w)) / float(width_), bottom = (pen_y_ + float(h)) / float(height_);
    const float tc[8] = {left, top, left, bottom, right, top, right, bottom};
    std::memcpy(texcoords, tc, sizeof tc);
    m = font_metrics{};
    // In 26.6 form 10 pixels are stored as 640. The bearing equals the height, so the whole
    // picture sits above the baseline.
    m.width = m.hori_advance = w * 64;
    m.height = m.hori_bearing_y = h * 64;
    // Moves on only after a successful upload. The extra pixel is the gap: a glyph 10 wide at 0
    // puts the next one at 11.
    pen_x_ += float(w + 1);
    row_height_ = std::max(row_height_, h + 1);
    return true;
}

bool font_texture::rebuild(const font_texture_data& data) {
    // Before the first glyph there is no font to render with. The texture is filled with zeros
    // again even if one exists.
    if (!named_ || !make_gl_texture()) return false;
    struct placed {
        std::uint64_t key;
        int x, y, w, h;
    };
    clib::vector<placed> glyphs;
    glyphs.reserve(data.glyphs().size());
    for (const auto& [key, item] : data.glyphs()) {
        glyphs.push_back({key, atlas_x(item, width_), atlas_y(item, height_), item.metrics.width >> 6,
                          item.metrics.height >> 6});
    }
    // Atlas order (row, then column), the order in which the glyphs were packed.
    std::sort(glyphs.begin(), glyphs.end(), [](const placed& a, const placed& b) {
        return (long long)a.y * 65536 + a.x < (long long)b.y * 65536 + b.x;
    });
    glyph_count_ = 0;
    pen_x_ = pen_y_ = 0;
    row_height_ = 0;
    for (const placed& g : glyphs) {
        glyph_bitmap bm;
        if (render_glyph(font_name_.c_str(), font_size_, g.key, bm)) {
            // The stored coordinates hold: the picture never spills over its recorded place.
            int w = std::min(bm.width, g.w), h = std::min(bm.height, g.h);
            if (w > 0 && h > 0) upload(bm, g.x, g.y, w, h);
        }
        glyph_count_ += 1;
        // Replays the packing: a change of y starts a new row height, and after the last glyph the
        // pen stands where the next one goes. This is why the glyphs must come sorted.
        if (float(g.y) != pen_y_) row_height_ = 0;
        pen_x_ = float(g.x + g.w + 1);
        pen_y_ = float(g.y);
        row_height_ = std::max(row_height_, g.h + 1);
    }
    return true;
}

// ---- font_resources_manager

std::size_t font_resources_manager::glyph_id_hash::operator()(const glyph_id& g) const {
    return std::size_t(g.key * 0x9E3779B97F4A7C15ull ^ unsigned(g.size));
}

font_resources_manager& font_resources_manager::get_instance() {
    return clib::singleton<font_resources_manager>::get_instance();
}

font_resources_manager::font_resources_manager() {
    reload_texture_manager::get_instance().add_provider(this);
}

bool font_resources_manager::start_create_texture() {
    return current_ == nullptr;
}

void font_resources_manager::end_create_texture() {
    current_ = nullptr;
    current_data_ = nullptr;
}

bool font_resources_manager::check_is_font_file(const char* name) {
    if (!name) return false;
    for (const char* ext : {".ttf", ".ttc", ".TTF", ".TTC"})
        if (std::strstr(name, ext)) return true;
    return false;
}

bool font_resources_manager::find_and_copy_texture_data(int size, std::uint64_t key,
                                                        font_item_data& out) const {
    // The font name takes no part in the search: a glyph cached at this size is returned whatever
    // font is asked for.
    auto it = index_.find(glyph_id{size, key});
    if (it == index_.end()) return false;
    out = *it->second;
    return true;
}

bool font_resources_manager::create_font(const char* font, int size, std::uint64_t key, int* height,
                                         font_item_data& out) {
    bool is_file = check_is_font_file(font);
    if (height) *height = 0;
    font_item_data item;
    if (find_and_copy_texture_data(size, key, item)) {
        if (!item.atlas->has_gl_texture()) create_font_texture(item.atlas);
    } else {
        // A font file is never rendered; refusing here leaves no empty atlas behind.
        if (is_file) return false;
        // The current atlas refuses a glyph of another size or font, or one that does not fit. A
        // new atlas enters the tables only after its first glyph succeeded.
        if (!current_ || !current_->create_font(font, size, key, item.texcoords, item.metrics, true)) {
            auto* atlas = new font_texture();
            if (!atlas) return false;
            if (!atlas->create_font(font, size, key, item.texcoords, item.metrics, true)) {
                atlas->del_ref();
                return false;
            }
            auto* data = new font_texture_data(size);
            atlases_.emplace(atlas, data);
            by_key_.emplace(atlas->get_pid(), atlas);
            current_ = atlas;
            current_data_ = data;
        }
        // Set before the record is stored, so that the copy the index points to knows its atlas.
        item.atlas = current_;
        index_.emplace(glyph_id{size, key}, &current_data_->add_font(key, item));
    }
    out = item;
    if (height && !is_file) *height = int(std::ceil(float(out.metrics.height >> 6) / view_scale_y()));
    return true;
}

bool font_resources_manager::get_render_data(const char*, int size, std::uint64_t key, font_render_data& out,
                                             int* height) {
    font_item_data item;
    if (!create_font(default_font_name.c_str(), size, key, height, item)) return false;
    // render_glyph scaled the size by the x factor, so every metric is divided by it, heights too:
    // 18 pixels at 1.5 are 12 points.
    float sx = view_scale_x();
    out.atlas = item.atlas;
    std::memcpy(out.texcoords, item.texcoords, sizeof out.texcoords);
    out.width = float(item.metrics.width >> 6) / sx;
    out.height = float(item.metrics.height >> 6) / sx;
    out.bearing_y = float(item.metrics.hori_bearing_y >> 6) / sx;
    out.bearing_x = float(item.metrics.hori_bearing_x >> 6) / sx;
    out.advance = float(item.metrics.hori_advance >> 6) / sx;
    return true;
}

bool font_resources_manager::get_render_data_cache(const char* font, int size, std::uint64_t key,
                                                   font_render_data& out, int* height,
                                                   const clib::vector<font_render_data>* cache, int index) {
    if (cache && index >= 0 && std::size_t(index) < cache->size()) {
        out = (*cache)[std::size_t(index)];
        return true;
    }
    return get_render_data(font, size, key, out, height);
}

// The caller takes the atlas out of atlases_ itself. Index entries go first because they point
// into data, and the id is read before the reference is dropped, which may destroy the atlas.
void font_resources_manager::remove_atlas(font_texture* atlas, font_texture_data* data) {
    for (const auto& [key, item] : data->glyphs()) {
        auto it = index_.find(glyph_id{data->font_size, key});
        if (it != index_.end() && it->second == &item) index_.erase(it);
    }
    if (current_ == atlas) end_create_texture();
    by_key_.erase(atlas->get_pid());
    delete data;
    atlas->del_ref();
}

void font_resources_manager::update(unsigned now) {
    // Unsigned subtraction survives the wrap of the tick: from 4294967196 to 100 is 200.
    if (now - last_check_ < 500) return;
    last_check_ = now;
    for (auto it = atlases_.begin(); it != atlases_.end();) {
        font_texture* atlas = it->first;
        font_texture_data* data = it->second;
        // One reference is the cache's own, so a higher count means someone still uses the atlas
        // and the idle time starts over.
        if (atlas->get_ref() != 1) {
            data->idle = false;
            ++it;
            continue;
        }
        if (!data->idle) {
            data->idle = true;
            data->idle_since = now;
        }
        if (now - data->idle_since >= keep_time) {
            // Erasing first yields the next valid iterator; remove_atlas leaves atlases_ alone.
            it = atlases_.erase(it);
            remove_atlas(atlas, data);
        } else {
            ++it;
        }
    }
}

void font_resources_manager::clear() {
    // An atlas still referenced elsewhere is dropped as well: it lives on with its holders, but
    // contains no longer finds it.
    auto atlases = std::move(atlases_);
    atlases_.clear();
    for (auto& [atlas, data] : atlases) remove_atlas(atlas, data);
    index_.clear();
    by_key_.clear();
    end_create_texture();
}

bool font_resources_manager::contains(const font_texture* atlas) const {
    return atlases_.count(const_cast<font_texture*>(atlas)) != 0;
}

void font_resources_manager::create_font_texture(font_texture* atlas) {
    auto it = atlases_.find(atlas);
    if (it != atlases_.end()) atlas->rebuild(*it->second);
}

// Null once the atlas has been removed; the key-based methods below rely on this to ignore old
// keys.
font_texture* font_resources_manager::atlas_of(texture_key key) const {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second;
}

void font_resources_manager::list_textures(clib::vector<texture_key>& out) {
    for (const auto& [atlas, data] : atlases_) out.push_back(atlas->get_pid());
}

void font_resources_manager::drop_gl_data(texture_key key) {
    if (font_texture* atlas = atlas_of(key)) atlas->release_gl_data();
}

bool font_resources_manager::has_gl_texture(texture_key key) {
    font_texture* atlas = atlas_of(key);
    return atlas && atlas->has_gl_texture();
}

bool font_resources_manager::still_held(texture_key key) {
    return atlas_of(key) != nullptr;
}

void font_resources_manager::render(texture_key key) {
    if (font_texture* atlas = atlas_of(key)) create_font_texture(atlas);
}

}  // namespace sui

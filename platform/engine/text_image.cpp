/*
 * Renders a line of text in two passes. The first decodes the characters, finds a face for each,
 * has FreeType render it and keeps a copy of its coverage while the pen moves on and the ink box
 * grows; the second allocates a picture of the size now known and writes the kept coverage into
 * it. Fontconfig supplies the ordered fonts with their character sets, FreeType the faces. One
 * renderer object owns the library handles, lists, faces and scratch glyphs, and its mutex is held
 * for the whole render because a face's size and glyph slot are shared state.
 */
#include "platform/engine/text_image.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/file_util.h"
#include "core/limits.h"
#include "core/memory_manager.h"

namespace engine {

namespace {

constexpr int max_pixel_size = 1024;
// The family whose list serves the characters a font file lacks.
constexpr const char* default_family = "sans-serif";

// The next code point of a UTF-8 text, or -1 for a byte that does not begin a valid, shortest-form
// character (that byte alone is consumed).
long next_code_point(const unsigned char*& p) {
    unsigned c = *p++;
    if (c < 0x80) return long(c);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (extra < 0 || c > 0xF4) return -1;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 extra bytes. E2 82
    // AC gives 0x02, then 0x82, then 0x20AC.
    unsigned long cp = c & (0x3Fu >> extra);
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i, ++q) {
        // The terminating zero is no continuation byte either, so a sequence cut off by the end of
        // the text stops here and is not read past. p still points just after the lead byte, where
        // decoding resumes.
        if ((*q & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (*q & 0x3Fu);
    }
    static const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    p = q;
    return long(cp);
}

struct list_font {
    std::string file;
    int index = 0;
    FcCharSet* charset = nullptr;  // fontconfig's, referenced
};

// One face with the bytes it was made from (font files read from logical names).
struct face_entry {
    FT_Face face = nullptr;
    // FreeType reads a memory face from this buffer without copying it, so the bytes must outlive
    // the face. Empty for a face opened by path.
    std::vector<unsigned char> bytes;
};

// One rendered character: its coverage and where it goes.
struct placed_glyph {
    long left = 0;  // pixels from the start of the pen
    long top = 0;   // rows above the baseline
    unsigned width = 0;
    unsigned rows = 0;
    std::vector<unsigned char> coverage;
};

class text_renderer {
public:
    static text_renderer& get() {
        static text_renderer r;
        return r;
    }

    // At process exit: every face, the library, the character sets and fontconfig's own state.
    ~text_renderer() {
        // Faces go before the library, since FT_Done_FreeType frees the faces still open and a
        // later FT_Done_Face would free them twice. The character sets go back before FcFini().
        for (auto& f : faces_) {
            if (f.second.face) FT_Done_Face(f.second.face);
        }
        if (library_) FT_Done_FreeType(library_);
        for (auto& l : lists_) {
            for (list_font& f : l.second) FcCharSetDestroy(f.charset);
        }
        if (config_) FcFini();
    }

    bool render(const char* text, const char* font, int pixel_size, bool font_file, image& out) {
        std::lock_guard<std::mutex> lock(mu_);
        // Emptied first, so that each early return below leaves no old picture in out.
        out.take_pixels(nullptr, 0, 0, true);
        if (!library_ || !config_) return false;
        FT_Face file_face = nullptr;
        if (font_file && !(file_face = face_of_file(font))) return false;
        const std::vector<list_font>& list = list_for(font_file ? default_family : font);
        FT_Face primary = file_face;
        if (!primary) {
            if (list.empty()) return false;
            primary = face_of(list[0].file, list[0].index);
            if (!primary) return false;
        }
        if (!set_size(primary, pixel_size)) return false;
        // Metrics are in 1/64 pixel and the descender is negative below the baseline, hence the
        // sign change before rounding up.
        const long ascent = ceil_pixels(primary->size->metrics.ascender);
        const long descent = ceil_pixels(-primary->size->metrics.descender);
        const long height = ascent + descent > 0 ? ascent + descent : pixel_size;

        // Each character rendered once: its coverage kept with its place, the advances summed and the
        // ink box taken in.
        std::vector<placed_glyph>& glyphs = scratch_;
        std::size_t count = 0;
        long pen = 0, ink_left = 0, ink_right = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p) {
            long cp = next_code_point(p);
            if (cp < 0) continue;
            FT_Face face = nullptr;
            FT_UInt glyph = 0;
            // Index 0 means the face lacks the character, which then goes to the fallback list.
            if (file_face) glyph = FT_Get_Char_Index(file_face, FT_ULong(cp)), face = file_face;
            if (!glyph) face = covering_face(list, FT_ULong(cp), glyph);
            // A fallback face has a size of its own, so the size is set per character. A character
            // that fails here is skipped without moving the pen.
            if (!face || !set_size(face, pixel_size) || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0)
                continue;
            // The next FT_Load_Glyph on this face overwrites the slot, so the bitmap is copied out
            // below.
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            // The scratch vector never shrinks: count marks the entries valid for this call, and
            // older ones are reused with their buffers.
            if (count == glyphs.size()) glyphs.emplace_back();
            placed_glyph& g = glyphs[count++];
            g.left = pen + slot->bitmap_left;
            g.top = slot->bitmap_top;
            // A bitmap that is not 8-bit gray contributes no ink, but its advance still counts.
            g.width = bm.pixel_mode == FT_PIXEL_MODE_GRAY ? bm.width : 0;
            g.rows = g.width ? bm.rows : 0;
            g.coverage.resize(std::size_t(g.width) * g.rows);
            for (unsigned row = 0; row < g.rows; ++row) {
                // pitch is the signed distance between rows and can exceed the width, so rows are
                // copied one by one to drop the padding.
                std::memcpy(g.coverage.data() + std::size_t(row) * g.width, bm.buffer + long(row) * bm.pitch,
                            g.width);
            }
            if (g.width && g.rows) {
                // A glyph may start left of the pen. With a first glyph at -2 and a pen ending at
                // 10, ink_left is -2, the width is 12 and that glyph lands in column 0.
                if (g.left < ink_left) ink_left = g.left;
                if (g.left + long(g.width) > ink_right) ink_right = g.left + long(g.width);
            }
            pen += ceil_pixels(slot->advance.x);
        }
        const long width = (pen > ink_right ? pen : ink_right) - ink_left;
        if (count == 0 || width <= 0) return true;
        const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
        if (bytes > clib::max_input_alloc) return false;
        auto* pixels =
            static_cast<unsigned char*>(clib::memory_manager::shared().get_memory(unsigned(bytes)));
        if (!pixels) return false;
        std::memset(pixels, 0, std::size_t(bytes));

        // Coverage into the picture, white premultiplied (overlapping ink keeps the larger coverage).
        for (std::size_t i = 0; i < count; ++i) {
            const placed_glyph& g = glyphs[i];
            for (unsigned row = 0; row < g.rows; ++row) {
                // With ascent 12 and a glyph top of 9, row 0 goes to y 3. A fallback font can be
                // taller than the first one, and its rows outside the height are clipped.
                const long y = ascent - g.top + long(row);
                if (y < 0 || y >= height) continue;
                const unsigned char* src = g.coverage.data() + std::size_t(row) * g.width;
                for (unsigned col = 0; col < g.width; ++col) {
                    const long x = g.left - ink_left + long(col);
                    if (x < 0 || x >= width || !src[col]) continue;
                    unsigned char* dst = pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
                    unsigned char c = dst[3] > src[col] ? dst[3] : src[col];
                    dst[0] = dst[1] = dst[2] = dst[3] = c;
                }
            }
        }
        out.take_pixels(pixels, int(width), int(height), true);
        return true;
    }

private:
    text_renderer() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        config_ = FcInit() ? FcConfigGetCurrent() : nullptr;
    }

    // Rounds 26.6 fixed point up to whole pixels: 64 gives 1, 65 gives 2.
    static long ceil_pixels(FT_Pos v) { return long((v + 63) >> 6); }

    static bool set_size(FT_Face face, int pixel_size) {
        if (face->size && face->size->metrics.x_ppem == pixel_size &&
            face->size->metrics.y_ppem == pixel_size) {
            return true;
        }
        return FT_Set_Pixel_Sizes(face, FT_UInt(pixel_size), FT_UInt(pixel_size)) == 0;
    }

    // fontconfig's sorted match for a family, cached by name.
    const std::vector<list_font>& list_for(const char* family) {
        auto found = lists_.find(family);
        if (found != lists_.end()) return found->second;
        // Entered before the query, so a family without usable fonts is remembered as an empty
        // list. Map nodes do not move, so the returned reference survives later insertions.
        std::vector<list_font>& list = lists_[family];
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* set = FcFontSort(config_, pattern, FcTrue, nullptr, &result);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            FcCharSet* charset = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
            // The file name is copied and the character set referenced because both belong to the
            // set destroyed below.
            list.push_back({reinterpret_cast<const char*>(file), index, FcCharSetCopy(charset)});
        }
        if (set) FcFontSetDestroy(set);
        FcPatternDestroy(pattern);
        return list;
    }

    FT_Face covering_face(const std::vector<list_font>& list, FT_ULong cp, FT_UInt& glyph) {
        for (const list_font& f : list) {
            // The character set is asked first, so a font file is opened only when it claims the
            // character; the face's own map then has the last word.
            if (!FcCharSetHasChar(f.charset, FcChar32(cp))) continue;
            FT_Face face = face_of(f.file, f.index);
            if (face && (glyph = FT_Get_Char_Index(face, cp)) != 0) return face;
        }
        return nullptr;
    }

    FT_Face face_of(const std::string& file, int index) {
        auto key = std::make_pair(file, index);
        auto found = faces_.find(key);
        if (found != faces_.end()) return found->second.face;
        face_entry& e = faces_[key];
        // A failure stays cached as null, so a path that does not open is not tried again.
        if (FT_New_Face(library_, file.c_str(), index, &e.face) != 0) e.face = nullptr;
        return e.face;
    }

    // A font file by its logical name: the writable copy, else the packaged asset, else the entry of the
    // lookup database. A name that cannot be loaded is tried again at the next request.
    FT_Face face_of_file(const char* name) {
        // The prefix keeps logical names apart from fontconfig's paths, which share the map.
        auto key = std::make_pair(std::string("logical:") + name, 0);
        auto found = faces_.find(key);
        if (found != faces_.end() && found->second.face) return found->second.face;
        face_entry e;
        auto into = [&e](std::uint32_t n) {
            e.bytes.resize(n);
            return reinterpret_cast<char*>(e.bytes.data());
        };
        bool read = clib::file_util::read_whole(name, clib::file_util::lookup_copy_asset_database, into);
        if (!read || e.bytes.empty()) return nullptr;
        if (FT_New_Memory_Face(library_, e.bytes.data(), FT_Long(e.bytes.size()), 0, &e.face) != 0)
            return nullptr;
        face_entry& kept = faces_[key];
        // Moving the vector keeps its buffer at the same address, so the face's pointer into the
        // bytes stays valid.
        kept = std::move(e);
        return kept.face;
    }

    std::mutex mu_;
    // Per-character room reused from call to call (under the lock).
    std::vector<placed_glyph> scratch_;
    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::string, std::vector<list_font>> lists_;
    std::map<std::pair<std::string, int>, face_entry> faces_;
};

}  // namespace

bool render_text_to_image(const char* text, const char* font, int pixel_size, bool font_file, image& out) {
    if (!text || !font || pixel_size < 1 || pixel_size > max_pixel_size) {
        out.take_pixels(nullptr, 0, 0, true);
        return false;
    }
    return text_renderer::get().render(text, font, pixel_size, font_file, out);
}

}  // namespace engine

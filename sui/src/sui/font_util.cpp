/*
 * Measures, cuts and converts UTF-8 text, walking it character by character. Measuring packs each
 * character's bytes into a key, asks the glyph cache for its advance and adds the spacing; the
 * walk object holds the atlases meanwhile and makes the cache forget its current atlas at the end.
 * The counting and conversion functions need no glyphs.
 */
#include "sui/font_util.h"

#include <cmath>
#include <cstring>
#include <cwchar>

#include "core/charset.h"
#include "core/number_cast.h"
#include "core/object.h"
#include "sui/font_resources_manager.h"

namespace sui {

char_walker::char_walker(const char* text) : p_(text), left_(text ? std::strlen(text) : 0) {}

// The first byte ends up lowest and unused bytes are zero: C3 A9 becomes 0xA9C3. Bytes after the
// eighth are dropped.
std::uint64_t make_glyph_key(const char* ch, int len) {
    unsigned char bytes[8] = {};
    if (len > 8) len = 8;
    if (len > 0) std::memcpy(bytes, ch, std::size_t(len));
    std::uint64_t key = 0;
    for (int i = 7; i >= 0; --i) key = key << 8 | bytes[i];
    return key;
}

namespace {

bool is_line_feed(const char* ch, int len) {
    return len == 1 && *ch == '\n';
}

// One measuring walk: glyphs come from the cache in one layout, and every atlas met is held until the
// walk ends, so that none is freed or reused while the text is measured.
class measure_walk {
public:
    measure_walk() : cache_(font_resources_manager::get_instance()) { cache_.start_create_texture(); }
    ~measure_walk() { cache_.end_create_texture(); }

    // The advance of one character in points (0 when its glyph cannot be made).
    float advance(const char* ch, int len, int size) {
        font_render_data data;
        // No font is passed because get_render_data uses the cache's default font; without a list
        // of ready records each character is looked up.
        if (!cache_.get_render_data_cache(nullptr, size, make_glyph_key(ch, len), data, nullptr, nullptr, 0))
            return 0;
        held_.emplace_back(data.atlas);
        return data.advance;
    }

private:
    font_resources_manager& cache_;
    clib::vector<clib::ref_ptr<font_texture>> held_;
};

}  // namespace

int font_util::get_font_item_len(const char* text) {
    if (!text) return 0;
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (!is_utf8_continuation(*p)) ++n;
    return n;
}

int font_util::get_character_len(const char* text) {
    int n = 0;
    const char* ch;
    int len;
    // ASCII counts one and anything else two, so an ASCII letter and a Chinese character make
    // three.
    for (char_walker w(text); w.next(ch, len);) n += static_cast<unsigned char>(*ch) < 0x80 ? 1 : 2;
    return n;
}

int font_util::get_wcharacter_len(const wchar_t* text) {
    return text ? int(std::wcslen(text)) : 0;
}

int font_util::check_orign_y(const char* font, int size, int& out) {
    out = 0;
    if (!font_resources_manager::check_is_font_file(font)) return 0;
    // Size 20 gives 20 - int(16.9) = 4; names that are not font files have left with 0.
    out = size - int(float(size) * 0.82f + 0.5f);
    return out;
}

int font_util::measure_width(const char* text, const char* /*font*/, int size, int spacing) {
    // Empty text leaves before the walk is made, whose end would forget the cache's current atlas.
    if (get_font_item_len(text) == 0) return 0;
    measure_walk walk;
    int width = 0;
    const char* ch;
    int len;
    // The sum is cut to an int after each character: two advances of 7.5 without spacing give 7,
    // then 14, not 15. Spacing is added after the last character too.
    for (char_walker w(text); w.next(ch, len);)
        width = int(float(width) + (float(spacing) + walk.advance(ch, len, size)));
    return width;
}

void font_util::measure_by(const char* text, const char* /*font*/, int size, int spacing, int max_width,
                           clib::string& out) {
    out.clear();
    if (!text || !*text) return;
    measure_walk walk;
    int sum = 0;
    const char* cut = text;
    const char* ch;
    int len;
    // cut marks the end of the last character that fits: with advances of 10, no spacing and a
    // limit of 25, the sums 10, 20, 30 keep two characters. A sum equal to the limit still fits.
    for (char_walker w(text); w.next(ch, len);) {
        if (is_line_feed(ch, len)) {
            // The line feed itself is kept and ends the piece.
            cut = w.position();
            break;
        }
        sum = int(float(sum) + (float(spacing) + walk.advance(ch, len, size)));
        if (sum > max_width) break;
        cut = w.position();
    }
    out.assign(text, std::size_t(cut - text));
}

void font_util::sub_text(const char* text, int n, clib::string& out) {
    out.clear();
    if (!text || n < 1) return;
    char_walker w(text);
    const char* ch;
    int len;
    while (n-- > 0 && w.next(ch, len)) {
    }
    out.assign(text, std::size_t(w.position() - text));
}

void font_util::char_to_wchar(const char* text, wstring& out) {
    out.clear();
    const char* ch;
    int len;
    for (char_walker w(text); w.next(ch, len);) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(ch);
        unsigned c;
        if (b[0] < 0x80) {
            c = b[0];
        } else if (b[0] < 0xE0) {
            if (len < 2) break;
            c = (b[0] & 0x1Fu) << 6 | (b[1] & 0x7Fu);
        } else if (b[0] >= 0xF0) {
            if (len < 4) break;
            c = (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
        } else {
            // A character cut short ends the conversion and keeps what came before; a complete E4
            // B8 AD gives 0x4E2D.
            if (len < 3) break;
            c = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
        }
        out.push_back(wchar_t(c));
    }
}

void font_util::wchar_to_char(const wchar_t* text, clib::string& out) {
    out.clear();
    if (!text) return;
    for (; *text; ++text) {
        unsigned c = unsigned(*text);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c <= 0xFFFF) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18 & 0x07)));
            out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

void font_util::replace_special_char(clib::string& s) {
    if (s.empty())
        s = "?";
    else if (s[0] == '\t')
        s = "   ";
}

// Missing arguments return 0 and leave out alone, an empty source returns 0 and clears it, and a
// failed conversion returns -1.
int convert(const char* src, clib::string& out, const char* from, const char* to) {
    if (!src || !from || !to) return 0;
    if (!*src) {
        out.clear();
        return 0;
    }
    // The conversion runs into a temporary: a failure leaves out as it was.
    clib::string converted;
    if (!clib::convert_charset(from, to, src, std::strlen(src), converted)) return -1;
    // Copies up to the first zero byte of the result.
    out.assign(converted.c_str());
    return 0;
}

unsigned double_t_uint(double d) {
    if (std::isnan(d)) return 0;
    // Negative values wrap modulo 2^32, so -1 becomes 4294967295.
    if (d < 0) return 0u - clib::to_uint32(-d);
    return clib::to_uint32(d);
}

}  // namespace sui

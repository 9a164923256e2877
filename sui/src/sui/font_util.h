// sui::font_util: the UTF-8 text utilities that the label, the text box, the rich box and the script
// module sfont_util share: counting characters and display width, measuring and cutting by width with
// the glyph cache, cutting to a character count, UTF-8 <-> wide strings. Also sui::convert (character
// sets through iconv), sui::double_t_uint (script colours) and sui::char_walker, the one walk over the
// characters of a text that every text routine of the UI uses.
//
// Character boundaries: a byte below 0x80 is a one-byte character; a lead byte 0xC0-0xDF, 0xE0-0xEF,
// 0xF0-0xF7, 0xF8-0xFB, 0xFC-0xFD, 0xFE starts a character of 2, 3, 4, 5, 6, 7 bytes; any other byte
// (a stray continuation byte 0x80-0xBF, or 0xFF) starts a pseudo-character of 8 bytes. No character
// reaches past the end of the text: the last one is cut there.
//
// Threading: the counting and conversion functions are plain; measuring uses the glyph cache and so
// belongs to the GL thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory_allocator.h"

namespace sui {

using wstring = std::basic_string<wchar_t, std::char_traits<wchar_t>, clib::memory_allocator<wchar_t>>;

// The length of the character whose lead byte is b, by the boundary rule (1 to 8), before the cut at
// the end of the text.
inline int utf8_char_len(unsigned char b) {
    if (b < 0x80) return 1;
    for (int n = 2; n <= 7; ++n) {
        unsigned mask = 0xFFu << (7 - n) & 0xFFu;  // top n + 1 bits
        unsigned want = 0xFFu << (8 - n) & 0xFFu;  // n ones, then a zero
        if ((b & mask) == want) return n;
    }
    return 8;
}

inline bool is_utf8_continuation(unsigned char b) {
    return b >= 0x80 && b <= 0xBF;
}

// Walks the characters of a text by the boundary rule, never past its end.
class char_walker {
public:
    // A zero-terminated text; null is the empty text.
    explicit char_walker(const char* text);
    char_walker(const char* text, std::size_t length) : p_(text), left_(text ? length : 0) {}

    // The next character (its first byte and its length); false at the end of the text.
    bool next(const char*& ch, int& len) {
        if (left_ == 0) return false;
        std::size_t n = std::size_t(utf8_char_len(static_cast<unsigned char>(*p_)));
        if (n > left_) n = left_;
        ch = p_;
        len = int(n);
        p_ += n;
        left_ -= n;
        return true;
    }
    // Where the next character starts.
    const char* position() const { return p_; }

private:
    const char* p_;
    std::size_t left_;
};

// The glyph key of a character: its bytes in the key's bytes in memory order, the rest zero (a
// character has at most 8 bytes).
std::uint64_t make_glyph_key(const char* ch, int len);

class font_util {
public:
    // Characters counted as the bytes outside 0x80-0xBF (the count of glyphs); 0 for null.
    static int get_font_item_len(const char* text);
    // Display width: one-byte characters 1, every other character 2; 0 for null.
    static int get_character_len(const char* text);
    static int get_wcharacter_len(const wchar_t* text);
    // For a font file: out = size - (int)(size * 0.82 + 0.5), which is returned; else out = 0 and 0.
    static int check_orign_y(const char* font, int size, int& out);
    // Width in points of the text at size with spacing after every character; 0 without characters.
    static int measure_width(const char* text, const char* font, int size, int spacing);
    // out = the longest head of the text that fits max_width, cut just after a first line feed.
    static void measure_by(const char* text, const char* font, int size, int spacing, int max_width,
                           clib::string& out);
    // out = the first n characters (all of them when fewer, none for n < 1).
    static void sub_text(const char* text, int n, clib::string& out);
    // UTF-8 to code points. A character cut by the end of the text is dropped.
    static void char_to_wchar(const char* text, wstring& out);
    static void wchar_to_char(const wchar_t* text, clib::string& out);
    // An empty string becomes "?", one that starts with a tab three spaces.
    static void replace_special_char(clib::string& s);
};

// Converts src from the character set from to the set to. 0 on success or when nothing was to be done
// (a null text or set name leaves out as it was; an empty text empties it); -1 when the sets are
// unknown or the text has no whole form in the target set, with out as it was.
int convert(const char* src, clib::string& out, const char* from, const char* to);

// A script number as a 32-bit colour: a negative value is the two's complement of its truncated
// magnitude, any other value its truncated unsigned part; NaN gives 0, 2^32 and above 4294967295.
unsigned double_t_uint(double d);

}  // namespace sui

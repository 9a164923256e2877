// The text utilities without GL: character boundaries of well-formed and malformed UTF-8, counting,
// cutting, wide strings, character-set conversion and script colours.
#include "sui/font_util.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using sui::font_util;

// The lengths are the steps the walker takes over the given size. In the cases below they add up
// to the size of the text, so no byte is skipped or counted twice.
std::vector<int> walk_lengths(const std::string& text) {
    std::vector<int> out;
    sui::char_walker w(text.data(), text.size());
    const char* ch;
    int len;
    while (w.next(ch, len)) out.push_back(len);
    return out;
}

TEST(font_util, boundary_rule_by_lead_byte) {
    // Each range of lead bytes is probed at its first and last value, so a shifted limit fails a
    // row. Bytes that cannot start a character still get a length: 8 for 0x80 to 0xBF and for
    // 0xFF.
    struct row {
        unsigned char lead;
        int len;
    } rows[] = {{0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 8}, {0xBF, 8}, {0xC0, 2},
                {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5},
                {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 7}, {0xFF, 8}};
    // The cast to int makes the message show the byte as a hex number instead of a raw character.
    for (const row& r : rows) EXPECT_EQ(sui::utf8_char_len(r.lead), r.len) << std::hex << int(r.lead);
}

TEST(font_util, walks_never_pass_the_end_of_the_text) {
    EXPECT_EQ(walk_lengths("a\xC3\xA9\xE4\xB8\xAD"), (std::vector<int>{1, 2, 3}));
    // A three-byte character cut after two bytes, and a stray continuation byte near the end.
    EXPECT_EQ(walk_lengths("a\xE4\xB8"), (std::vector<int>{1, 2}));
    // 0x80 asks for 8 bytes but only 4 are left, so the step is cut to 4.
    EXPECT_EQ(walk_lengths("\x80xyz"), (std::vector<int>{4}));
    // The literal is split because a hex escape takes every hex digit that follows, and "abcdef"
    // would join it. Of the 11 bytes the first step takes 8, which leaves three single letters.
    EXPECT_EQ(walk_lengths("\x80"
                           "abcdefghij"),
              (std::vector<int>{8, 1, 1, 1}));
    EXPECT_TRUE(walk_lengths("").empty());
    sui::char_walker none(nullptr);
    const char* ch;
    int len;
    EXPECT_FALSE(none.next(ch, len));
}

TEST(font_util, counts_characters_and_display_width) {
    // The two measures differ on malformed text. The expected items equal the number of bytes
    // outside 0x80 to 0xBF, while the width follows the walker's steps: 0xFF with "ab" is three
    // items but one step of width 2.
    struct row {
        const char* text;
        int items;
        int width;
    } rows[] = {
        {"a\xC3\xA9\xE4\xB8\xAD", 3, 5},  // letter, two-byte, three-byte
        {"\x80", 0, 2},                   // a lone continuation byte: 2, the rest skipped
        {"\x80"
         "abcdefghij",
         10, 5},  // it skips 8 bytes: 2 + three letters
        {"\xFF"
         "ab",
         3, 2},               // 0xFF starts a pseudo-character too
        {"a\xE4\xB8", 2, 3},  // a character cut at the end still counts 2
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(font_util::get_font_item_len(r.text), r.items) << (r.text ? r.text : "null");
        EXPECT_EQ(font_util::get_character_len(r.text), r.width) << (r.text ? r.text : "null");
    }
    // This counts wide characters, not columns: the third one adds 1 here, although its UTF-8 form
    // adds 2 to the display width.
    EXPECT_EQ(font_util::get_wcharacter_len(L"ab\x4E2D"), 3);
    EXPECT_EQ(font_util::get_wcharacter_len(nullptr), 0);
}

TEST(font_util, sub_text_cuts_whole_characters) {
    // One output string serves all rows, so the rows that expect "" after a non-empty value, the
    // first and the last, also prove that old content is cleared.
    clib::string out = "old";
    struct row {
        const char* text;
        int n;
        const char* want;
    } rows[] = {
        {"abc", 0, ""},
        {"abc", -3, ""},
        {"abc", 9, "abc"},
        {"\xE4\xB8\xAD\xE6\x96\x87", 1, "\xE4\xB8\xAD"},
        {"a\xE4\xB8", 2, "a\xE4\xB8"},
        {nullptr, 2, ""},
    };
    for (const row& r : rows) {
        font_util::sub_text(r.text, r.n, out);
        EXPECT_EQ(std::string(out.c_str()), r.want);
    }
}

TEST(font_util, wide_strings_both_ways) {
    sui::wstring wide;
    font_util::char_to_wchar("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", wide);
    // The last element needs a wchar_t wider than 16 bits, since 0x1F600 would not fit otherwise.
    EXPECT_EQ(wide, (sui::wstring{L'a', wchar_t(0xE9), wchar_t(0x4E2D), wchar_t(0x1F600)}));
    clib::string back;
    font_util::wchar_to_char(wide.c_str(), back);
    EXPECT_EQ(std::string(back.c_str()), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");

    // A four-byte character cut at the end is dropped, nothing after the end is read.
    font_util::char_to_wchar("b\xF0\x9F\x98", wide);
    EXPECT_EQ(wide, sui::wstring(L"b"));
    font_util::char_to_wchar(nullptr, wide);
    EXPECT_TRUE(wide.empty());
}

TEST(font_util, special_characters_and_font_file_origin) {
    clib::string s;
    font_util::replace_special_char(s);
    // An empty string becomes "?". A leading tab replaces the whole string by three spaces, so the
    // "x" is lost, while a tab further on changes nothing.
    EXPECT_EQ(s, "?");
    s = "\tx";
    font_util::replace_special_char(s);
    EXPECT_EQ(s, "   ");
    s = "a\t";
    font_util::replace_special_char(s);
    EXPECT_EQ(s, "a\t");

    // The offset comes back both as the result and through the last argument. The -1 shows that it
    // is written, and the "Arial" call must overwrite the earlier 4 with 0.
    int out = -1;
    EXPECT_EQ(font_util::check_orign_y("a.TTF.bak", 20, out), 4);  // 20 - (int)(16.4 + 0.5)
    EXPECT_EQ(out, 4);
    EXPECT_EQ(font_util::check_orign_y("Arial", 20, out), 0);
    EXPECT_EQ(out, 0);
}

TEST(font_util, glyph_key_holds_the_bytes_in_memory_order) {
    // The first byte lands in the lowest 8 bits: 0xE4, then 0xB8 shifted by 8 and 0xAD by 16 give
    // 0xADB8E4. Eight bytes fill the 64-bit key completely.
    EXPECT_EQ(sui::make_glyph_key("\xE4\xB8\xAD", 3), 0xADB8E4u);
    EXPECT_EQ(sui::make_glyph_key("A", 1), 0x41u);
    EXPECT_EQ(sui::make_glyph_key("\x80"
                                  "1234567",
                                  8),
              0x3736353433323180ull);
}

class charset : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a "GBK" converter every GBK case would fail for the wrong reason: say so at once.
        iconv_t cd = iconv_open("UTF-8", "GBK");
        // iconv_open reports failure as -1 cast to its handle type, not as null. A fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "this iconv does not know GBK";
        iconv_close(cd);
    }
};

TEST_F(charset, gbk_and_utf8_round_trip) {
    clib::string utf8, gbk;
    // The source set is named before the target set. Two characters take 4 bytes in GBK and 6 in
    // UTF-8, so the output cannot simply reuse the input's length.
    EXPECT_EQ(sui::convert("\xC4\xE3\xBA\xC3", utf8, "GBK", "UTF-8"), 0);
    EXPECT_EQ(std::string(utf8.c_str()), "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(sui::convert(utf8.c_str(), gbk, "UTF-8", "GBK"), 0);
    EXPECT_EQ(std::string(gbk.c_str()), "\xC4\xE3\xBA\xC3");
}

TEST_F(charset, nothing_to_do_and_failures_keep_or_set_the_output) {
    // The result alone does not tell whether the output was written: an empty source gives 0 and
    // clears it, a null argument gives 0 and keeps it. A failure keeps it too, even when "ab"
    // before the cut character could have been converted.
    struct row {
        const char* src;
        const char* from;
        const char* to;
        int result;
        const char* out_after;  // what "kept" becomes
    } rows[] = {
        {"", "GBK", "UTF-8", 0, ""},
        {nullptr, "GBK", "UTF-8", 0, "kept"},
        {"abc", nullptr, "UTF-8", 0, "kept"},
        {"abc", "GBK", nullptr, 0, "kept"},
        {"abc", "NO-SUCH-SET", "UTF-8", -1, "kept"},
        {"ab\x81", "GBK", "UTF-8", -1, "kept"},             // a cut double-byte character
        {"x\xF0\x9F\x98\x80", "UTF-8", "GBK", -1, "kept"},  // an emoji has no GBK form
        {"ok\xC4\xE3", "GBK", "UTF-8", 0, "ok\xE4\xBD\xA0"},
    };
    for (const row& r : rows) {
        clib::string out = "kept";
        EXPECT_EQ(sui::convert(r.src, out, r.from, r.to), r.result) << (r.src ? r.src : "null");
        EXPECT_EQ(std::string(out.c_str()), r.out_after) << (r.src ? r.src : "null");
    }
}

TEST(font_util, script_colours_saturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions are cut toward zero, so -2.7 becomes -2 and wraps to 4294967294. Values from 2^32
    // up stop at the maximum, and NaN gives 0.
    struct row {
        double d;
        unsigned want;
    } rows[] = {
        {0, 0},
        {1.9, 1},
        {4278190335.0, 0xFF0000FFu},
        {-1, 4294967295u},
        {-2.7, 4294967294u},
        {4294967295.0, 4294967295u},
        {4294967296.0, 4294967295u},
        {1e300, 4294967295u},
        {nan, 0},
    };
    for (const row& r : rows) EXPECT_EQ(sui::double_t_uint(r.d), r.want) << r.d;
}

}  // namespace

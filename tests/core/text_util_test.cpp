// test-labels: unit
#include "core/text_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A character that is no digit counts as 0 but still takes a decimal place. '/' and ':' are the
// neighbours of '0' and '9' in ASCII, so they test both edges of the digit range.
TEST(text_util, numbers_count_every_character_as_a_digit) {
    EXPECT_EQ(clib::char_to_num('0'), 0);
    EXPECT_EQ(clib::char_to_num('9'), 9);
    EXPECT_EQ(clib::char_to_num('a'), 0);
    EXPECT_EQ(clib::char_to_num('/'), 0);
    EXPECT_EQ(clib::char_to_num(':'), 0);

    struct row {
        const char* text;
        int value;
    };
    // Traced: "1a2" goes 1, 10, 102; "12 " goes 1, 12, 120. The minus sign is a leading zero, so
    // "-5" gives 5 and no result here is negative.
    const row rows[] = {{"1a2", 102}, {"42", 42}, {"", 0}, {"-5", 5}, {"007", 7}, {"12 ", 120}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(clib::string_to_num(r.text), r.value);
    }
    EXPECT_EQ(clib::string_to_num(nullptr), 0);
    // Eleven digits pass the int range: the value wraps (4294967296 + 1 -> 1) rather than overflowing.
    EXPECT_EQ(clib::string_to_num("4294967297"), 1);

    const char* text = "12345";
    // The end is exclusive: from index 1 up to 3 covers '2' and '3', giving 23.
    EXPECT_EQ(clib::string_to_num(text + 1, text + 3), 23);
    EXPECT_EQ(clib::string_to_num(text, text), 0);
    EXPECT_EQ(clib::string_to_num(nullptr, text), 0);
}

// The two checks differ on an empty pattern: every non-null text starts with "", but no text ends
// with it. Null on either side gives false.
TEST(text_util, prefixes_and_suffixes) {
    EXPECT_TRUE(clib::string_start("config/init", "config/"));
    EXPECT_TRUE(clib::string_start("abc", ""));
    EXPECT_TRUE(clib::string_start("abc", "abc"));
    EXPECT_FALSE(clib::string_start("ab", "abc"));
    EXPECT_FALSE(clib::string_start("xbc", "abc"));
    EXPECT_FALSE(clib::string_start(nullptr, "a"));
    EXPECT_FALSE(clib::string_start("a", nullptr));

    // The range form looks at [first, last) only, not at what follows it.
    const char* text = "abcdef";
    EXPECT_TRUE(clib::string_start(text, text + 3, "abc"));
    EXPECT_FALSE(clib::string_start(text, text + 2, "abc"));
    EXPECT_TRUE(clib::string_start(text, text, ""));
    EXPECT_FALSE(clib::string_start(text, text, "a"));
    EXPECT_FALSE(clib::string_start(nullptr, text, ""));

    EXPECT_TRUE(clib::string_from_end("ui/login.sui", ".sui"));
    EXPECT_TRUE(clib::string_from_end(".sui", ".sui"));
    EXPECT_FALSE(clib::string_from_end("sui", ".sui"));
    EXPECT_FALSE(clib::string_from_end("ui/login.sad", ".sui"));
    EXPECT_FALSE(clib::string_from_end("abc", ""));
    EXPECT_FALSE(clib::string_from_end("", ""));
    EXPECT_FALSE(clib::string_from_end(nullptr, "a"));
    EXPECT_FALSE(clib::string_from_end("a", nullptr));
}

// The results are pointers into the given string, so the checks compare addresses. Starting on a
// character that already ends the skip returns the start unchanged.
TEST(text_util, skipping_and_finding_stop_at_the_terminator) {
    const char* text = "ab12cd";
    EXPECT_EQ(clib::skip_to_num(text), text + 2);
    EXPECT_EQ(clib::skip_to_num_end(text + 2), text + 4);
    EXPECT_EQ(clib::skip_to_num_end(text), text);
    const char* letters = "abc";
    EXPECT_EQ(clib::skip_to_num(letters), letters + 3);
    const char* digits = "123";
    EXPECT_EQ(clib::skip_to_num_end(digits), digits + 3);

    const char* spaced = "  x ";
    EXPECT_EQ(clib::skip_char(spaced, ' '), spaced + 2);
    EXPECT_EQ(clib::skip_char(spaced + 2, ' '), spaced + 2);
    const char* all = "///";
    EXPECT_EQ(clib::skip_char(all, '/'), all + 3);

    const char* path = "a/b/c";
    EXPECT_EQ(clib::find_char(path, '/'), path + 1);
    // A character that is missing yields the terminator, not null, so the result can be
    // dereferenced whenever the input was not null.
    EXPECT_EQ(clib::find_char(path, '#'), path + 5);
    EXPECT_EQ(*clib::find_char(path, '#'), '\0');

    EXPECT_EQ(clib::skip_to_num(nullptr), nullptr);
    EXPECT_EQ(clib::skip_to_num_end(nullptr), nullptr);
    EXPECT_EQ(clib::skip_char(nullptr, ' '), nullptr);
    EXPECT_EQ(clib::find_char(nullptr, ' '), nullptr);
}

TEST(text_util, trim_cuts_both_ends_but_keeps_a_single_character) {
    struct row {
        const char* text;
        char c;
        const char* trimmed;
        std::size_t offset;  // of the result within the buffer
    };
    // For three spaces the start moves past all of them onto the terminator, hence offset 3 and an
    // empty result. For "a " the start stays and the end is cut.
    const row rows[] = {
        {"  value  ", ' ', "value", 2},
        {"key = value with spaces ", ' ', "key = value with spaces", 0},
        {"   ", ' ', "", 3},
        {" a", ' ', "a", 1},
        {"a ", ' ', "a", 0},
        {"xxaxx", 'x', "a", 2},
        {"", ' ', "", 0},
        {"ab", ' ', "ab", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Trimming shortens the text in place, so each row works on its own writable copy instead
        // of the literal.
        std::string buffer(r.text);
        char* result = clib::string_trim(buffer.data(), r.c);
        EXPECT_STREQ(result, r.trimmed);
        // The result may lie past the start of the buffer, so a caller must keep the original
        // pointer to release the memory.
        EXPECT_EQ(std::size_t(result - buffer.data()), r.offset);
    }
    EXPECT_EQ(clib::string_trim(nullptr, ' '), nullptr);
}

}  // namespace

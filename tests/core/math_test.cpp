/*
 * The tests hold the math helpers to known digests and checksums, to formulas recomputed here, and
 * to value ranges. The digest tests lean on each other: the hex text is fixed first, the integer
 * forms are tied to the same bytes, and the parser is compared with those integers. Random output
 * can only be sampled, so its tests check form, bounds and distinctness over many draws.
 */
#include "core/math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

namespace m = clib::math;

TEST(math_md5, rfc1321_vectors) {
    struct row {
        const char* input;
        const char* digest;
    };
    const row rows[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const row& r : rows) {
        clib::string hex;
        ASSERT_EQ(m::md5(r.input, std::strlen(r.input), hex), 1);
        EXPECT_EQ(hex, r.digest) << r.input;
    }
}

TEST(math_md5, numeric_forms_agree_with_the_digest_bytes) {
    std::uint64_t first = 0, second = 0;
    ASSERT_EQ(m::md5("abc", 3, first, second), 1);
    // 90 01 50 98 3c d2 4f b0 read little-endian.
    EXPECT_EQ(first, 0xb04fd23c98500190ull);
    // Digest bytes 8 to 15 are d6 96 3f 7d 28 e1 7f 72, and the last of them becomes the top byte.
    EXPECT_EQ(second, 0x727fe1287d3f96d6ull);
    std::uint32_t a, b, c, d;
    ASSERT_EQ(m::md5("abc", 3, a, b, c, d), 1);
    // The four-word form splits the same two integers, low half first: a and b come from the
    // first, c and d from the second.
    EXPECT_EQ(a, 0x98500190u);
    EXPECT_EQ(b, 0xb04fd23cu);
    EXPECT_EQ(c, 0x7d3f96d6u);
    EXPECT_EQ(d, 0x727fe128u);
    const unsigned char* raw = m::md5_byte("abc", 3);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
}

// The outputs hold marker values beforehand, so a write made before the input is refused would
// show. A null pointer counts as empty even when a length of 5 comes with it.
TEST(math_md5, empty_input_gives_0_and_leaves_outputs) {
    clib::string hex = "unchanged";
    std::uint64_t first = 7, second = 8;
    EXPECT_EQ(m::md5("", 0, hex), 0);
    EXPECT_EQ(m::md5(nullptr, 5, hex), 0);
    EXPECT_EQ(m::md5("x", 0, first, second), 0);
    EXPECT_EQ(hex, "unchanged");
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(m::md5_byte("", 0), nullptr);
}

TEST(math_md5, str_to_md5_round_trips_either_case_and_refuses_bad_text) {
    std::uint64_t first = 0, second = 0, f2 = 0, s2 = 0;
    m::md5("abc", 3, first, second);
    std::uint64_t a = 1, b = 2;
    EXPECT_EQ(m::str_to_md5("900150983cd24fb0d6963f7d28e17f72", a, b), 1);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
    EXPECT_EQ(m::str_to_md5("900150983CD24FB0D6963F7D28E17F72", f2, s2), 1);
    EXPECT_EQ(f2, first);
    EXPECT_EQ(s2, second);
    // The bad texts have 31 digits, 33 digits, 32 characters with a non-hex tail, and none. The
    // third has its fault in the second half, so the first output may not be written until the
    // whole text is accepted.
    for (const char* bad : {"900150983cd24fb0d6963f7d28e17f7", "900150983cd24fb0d6963f7d28e17f722",
                            "900150983cd24fb0d6963f7d28e17fzz", ""}) {
        a = 1;
        EXPECT_EQ(m::str_to_md5(bad, a, b), 0) << bad;
        EXPECT_EQ(a, 1u);
    }
    EXPECT_EQ(m::str_to_md5(nullptr, a, b), 0);
}

TEST(math, char_value_and_is_all_number) {
    EXPECT_EQ(m::char_value('0'), 0);
    EXPECT_EQ(m::char_value('9'), 9);
    EXPECT_EQ(m::char_value('a'), 10);
    EXPECT_EQ(m::char_value('F'), 15);
    // A character that is not a hex digit gives 0, the same as '0', so a caller cannot detect bad
    // text from this result alone.
    EXPECT_EQ(m::char_value('g'), 0);
    EXPECT_TRUE(m::is_all_number("0123456789", 10));
    // Only the given number of characters is looked at, so the letters after "12" do not matter
    // until the length reaches 3.
    EXPECT_TRUE(m::is_all_number("12ab", 2));
    EXPECT_FALSE(m::is_all_number("12ab", 3));
    EXPECT_FALSE(m::is_all_number("-1", 2));
    EXPECT_FALSE(m::is_all_number("", 0));
}

TEST(math, hashed_path_form) {
    EXPECT_EQ(m::md5_path("abc"), "900150983cd24fb0/d6963f7d28e17f72");
    EXPECT_EQ(m::md5_path(""), "");
    EXPECT_EQ(m::md5_path(nullptr), "");
}

TEST(math, text_and_digest_hashes_follow_their_formulas) {
    EXPECT_EQ(m::hash_value(static_cast<const char*>("")), 0u);
    // One byte 'a' (97): 0 ^ (97 + 0x9E3779B9) = 0x9E377A1A.
    EXPECT_EQ(m::hash_value("a"), 0x9E377A1Au);
    std::uint32_t h = 0x9E377A1Au;
    // One hash step mixes the next byte, 'b' (98), with shifted copies of the hash so far. The
    // sums wrap in 32 bits.
    h ^= 98u + 0x9E3779B9u + (h << 6) + (h >> 2);
    EXPECT_EQ(m::hash_value("ab"), h);
    EXPECT_EQ(m::hash_value(clib::string("ab")), h);
    EXPECT_EQ(m::hash_value("ab\0cd"), h) << "stops at the first NUL";

    // The first field splits into a high half of 1 and a low half of 2. The high half seeds the
    // fold, so g1 is 1 ^ (2 + 64 + 0) = 67. Swapped halves would give 2 ^ (1 + 128 + 0) = 131,
    // which is how this key catches a wrong order.
    m::md5long key{0x0000000100000002ull, 0};
    std::uint32_t g1 = 1u ^ (2u + (1u << 6) + (1u >> 2));
    std::uint32_t g2 = 0;
    std::uint32_t expect = 0;
    expect ^= g1 + 0x9E3779B9u + (expect << 6) + (expect >> 2);
    expect ^= g2 + 0x9E3779B9u + (expect << 6) + (expect >> 2);
    EXPECT_EQ(m::hash_value(key), expect);
    EXPECT_TRUE((m::md5long{1, 2} == m::md5long{1, 2}));
    EXPECT_FALSE((m::md5long{1, 2} == m::md5long{1, 3}));
}

TEST(math, crc32_check_value) {
    // This is the standard check value of CRC-32 for the nine ASCII digits.
    EXPECT_EQ(m::crc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(m::crc("", 0), 0u);
}

TEST(math, uuid_form) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        clib::string id;
        ASSERT_EQ(m::gen_uuid(id), 1);
        ASSERT_EQ(id.size(), 36u);
        for (int dash : {8, 13, 18, 23}) EXPECT_EQ(id[dash], '-');
        // The first digit of the third group carries the UUID version, 4 for random ones.
        EXPECT_EQ(id[14], '4');
        for (char c : id) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
        seen.insert(std::string(id.c_str()));
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(math, rand_stays_in_its_range_for_any_width) {
    EXPECT_EQ(m::rand(5, 5), 5);
    struct range {
        int a, b;
    };
    // The bounds may come in either order. The full int range has 2^32 values, so computing its
    // width in 32 bits would overflow.
    for (range r : {range{9, 3}, range{-10, 10}, range{INT32_MIN, INT32_MAX}, range{0, 1}}) {
        int lo = std::min(r.a, r.b), hi = std::max(r.a, r.b);
        for (int i = 0; i < 2000; ++i) {
            int v = m::rand(r.a, r.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    bool negative = false;
    for (int i = 0; i < 200 && !negative; ++i) negative = m::rand(INT32_MIN, INT32_MAX) < 0;
    EXPECT_TRUE(negative) << "the full range reaches both halves";
}

TEST(math, d_value) {
    EXPECT_EQ(m::d_value(3, 10), 7u);
    EXPECT_EQ(m::d_value(10, 3), 7u);
    EXPECT_EQ(m::d_value(0, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(math_scrambler, word_rules_and_self_inverse) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 22 bytes make five whole words and two trailing bytes. The fifth word shows the four-word
    // key starting over.
    std::vector<unsigned char> data(22);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> original = data;
    EXPECT_EQ(m::nor_process(data.data(), data.size(), key, 16), 1);
    for (std::size_t j = 0; j < data.size() / 4; ++j) {
        std::uint32_t in, out, k;
        std::memcpy(&in, &original[4 * j], 4);
        std::memcpy(&out, &data[4 * j], 4);
        std::memcpy(&k, &key[4 * (j % 4)], 4);
        // Words 0 and 4 are only XORed with their key word, while the others are complemented as
        // well. Both operations undo themselves, which is why a second pass with the same key
        // restores the data.
        std::uint32_t expect = (j % 4 == 0 ? in : ~in) ^ k;
        EXPECT_EQ(out, expect) << "word " << j;
    }
    EXPECT_EQ(data[20], original[20]) << "trailing bytes stay";
    EXPECT_EQ(data[21], original[21]);
    m::nor_process(data.data(), data.size(), key, 16);
    EXPECT_EQ(data, original);
}

TEST(math_scrambler, short_inputs_and_short_keys_change_nothing) {
    const unsigned char key[16] = {0xFF};
    unsigned char six[6] = {1, 2, 3, 4, 5, 6};
    // Six bytes hold one whole word, so bytes 4 and 5 are outside the processed part.
    m::nor_process(six, 6, key, 16);
    EXPECT_EQ(six[4], 5);
    EXPECT_EQ(six[5], 6);
    unsigned char three[3] = {1, 2, 3};
    EXPECT_EQ(m::nor_process(three, 3, key, 16), 1);
    EXPECT_EQ(three[0], 1);
    unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(m::nor_process(eight, 8, key, 3), 1) << "a key under one word would divide by zero";
    EXPECT_EQ(eight[0], 1);
}

}  // namespace

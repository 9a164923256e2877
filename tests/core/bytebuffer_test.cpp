/*
 * Exercises the byte buffer as one block with three numbers of its own: capacity, data size and a
 * cursor shared by reads and writes. A write lands at the cursor, grows the block when needed and
 * extends the data size if it ends beyond it, while reads stop at the data size. The round trips
 * therefore write first, set the cursor back to 0 and read in the same order. Copies handed out by
 * reads go back through the memory manager, and buffers made by create or read_array go back
 * through remove.
 */
#include "core/bytebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/memory_manager.h"
#include "tests/support/file_root.h"

namespace {

using clib::bytebuffer;

// Takes the data from offset 0 to the data size, wherever the cursor stands. The explicit length
// keeps zero bytes that a C string would stop at.
std::string bytes_of(const bytebuffer& b) {
    return std::string(b.get_data(), std::size_t(b.get_data_size()));
}

TEST(bytebuffer, growth_keeps_bytes_and_size_covers_every_write) {
    bytebuffer small(2);
    EXPECT_TRUE(small.write_int(0x04030201));
    EXPECT_EQ(small.get_capacity(), 4);
    EXPECT_EQ(small.get_data_size(), 4);

    bytebuffer b("0123456789", 10);
    ASSERT_TRUE(b.set_position(0));
    EXPECT_TRUE(b.write_bytes("abcd", 4));
    EXPECT_EQ(bytes_of(b), "abcd456789");
    // A write that runs past the end extends size to its own end.
    ASSERT_TRUE(b.set_position(8));
    // 8 + 4 = 12 passes the old size of 10, so two bytes are replaced, two are added and the size
    // becomes 12.
    EXPECT_TRUE(b.write_bytes("WXYZ", 4));
    EXPECT_EQ(bytes_of(b), "abcd4567WXYZ");
    // Moving far beyond the block grows it without losing the bytes after the cursor.
    ASSERT_TRUE(b.set_position(0));
    ASSERT_TRUE(b.set_position(40));
    EXPECT_GE(b.get_capacity(), 40);
    EXPECT_EQ(b.get_data_size(), 12);
    EXPECT_EQ(bytes_of(b), "abcd4567WXYZ");
    // The write at 40 makes the size 41, so offsets 12 to 39 now count as data although nothing
    // was written there.
    EXPECT_TRUE(b.write_char('!'));
    EXPECT_EQ(b.get_data_size(), 41);

    bytebuffer empty(0);
    EXPECT_EQ(empty.get_data(), nullptr);
    // Capacity 0 means that there is no block yet, so this write has to allocate the first one.
    EXPECT_TRUE(empty.write_ushort(0x0201));
    EXPECT_EQ(bytes_of(empty), std::string("\x01\x02", 2));
}

TEST(bytebuffer, typed_values_round_trip_little_endian) {
    bytebuffer b(1);
    EXPECT_TRUE(b.write_char('x'));
    EXPECT_TRUE(b.write_bool(true));
    EXPECT_TRUE(b.write_uchar(200));
    EXPECT_TRUE(b.write_short(-2));
    EXPECT_TRUE(b.write_ushort(0xBEEF));
    EXPECT_TRUE(b.write_int(-123456));
    EXPECT_TRUE(b.write_uint(0xDEADBEEF));
    EXPECT_TRUE(b.write_long(-7));
    EXPECT_TRUE(b.write_ulong(7));
    EXPECT_TRUE(b.write_float(1.5f));
    EXPECT_TRUE(b.write_double(-2.25));
    EXPECT_TRUE(b.write_string("plain"));
    EXPECT_TRUE(b.write_string_ex("ex"));
    EXPECT_TRUE(b.write_string_old("old"));
    // The sum is 51, with long and ulong stored in 4 bytes. The strings take 5 + 1 with a closing
    // zero, 2 + 2 + 1 with a 16-bit count and a closing zero, and 2 + 3 with a count alone.
    EXPECT_EQ(b.get_data_size(), 1 + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 8 + 6 + 5 + 5);
    // char, bool, uchar and short fill 1 + 1 + 1 + 2 = 5 bytes, so 0xBEEF starts at offset 5 with
    // its low byte.
    EXPECT_EQ(std::memcmp(b.get_data() + 5, "\xEF\xBE", 2), 0);
    EXPECT_TRUE(b.is_read_end());

    ASSERT_TRUE(b.set_position(0));
    EXPECT_EQ(b.read_char(), 'x');
    EXPECT_TRUE(b.read_bool());
    EXPECT_EQ(b.read_uchar(), 200);
    EXPECT_EQ(b.read_short(), -2);
    EXPECT_EQ(b.read_ushort(), 0xBEEF);
    EXPECT_EQ(b.read_int(), -123456);
    EXPECT_EQ(b.read_uint(), 0xDEADBEEFu);
    EXPECT_EQ(b.read_long(), -7);
    EXPECT_EQ(b.read_ulong(), 7u);
    EXPECT_EQ(b.read_float(), 1.5f);
    EXPECT_EQ(b.read_double(), -2.25);
    EXPECT_STREQ(b.read_string(false), "plain");
    // Passing true asks for a copy that the caller owns and has to release.
    char* ex = b.read_string_ex(true);
    EXPECT_STREQ(ex, "ex");
    clib::memory_manager::shared().release_memory(ex);
    unsigned short n = 0;
    EXPECT_STREQ(b.read_string_old(n), "old");
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(b.is_read_end());
    // Past the data every read fails and leaves the cursor.
    int end = b.get_position();
    // A failed read_char returns the digit '0' and not a zero byte, so the result alone does not
    // tell failure from data; the unmoved cursor does.
    EXPECT_EQ(b.read_char(), '0');
    EXPECT_EQ(b.read_int(), 0);
    EXPECT_EQ(b.read_double(), 0.0);
    EXPECT_EQ(b.get_position(), end);
}

TEST(bytebuffer, reads_stop_at_the_data) {
    // A fresh block holds no data: nothing can be read from it.
    bytebuffer fresh(4);
    // The capacity is 4 but the data size is 0, and reads are measured against the data size.
    EXPECT_EQ(fresh.read_int(), 0);
    EXPECT_EQ(fresh.get_position(), 0);
    EXPECT_EQ(fresh.read_bytes(1, false), nullptr);

    bytebuffer b("abc", 3);
    EXPECT_EQ(b.read_bytes(0, false), nullptr);
    EXPECT_EQ(b.read_bytes(-1, false), nullptr);
    EXPECT_EQ(b.read_bytes(4, false), nullptr);
    // No terminator before the end of the data: no string, cursor unchanged.
    EXPECT_EQ(b.read_string(false), nullptr);
    EXPECT_EQ(b.read_string(true), nullptr);
    EXPECT_EQ(b.get_position(), 0);
    char* copy = b.read_bytes(3, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy, 3), "abc");
    clib::memory_manager::shared().release_memory(copy);
    EXPECT_EQ(b.available(), 0);
}

TEST(bytebuffer, string_encodings_and_hostile_counts) {
    struct {
        const char* name;
        std::string stored;
        bool ex_ok;
    } inputs[] = {
        {"empty ex", std::string("\0\0", 2), false},
        {"count beyond data", std::string("\x09\0ab\0", 5), false},
        {"no terminator", std::string("\x02\0ab", 4), false},
        {"well formed", std::string("\x03\0ab\0", 5), true},
    };
    // The count in front includes the closing zero, so "ab" needs 3. With a count of 2 the last
    // byte counted is 'b' and the text is refused; a count of 9 runs past the 3 bytes that follow.
    for (auto& in : inputs) {
        bytebuffer b(in.stored.data(), int(in.stored.size()));
        char* s = b.read_string_ex(false);
        EXPECT_EQ(s != nullptr, in.ex_ok) << in.name;
        if (s) {
            EXPECT_STREQ(s, "ab");
        }
    }

    bytebuffer e(0);
    // An empty text is stored as a bare count of 0 without a closing zero, which the first row
    // above reads back as null.
    EXPECT_TRUE(e.write_string_ex(""));
    EXPECT_EQ(bytes_of(e), std::string("\0\0", 2));

    // A stored length of 0 gives null; a length beyond the data gives an empty text.
    bytebuffer old(std::string("\0\0\x05\0ab", 6).data(), 6);
    // The source string was a temporary and is gone by now, so the buffer has to hold its own copy
    // of the bytes.
    EXPECT_EQ(old.read_string_old(), nullptr);
    EXPECT_STREQ(old.read_string_old(), "");

    std::string longest(65534, 'x');
    bytebuffer big(0);
    // The count has 16 bits and includes the closing zero here: 65534 + 1 = 65535 just fits.
    // write_string_old stores no zero, so it takes one character more.
    EXPECT_TRUE(big.write_string_ex(longest.c_str()));
    EXPECT_FALSE(big.write_string_ex((longest + "x").c_str()));
    EXPECT_TRUE(big.write_string_old((longest + "x").c_str()));
    EXPECT_FALSE(big.write_string_old((longest + "xx").c_str()));
    big.set_position(0);
    // Reading the two accepted texts back to back works because the refused write between them
    // left no bytes behind.
    EXPECT_EQ(std::strlen(big.read_string_ex(false)), 65534u);
    EXPECT_EQ(std::strlen(big.read_string_old()), 65535u);

    EXPECT_FALSE(big.write_string(nullptr));
    EXPECT_FALSE(big.write_string_ex(nullptr));
    EXPECT_FALSE(big.write_string_old(nullptr));
    EXPECT_FALSE(big.write_bytes(nullptr, 1));
    EXPECT_FALSE(big.write_bytes("a", -1));
    EXPECT_FALSE(big.write_buffer(nullptr));
}

TEST(bytebuffer, cursor_moves_and_skips) {
    bytebuffer b("0123456789", 10);
    struct {
        int n;
        clib::BYTEBUFFER_SKEP_TYPE_ origin;
        int expected;
    } skips[] = {
        {0, clib::bytebuffer_skip_end, 0},      {-1, clib::bytebuffer_skip_end, 9},
        {3, clib::bytebuffer_skip_begin, 3},    {2, clib::bytebuffer_skip_current, 5},
        {10, clib::bytebuffer_skip_begin, 5},   {-6, clib::bytebuffer_skip_current, 5},
        {-5, clib::bytebuffer_skip_current, 0}, {7, clib::BYTEBUFFER_SKEP_TYPE_(9), 0},
    };
    // The rows share one cursor, so a row starts where the one before it ended and the order
    // matters. A target outside 0 to 9 or an unknown origin leaves the cursor alone: 5 - 6 = -1
    // stays at 5. Even the end itself, 10 + 0, is refused, unlike in set_position.
    for (auto& s : skips) EXPECT_EQ(b.skip(s.n, s.origin), s.expected) << s.n << " from " << s.origin;
    // Typed skips count elements: 2 ints are 8 bytes, and 3 shorts back from there lead to 8 - 6 =
    // 2.
    EXPECT_EQ(b.skip_int(2, clib::bytebuffer_skip_begin), 8);
    EXPECT_EQ(b.skip_short(-3, clib::bytebuffer_skip_current), 2);
    EXPECT_EQ(b.skip_double(1, clib::bytebuffer_skip_begin), 8);
    EXPECT_EQ(b.skip_double(2, clib::bytebuffer_skip_begin), 8);
    // 0x40000000 ints are 2^32 bytes, more than a 32-bit int holds, and the cursor has to stay at
    // 8.
    EXPECT_EQ(b.skip_int(0x40000000, clib::bytebuffer_skip_current), 8);

    EXPECT_FALSE(b.set_position(-1));
    EXPECT_FALSE(b.check(-1));
    EXPECT_FALSE(b.set_data_size(-1));
    EXPECT_FALSE(b.set_data_size(b.get_capacity() + 1));
    EXPECT_TRUE(b.set_data_size(4));
    // Shrinking the data to 4 left the cursor at 8, now past the end. The '0' read next is the
    // failure value, since the byte stored at 8 is '8'.
    EXPECT_EQ(b.skip(5, clib::bytebuffer_skip_begin), 8);
    EXPECT_EQ(b.read_char(), '0');
    EXPECT_TRUE(b.debug_print());
}

TEST(bytebuffer, buffers_from_buffers) {
    bytebuffer b(0);
    b.write_uint(3);
    b.write_bytes("abcdefXY", 8);
    b.set_position(0);
    // The element count comes first as a uint: 3 elements of 2 bytes are 6 bytes, so the cursor
    // ends at 4 + 6 = 10 with XY unread.
    bytebuffer* arr = b.read_array(2);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(bytes_of(*arr), "abcdef");
    EXPECT_EQ(arr->get_position(), 0);
    EXPECT_EQ(arr->get_capacity(), 6);
    EXPECT_EQ(b.get_position(), 10);
    bytebuffer::remove(arr);
    EXPECT_EQ(b.read_buffer(3), nullptr);

    bytebuffer copy(b);
    EXPECT_EQ(bytes_of(copy), bytes_of(b));
    EXPECT_EQ(copy.get_position(), 10);
    EXPECT_NE(copy.get_data(), b.get_data());
    EXPECT_NE(copy.get_pid(), b.get_pid());

    bytebuffer joined(0);
    // The source is written whole from offset 0 although its cursor stands at 10, so two writes of
    // 12 bytes give 24.
    EXPECT_TRUE(joined.write_buffer(&copy));
    EXPECT_TRUE(joined.write_buffer(&copy));
    EXPECT_EQ(joined.get_data_size(), 24);
    // Writing a buffer into itself, or bytes just read from it, survives the growth that it causes.
    EXPECT_TRUE(joined.write_buffer(&joined));
    EXPECT_EQ(bytes_of(joined), bytes_of(copy) + bytes_of(copy) + bytes_of(copy) + bytes_of(copy));
    joined.set_position(4);
    // This points into the block of joined itself, behind the first 4-byte count. It is used as a
    // source below while the write at 48 extends that same block.
    char* in_place = joined.read_bytes(6, false);
    joined.set_position(joined.get_data_size());
    EXPECT_TRUE(joined.write_bytes(in_place, 6));
    EXPECT_EQ(bytes_of(joined).substr(48), "abcdef");

    // A huge element count is refused before anything is allocated.
    bytebuffer hostile(0);
    hostile.write_uint(0xFFFFFFFF);
    hostile.set_position(0);
    // 0xFFFFFFFF * 255 is about 1.1 * 10^12 bytes, which does not fit in 32 bits, while no byte
    // follows the count.
    EXPECT_EQ(hostile.read_array(255), nullptr);

    bytebuffer* made = bytebuffer::create("xy", 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(bytes_of(*made), "xy");
    bytebuffer::remove(made);
    bytebuffer::remove(nullptr);
}

class bytebuffer_files : public test_support::file_root {};

TEST_F(bytebuffer_files, save_and_load_round_trip) {
    bytebuffer out(0);
    std::vector<char> bytes = test_support::pattern_bytes(5000);
    ASSERT_TRUE(out.write_bytes(bytes.data(), int(bytes.size())));
    EXPECT_TRUE(out.save_to_file("save/one.bin"));
    EXPECT_EQ(test_support::read_file(copy_path("save/one.bin")), bytes);
    EXPECT_EQ(clib::file_util::fsize("save/one.bin", false), 5000);

    bytebuffer in("save/one.bin");
    EXPECT_EQ(in.get_data_size(), 5000);
    // Building a buffer from a file name leaves the cursor at 0, ready to read; load_from_file
    // below leaves it behind the loaded bytes.
    EXPECT_EQ(in.get_position(), 0);
    EXPECT_EQ(std::vector<char>(in.get_data(), in.get_data() + in.get_data_size()), bytes);

    // Loading into a buffer that holds data appends at the cursor.
    bytebuffer more("ab", 2);
    // A buffer built from memory starts with its cursor at 0, where loading would overwrite "ab".
    more.set_position(2);
    EXPECT_TRUE(more.load_from_file("save/one.bin"));
    EXPECT_EQ(more.get_data_size(), 5002);
    EXPECT_EQ(more.get_position(), 5002);
    EXPECT_EQ(std::string(more.get_data(), 2), "ab");

    // A smaller save replaces the whole copy; an empty buffer saves an empty file.
    EXPECT_TRUE(bytebuffer("xyz", 3).save_to_file("save/one.bin"));
    EXPECT_EQ(test_support::read_file(copy_path("save/one.bin")), (std::vector<char>{'x', 'y', 'z'}));
    EXPECT_TRUE(bytebuffer(0).save_to_file("save/empty.bin"));
    bytebuffer empty("save/empty.bin");
    EXPECT_EQ(empty.get_data_size(), 0);
    EXPECT_TRUE(clib::file_util::fexist("save/empty.bin", false));
}

TEST_F(bytebuffer_files, only_a_writable_copy_is_loaded) {
    put_asset("asset/only.bin", test_support::pattern_bytes(10));
    bytebuffer b(0);
    // The name exists as an asset, yet loading fails just as it does for a name that exists
    // nowhere.
    EXPECT_FALSE(b.load_from_file("asset/only.bin"));
    EXPECT_FALSE(b.load_from_file("missing.bin"));
    EXPECT_EQ(b.get_data_size(), 0);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.load_from_file(nullptr));
    EXPECT_FALSE(b.save_to_file(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "assert load_from_file\nassert save_to_file\n");

    bytebuffer* made = bytebuffer::create("missing.bin");
    ASSERT_NE(made, nullptr);
    // create returns an object even when the file could not be loaded, so a caller has to check
    // the data and not just the pointer, and still has to remove the object.
    EXPECT_EQ(made->get_data(), nullptr);
    bytebuffer::remove(made);
}

}  // namespace

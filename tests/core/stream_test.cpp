// test-labels: unit
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mem_stream.h"
#include "core/memory_manager.h"
#include "core/sbuff.h"
#include "platform/android/android_log.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Copies the bytes out so that tests compare contents rather than addresses. A stream without a
// buffer returns null from get_data and gives an empty vector.
bytes data_of(clib::smem_stream& s) {
    const unsigned char* p = s.get_data();
    return p ? bytes(p, p + s.get_data_size()) : bytes();
}

bytes data_of(const clib::somem_stream& s) {
    const unsigned char* p = s.get_data();
    return p ? bytes(p, p + s.get_data_size()) : bytes();
}

// An output stream whose raw write always fails: the typed writes must pass the failure on.
struct failing_ostream : clib::sostream {
    // Drops the bytes and reports failure, so a typed write that ignored this result would wrongly
    // return true and be noticed.
    bool write_bytes(const void*, std::size_t) override { return false; }
};

// One row serves three tests: the round trip, the read cut one byte short, and the write to a
// failing stream. Both functions take the base stream types, which lets the same row run against
// different streams.
struct typed_case {
    const char* name;
    std::function<bool(clib::sostream&)> write;
    bytes expected;
    // Reads the value back and tells whether it is the value written.
    std::function<bool(clib::sistream&)> read_back;
};

// Turns a read method into a check that passes when the read succeeds and yields the wanted value.
// T is deduced from want and must match the type the method reads into, which is why the rows
// cast, as in std::int16_t(-2).
template <class T, class R>
std::function<bool(clib::sistream&)> reads(R read, T want) {
    // Captures by copy because read and want are parameters and are gone by the time the check
    // runs.
    return [=](clib::sistream& in) {
        T v{};
        return (in.*read)(v) && v == want;
    };
}

const std::vector<typed_case>& typed_cases() {
    // Static, so its address stays the same between building the expected bytes and the later
    // writes and reads, and the lambdas can use it without capturing it.
    static const int marker = 0;
    // Multi-byte values are stored low byte first, so 0x1234 becomes 34 12. The long row takes
    // eight bytes on the stream although it is read back into 32 bits: -2 is FE followed by seven
    // FF.
    static const std::vector<typed_case> cases = {
        {"bool", [](auto& o) { return o.write_bool(true); }, {1}, reads(&clib::sistream::read_bool, true)},
        {"char", [](auto& o) { return o.write_char('z'); }, {0x7A}, reads(&clib::sistream::read_char, 'z')},
        {"uchar",
         [](auto& o) { return o.write_uchar(0xFE); },
         {0xFE},
         reads(&clib::sistream::read_uchar, std::uint8_t(0xFE))},
        {"short",
         [](auto& o) { return o.write_short(-2); },
         {0xFE, 0xFF},
         reads(&clib::sistream::read_short, std::int16_t(-2))},
        {"ushort",
         [](auto& o) { return o.write_ushort(0x1234); },
         {0x34, 0x12},
         reads(&clib::sistream::read_ushort, std::uint16_t(0x1234))},
        {"int", [](auto& o) { return o.write_int(1); }, {1, 0, 0, 0}, reads(&clib::sistream::read_int, 1)},
        {"uint",
         [](auto& o) { return o.write_uint(0xA1B2C3D4); },
         {0xD4, 0xC3, 0xB2, 0xA1},
         reads(&clib::sistream::read_uint, 0xA1B2C3D4u)},
        {"long",
         [](auto& o) { return o.write_long(-2); },
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         reads(&clib::sistream::read_long, std::int32_t(-2))},
        {"ulong",
         [](auto& o) { return o.write_ulong(0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         reads(&clib::sistream::read_ulong, std::uint64_t(0x0102030405060708ull))},
        {"longlong",
         [](auto& o) { return o.write_longlong(-3); },
         {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         reads(&clib::sistream::read_longlong, std::int64_t(-3))},
        {"float",
         [](auto& o) { return o.write_float(1.0f); },
         {0, 0, 0x80, 0x3F},
         reads(&clib::sistream::read_float, 1.0f)},
        {"double",
         [](auto& o) { return o.write_double(-2.0); },
         {0, 0, 0, 0, 0, 0, 0, 0xC0},
         reads(&clib::sistream::read_double, -2.0)},
        {"point", [](auto& o) { return o.write_point(&marker); },
         [] {
             bytes b(8);
             // The address is not known in advance, so the expected bytes are computed. Widening
             // to 64 bits keeps the field at eight bytes even where pointers are narrower.
             auto v = std::uint64_t(reinterpret_cast<std::uintptr_t>(&marker));
             std::memcpy(b.data(), &v, 8);
             return b;
         }(),
         reads(&clib::sistream::read_point, static_cast<void*>(const_cast<int*>(&marker)))},
        {"string",
         [](auto& o) { return o.write_string("ab"); },
         {2, 0, 0x61, 0x62},
         [](clib::sistream& in) {
             clib::string s;
             return in.read_string(s) && s == "ab";
         }},
        {"empty string",
         [](auto& o) { return o.write_string(std::string()); },
         {0, 0},
         [](clib::sistream& in) {
             // Reading an empty text succeeds and appends nothing, so the earlier contents must
             // remain.
             std::string s = "keep";
             return in.read_string(s) && s == "keep";
         }},
    };
    return cases;
}

TEST(stream_typed, each_write_gives_its_bytes_and_reads_back) {
    for (const auto& c : typed_cases()) {
        SCOPED_TRACE(c.name);
        clib::smem_stream s;
        ASSERT_TRUE(c.write(s));
        // Compares the exact layout before reading back; a write and a read that shared the same
        // mistake would pass the round trip alone.
        EXPECT_EQ(data_of(s), c.expected);
        EXPECT_TRUE(c.read_back(s));
        EXPECT_EQ(s.avaible(), 0u);

        // Feeds the hand-written bytes to the input-only stream, so the reader is checked without
        // depending on any writer.
        clib::simem_stream in(c.expected.data(), c.expected.size(), false);
        EXPECT_TRUE(c.read_back(in));
        EXPECT_EQ(in.avaible(), 0u);
    }
}

TEST(stream_typed, a_short_read_fails_consumes_nothing_and_keeps_the_target) {
    for (const auto& c : typed_cases()) {
        SCOPED_TRACE(c.name);
        // Each row has at least one expected byte, so dropping the last one is valid. For bool
        // this leaves an empty input; for "ab" it leaves the length 2 with a single character
        // behind it.
        bytes cut(c.expected.begin(), c.expected.end() - 1);
        clib::simem_stream in(cut.data(), cut.size(), true);
        const std::size_t before = in.avaible();
        EXPECT_FALSE(c.read_back(in));
        // A string's two length bytes may be consumed; every fixed-width value consumes nothing.
        if (std::string(c.name).find("string") == std::string::npos) {
            // read_back is also false when a value merely differs, so the unchanged count is what
            // shows that the read itself refused.
            EXPECT_EQ(in.avaible(), before);
        }
    }
    // A stream with no buffer at all must fail in the same way. The targets start with
    // recognisable values, so a read that cleared them would show.
    clib::simem_stream empty;
    std::int32_t i = 7;
    double d = 1.5;
    void* p = &i;
    EXPECT_FALSE(empty.read_int(i));
    EXPECT_FALSE(empty.read_double(d));
    EXPECT_FALSE(empty.read_point(p));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(p, &i);
}

TEST(stream_typed, writes_report_the_raw_write_result) {
    failing_ostream out;
    for (const auto& c : typed_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.write(out));
    }
}

TEST(stream_typed, long_keeps_the_low_32_bits_and_bool_any_nonzero_byte) {
    // Read as 64 bits the first eight bytes are 0xFFFFFFFF00000001, whose low half is 1. The ninth
    // byte, 2, is left for the bool.
    const bytes wide = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x02};
    clib::simem_stream in(wide.data(), wide.size(), false);
    std::int32_t v = 0;
    bool b = false;
    ASSERT_TRUE(in.read_long(v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(in.read_bool(b));
    EXPECT_TRUE(b);
}

TEST(stream_string, int_then_string_layout) {
    clib::smem_stream s;
    ASSERT_TRUE(s.write_int(1));
    ASSERT_TRUE(s.write_string(clib::string("ab")));
    // Four bytes of int, a two-byte length, then the characters, with no padding between the
    // fields and no terminator after the text.
    EXPECT_EQ(data_of(s), (bytes{1, 0, 0, 0, 2, 0, 0x61, 0x62}));
}

TEST(stream_string, read_rules) {
    struct row {
        const char* name;
        bytes input;
        bool ok;
        const char* appended;
        std::size_t left;
    };
    // The length is consumed once both its bytes are there, even if the text is missing: {5, 0,
    // 0x61, 0x62} fails with 2 bytes left, while a lone {5} stays unread. In the NUL row all three
    // text bytes are consumed although just "a" is appended.
    const row rows[] = {
        {"empty text", {0, 0}, true, "", 0},
        {"one byte only", {5}, false, "", 1},
        {"length beyond the data", {5, 0, 0x61, 0x62}, false, "", 2},
        {"stops at a NUL", {3, 0, 0x61, 0, 0x62}, true, "a", 0},
        {"leaves what follows", {1, 0, 0x61, 0x62}, true, "a", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        clib::simem_stream in(r.input.data(), r.input.size(), false);
        // Starting with "x" shows that read_string appends to its target, and that a failed read
        // leaves it alone.
        clib::string s = "x";
        EXPECT_EQ(in.read_string(s), r.ok);
        EXPECT_EQ(s, clib::string("x") + r.appended);
        EXPECT_EQ(in.avaible(), r.left);
    }
}

TEST(stream_string, edge_lengths) {
    // 65535 is the largest length that fits the two-byte prefix.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(65535)}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'q');
        clib::smem_stream s;
        ASSERT_TRUE(s.write_string(text));
        ASSERT_EQ(s.get_data_size(), n + 2);
        // Rebuilds the prefix from its low and high bytes; for 65535 that is 0xFF | 0xFF << 8.
        EXPECT_EQ(s.get_data()[0] | (s.get_data()[1] << 8), int(n));
        std::string back;
        ASSERT_TRUE(s.read_string(back));
        EXPECT_EQ(back, text);
    }
    // In two bytes 65536 would wrap to 0 and 65537 to 1, and a reader would then take the text for
    // the next field. Each of the three overloads must refuse before it writes anything, so the
    // size stays 0.
    for (std::size_t n : {std::size_t(65536), std::size_t(65537)}) {
        SCOPED_TRACE(n);
        platform::scoped_log_capture log;
        clib::smem_stream s;
        EXPECT_FALSE(s.write_string(std::string(n, 'q')));
        EXPECT_FALSE(s.write_string(clib::string(n, 'q')));
        EXPECT_FALSE(s.write_string(std::string(n, 'q').c_str()));
        EXPECT_EQ(s.get_data_size(), 0u);
        EXPECT_TRUE(log.contains("write_string"));
    }
    clib::smem_stream s;
    // The cast selects the const char* overload; null is refused and differs from "", which is a
    // valid text.
    EXPECT_FALSE(s.write_string(static_cast<const char*>(nullptr)));
    EXPECT_EQ(s.get_data_size(), 0u);
}

TEST(smem_stream, growth_in_steps_of_256) {
    clib::smem_stream s;
    const bytes payload(300, 0xAB);
    // 300 bytes do not fit one step of 256, so the first allocation takes two steps, 512. The
    // single byte after it fits the room left.
    ASSERT_TRUE(s.write_bytes(payload.data(), payload.size()));
    EXPECT_EQ(s.get_capacity(), 512u);
    ASSERT_TRUE(s.write_uchar(1));
    EXPECT_EQ(s.get_capacity(), 512u);
    // Room 211 < 600: R = 211 + 2 * 256 = 723, and the capacity grows by R.
    ASSERT_TRUE(s.skip_point(100));
    const bytes more(600, 0xCD);
    ASSERT_TRUE(s.write_bytes(more.data(), more.size()));
    EXPECT_EQ(s.get_capacity(), 512u + 723u);
    // Growing keeps the read position: 301 bytes written less the 100 skipped leave 201 unread,
    // plus the 600 new ones.
    EXPECT_EQ(s.get_current_offset(), 100u);
    EXPECT_EQ(s.avaible(), 201u + 600u);
    const unsigned char* p = s.get_data();
    // Index 299 is the last byte of the first payload, 300 the single byte, and 301 to 900 hold
    // the second payload.
    EXPECT_EQ(p[299], 0xAB);
    EXPECT_EQ(p[300], 1);
    EXPECT_EQ(p[900], 0xCD);
    // The new room is zero-filled.
    for (std::size_t i = s.get_data_size(); i < s.get_capacity(); ++i) ASSERT_EQ(p[i], 0) << i;
}

// Written piece by piece, a stream's buffer at least doubles on each growth, so a large body is copied a
// bounded number of times; the room behind the data stays zero in the read-write stream.
TEST(memory_streams, piecewise_writes_grow_the_buffer_geometrically) {
    const bytes piece(100, 0x5A);
    clib::smem_stream rw;
    clib::somem_stream out;
    int rw_growths = 0, out_growths = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::size_t rw_cap = rw.get_capacity(), out_cap = out.get_capacity();
        ASSERT_TRUE(rw.write_bytes(piece.data(), piece.size()));
        ASSERT_TRUE(out.write_bytes(piece.data(), piece.size()));
        // The comparison counts as 1 when the capacity changed during this write and as 0
        // otherwise.
        rw_growths += rw.get_capacity() != rw_cap;
        out_growths += out.get_capacity() != out_cap;
    }
    // Doubling bounds the counts. From 256 it takes 1 + 12 growths to reach 1048576, which covers
    // the 1000000 bytes; from 1024 it takes 1 + 10.
    EXPECT_LE(rw_growths, 13);
    EXPECT_LE(out_growths, 11);
    ASSERT_EQ(rw.get_data_size(), 1000000u);
    const unsigned char* p = rw.get_data();
    // Samples the data at every 997th byte to stay quick, whereas the spare room behind it is
    // checked in full.
    for (std::size_t i = 0; i < rw.get_data_size(); i += 997) ASSERT_EQ(p[i], 0x5A) << i;
    for (std::size_t i = rw.get_data_size(); i < rw.get_capacity(); ++i) ASSERT_EQ(p[i], 0) << i;
}

TEST(smem_stream, refused_growth_empties_the_stream_without_leaking) {
    platform::scoped_log_capture log;
    clib::smem_stream s;
    // 300 bytes make a block of the system heap, so the leak checker would see it if it were lost.
    const bytes payload(300, 1);
    ASSERT_TRUE(s.write_bytes(payload.data(), payload.size()));
    ASSERT_EQ(clib::memory_manager::class_of(s.get_data()), -1);
    // A request past the allocation limit costs the stream its old contents as well: data, unread
    // count and capacity all go back to nothing. Pointers taken from get_data before such a call
    // must not be used afterwards. The shift by 40 needs a 64-bit size_t.
    EXPECT_FALSE(s.check_size(std::size_t(clib::max_input_alloc) + 1));
    EXPECT_FALSE(s.set_container(std::size_t(1) << 40));
    EXPECT_EQ(s.get_data(), nullptr);
    EXPECT_EQ(s.avaible(), 0u);
    EXPECT_EQ(s.get_capacity(), 0u);
    EXPECT_TRUE(log.contains("cannot grow"));
    // The stream is usable again afterwards.
    ASSERT_TRUE(s.write_int(6));
    std::int32_t v = 0;
    ASSERT_TRUE(s.read_int(v));
    EXPECT_EQ(v, 6);
}

TEST(smem_stream, raw_write_and_read_rules) {
    clib::smem_stream s;
    const std::uint8_t b = 1;
    // Here a zero length counts as a failure, just as a null source does. Neither call allocates,
    // so the current point is still null.
    EXPECT_FALSE(s.write_bytes(&b, 0));
    EXPECT_FALSE(s.write_bytes(nullptr, 1));
    EXPECT_EQ(s.get_current_point(), nullptr);
    const bytes seven = {1, 2, 3, 4, 5, 6, 7};
    clib::smem_stream t(seven.data(), seven.size());
    std::uint8_t out[4];
    EXPECT_FALSE(t.read_bytes(out, 0));
    EXPECT_FALSE(t.read_bytes(nullptr, 1));
    // get_data and get_current_point give the real addresses.
    EXPECT_NE(t.get_data(), seven.data());
    EXPECT_EQ(t.get_current_point(), t.get_data());
    // get_bytes returns the address of the current position and then moves past the bytes. After 4
    // of 7 are taken, a second request for 4 gives null and leaves the remaining 3 readable.
    const unsigned char* first = t.get_bytes(4);
    ASSERT_EQ(first, t.get_data());
    EXPECT_EQ(t.get_current_point(), t.get_data() + 4);
    EXPECT_EQ(t.get_bytes(4), nullptr);
    EXPECT_EQ(t.avaible(), 3u);
    EXPECT_EQ(t.get_bytes(3), t.get_data() + 4);
    EXPECT_EQ(t.avaible(), 0u);
    // At the end of the data a request for zero bytes gives null, yet skipping zero bytes
    // succeeds.
    EXPECT_EQ(t.get_bytes(0), nullptr);
    EXPECT_FALSE(t.skip_point(1));
    EXPECT_TRUE(t.skip_point(0));
}

TEST(smem_stream, caller_fills_room_then_skip_write) {
    clib::smem_stream s;
    // Asking for 10 bytes of room yields a whole step of 256. It adds no data, as the bytes still
    // have to be filled in and counted.
    ASSERT_TRUE(s.set_container(10));
    ASSERT_EQ(s.get_capacity(), 256u);
    std::memcpy(s.get_write_point(), "\x03\x00\x00\x00", 4);
    // Filling the room directly does not change the data size. skip_write counts the four bytes as
    // written, and without it read_int would find nothing to read.
    s.skip_write(4);
    std::int32_t v = 0;
    ASSERT_TRUE(s.read_int(v));
    EXPECT_EQ(v, 3);
    // An oversized count is cut to the capacity: 4 + 1000 ends at 256.
    s.skip_write(1000);
    EXPECT_EQ(s.get_data_size(), 256u);
}

TEST(smem_stream, resize_and_clear_memory) {
    clib::smem_stream s;
    ASSERT_TRUE(s.write_int(0x01020304));
    ASSERT_TRUE(s.skip_point(1));
    // resize sets the exact capacity without rounding to a step, and growing keeps both the data
    // and the read position, here 1 of 4 bytes read.
    ASSERT_TRUE(s.resize(1000));
    EXPECT_EQ(s.get_capacity(), 1000u);
    EXPECT_EQ(s.get_current_offset(), 1u);
    EXPECT_EQ(s.avaible(), 3u);
    EXPECT_EQ(s.get_data()[999], 0);
    // Shrinking discards the data even though its four bytes would fit into 8, so callers must
    // save what they need first.
    ASSERT_TRUE(s.resize(8));
    EXPECT_EQ(s.avaible(), 0u);
    EXPECT_EQ(s.get_data_size(), 0u);
    EXPECT_EQ(s.get_capacity(), 8u);
    ASSERT_TRUE(s.write_int(-1));
    ASSERT_TRUE(s.write_int(-1));
    // Resizing to the present capacity changes nothing, so the eight bytes survive, unlike in the
    // shrink above.
    s.resize(8);
    EXPECT_EQ(s.get_data_size(), 8u);
    ASSERT_TRUE(s.skip_point(8));
    // A refused resize keeps the data, whereas a refused check_size or set_container empties the
    // stream.
    EXPECT_FALSE(s.resize(std::size_t(clib::max_input_alloc) + 1));
    EXPECT_EQ(s.get_data_size(), 8u);

    clib::smem_stream z;
    ASSERT_TRUE(z.write_int(-1));
    // Dirties the spare room behind the four data bytes. clear_memory must zero that room from
    // index 4 on and leave the data, whose last byte is 0xFF.
    std::memset(z.get_write_point(), 0x55, z.get_capacity() - z.get_data_size());
    z.clear_memory();
    for (std::size_t i = 4; i < z.get_capacity(); ++i) ASSERT_EQ(z.get_data()[i], 0) << i;
    EXPECT_EQ(z.get_data()[3], 0xFF);
}

TEST(smem_stream, create_and_remove) {
    clib::smem_stream* s = clib::smem_stream::create();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->write_int(1));
    // remove takes the pointer by reference and sets it to null, which makes the second call
    // harmless.
    clib::smem_stream::remove(s);
    EXPECT_EQ(s, nullptr);
    clib::smem_stream::remove(s);
}

TEST(simem_stream, borrowed_and_owned_buffers) {
    const bytes src = {9, 8, 7, 6};
    // A borrowing stream reads straight from src, so src must outlive it, and it hands out no
    // writable pointer.
    clib::simem_stream borrowed(src.data(), src.size(), false);
    EXPECT_EQ(borrowed.get_data(), src.data());
    EXPECT_FALSE(borrowed.is_owner());
    EXPECT_EQ(borrowed.get_writable_data(), nullptr);
    borrowed.clear();  // a borrowed buffer stays
    EXPECT_EQ(borrowed.get_data(), src.data());

    // With true the bytes are copied into a block the stream owns, and clear then drops that
    // block.
    clib::simem_stream owned(src.data(), src.size(), true);
    EXPECT_NE(owned.get_data(), src.data());
    EXPECT_TRUE(owned.is_owner());
    EXPECT_EQ(bytes(owned.get_data(), owned.get_data() + 4), src);
    ASSERT_TRUE(owned.skip_point(3));
    EXPECT_EQ(owned.get_current_offset(), 3u);
    EXPECT_EQ(owned.get_current_point(), owned.get_data() + 3);
    owned.clear();
    EXPECT_EQ(owned.get_data(), nullptr);
    EXPECT_EQ(owned.avaible(), 0u);

    // A copy owns its own bytes and reads from the start whatever the source's position.
    ASSERT_TRUE(borrowed.skip_point(2));
    clib::simem_stream copy(borrowed);
    EXPECT_TRUE(copy.is_owner());
    EXPECT_EQ(copy.avaible(), 4u);
    EXPECT_NE(copy.get_data(), src.data());
    clib::simem_stream assigned;
    assigned = copy;
    EXPECT_EQ(bytes(assigned.get_data(), assigned.get_data() + assigned.avaible()), src);

    // The length form gives zeroed bytes that count as data at once, ready to be read or
    // overwritten.
    clib::simem_stream zeros(16);
    EXPECT_EQ(zeros.avaible(), 16u);
    EXPECT_EQ(bytes(zeros.get_data(), zeros.get_data() + 16), bytes(16, 0));
}

TEST(simem_stream, reset_forms) {
    const bytes big(100, 1), small = {2, 3};
    clib::simem_stream s(big.data(), big.size(), true);
    // Remembered to tell whether a later reset reuses the block or replaces it.
    const unsigned char* block = s.get_data();
    ASSERT_TRUE(s.skip_point(50));
    // A copy that fits reuses the owned block.
    ASSERT_TRUE(s.reset(small.data(), small.size(), true));
    EXPECT_EQ(s.get_data(), block);
    // The position was 50, so 2 readable bytes show that reset also went back to the start.
    EXPECT_EQ(s.avaible(), 2u);
    EXPECT_EQ(s.get_data()[1], 3);
    ASSERT_TRUE(s.reset(big.data(), big.size(), false));
    EXPECT_EQ(s.get_data(), big.data());
    // A null source with a length is refused in both forms, and the stream keeps the buffer it
    // had.
    EXPECT_FALSE(s.reset(nullptr, 5, true));
    EXPECT_FALSE(s.reset(nullptr, 5, false));
    EXPECT_EQ(s.get_data(), big.data());

    // reset(length) on a borrowed buffer drops it (it is not released) and gives an owned, zeroed one.
    ASSERT_TRUE(s.reset(8));
    EXPECT_TRUE(s.is_owner());
    ASSERT_NE(s.get_writable_data(), nullptr);
    EXPECT_EQ(s.avaible(), 8u);
    std::memcpy(s.get_writable_data(), "\x07\x00\x00\x00", 4);
    ASSERT_TRUE(s.reset(20));  // grows, keeping the contents
    EXPECT_EQ(s.avaible(), 20u);
    std::int32_t v = 0;
    ASSERT_TRUE(s.read_int(v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(s.get_data()[19], 0);
    const unsigned char* now = s.get_data();
    ASSERT_TRUE(s.reset(10));  // already holds 10 bytes: nothing moves
    EXPECT_EQ(s.get_data(), now);
    // The length form leaves the read position alone too: it is still 4 after the int read above.
    EXPECT_EQ(s.get_current_offset(), 4u);
    EXPECT_FALSE(s.reset(std::size_t(clib::max_input_alloc) + 1));
    EXPECT_EQ(s.get_data(), now);
}

TEST(somem_stream, writes_growth_and_concatenation) {
    clib::somem_stream s;
    // Writing nothing from null succeeds here, unlike in smem_stream, where a zero length fails.
    EXPECT_TRUE(s.write_bytes(nullptr, 0));
    EXPECT_FALSE(s.write_bytes(nullptr, 1));
    ASSERT_TRUE(s.write_int(1));
    EXPECT_EQ(s.get_capacity(), 1024u);
    const bytes kb(1020, 5);
    // 4 + 1020 bytes fill the first 1024 exactly, so the next single byte is what doubles the
    // capacity.
    ASSERT_TRUE(s.write_bytes(kb.data(), kb.size()));
    EXPECT_EQ(s.get_capacity(), 1024u);
    ASSERT_TRUE(s.write_uchar(6));
    EXPECT_EQ(s.get_capacity(), 2048u);
    EXPECT_EQ(s.get_data_size(), 1025u);

    clib::somem_stream copy(s);
    // A copy is allocated to fit the 1025 bytes of data and does not take over the spare room.
    EXPECT_EQ(copy.get_capacity(), 1025u);
    EXPECT_EQ(data_of(copy), data_of(s));

    clib::somem_stream ab("ab", 2);
    EXPECT_EQ(ab.get_capacity(), 2u);
    // operator+ appends to its left operand and passes that stream on, so the chain changes ab
    // itself. In ab + ab the stream is also its own source, so the source bytes must stay readable
    // while the full 2-byte buffer grows.
    ab + ab + clib::somem_stream("c", 1);
    EXPECT_EQ(data_of(ab), (bytes{'a', 'b', 'a', 'b', 'c'}));
    clib::somem_stream assigned;
    assigned = ab;
    EXPECT_EQ(data_of(assigned), data_of(ab));
    ab.clear();
    EXPECT_EQ(ab.get_data(), nullptr);
    EXPECT_EQ(ab.get_data_size(), 0u);
    EXPECT_EQ(ab.get_capacity(), 0u);

    platform::scoped_log_capture log;
    // The stream already holds 1025 bytes when the whole limit is requested, and the refusal
    // empties it.
    EXPECT_FALSE(s.check_size(std::size_t(clib::max_input_alloc)));
    EXPECT_EQ(s.get_data(), nullptr);
    EXPECT_EQ(s.get_data_size(), 0u);
}

TEST(sbuff, reads_writes_and_failures) {
    // adopt takes over the reference that comes with new instead of adding one, hence the count of
    // 1.
    clib::ref_ptr<clib::sbuff> b = clib::ref_ptr<clib::sbuff>::adopt(new clib::sbuff());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->get_ref(), 1);
    // The sread methods return the value itself, so a failed read gives 0 and cannot be told from
    // a stored 0.
    EXPECT_EQ(b->sread_int(), 0);
    EXPECT_TRUE(b->swrite_int(-2));
    EXPECT_TRUE(b->swrite_bool(true));
    EXPECT_TRUE(b->swrite_char('c'));
    EXPECT_TRUE(b->swrite_uchar(200));
    EXPECT_TRUE(b->swrite_short(-300));
    EXPECT_TRUE(b->swrite_ushort(60000));
    EXPECT_TRUE(b->swrite_uint(4000000000u));
    EXPECT_TRUE(b->swrite_float(0.5f));
    EXPECT_TRUE(b->swrite_double(0.25));
    // swrite_long and sread_long carry 64 bits, so -(1 << 40) survives here, while read_long on a
    // stream keeps the low 32.
    EXPECT_TRUE(b->swrite_long(-(std::int64_t(1) << 40)));
    EXPECT_TRUE(b->swrite_ulong(~std::uint64_t(0)));
    EXPECT_EQ(b->get_data_size(), 4u + 1 + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 8);
    EXPECT_EQ(b->sread_int(), -2);
    EXPECT_TRUE(b->sread_bool());
    EXPECT_EQ(b->sread_char(), 'c');
    EXPECT_EQ(b->sread_uchar(), 200);
    EXPECT_EQ(b->sread_short(), -300);
    EXPECT_EQ(b->sread_ushort(), 60000);
    EXPECT_EQ(b->sread_uint(), 4000000000u);
    EXPECT_EQ(b->sread_float(), 0.5f);
    EXPECT_EQ(b->sread_double(), 0.25);
    EXPECT_EQ(b->sread_long(), -(std::int64_t(1) << 40));
    // Too few bytes for the 8-byte read: 0 and no move.
    ASSERT_TRUE(b->skip_point(1));
    EXPECT_EQ(b->sread_ulong(), 0u);
    EXPECT_EQ(b->avaible(), 7u);
}

TEST(sbuff, each_string_read_replaces_the_last) {
    // The bytes are a length of 1 and the letter z. The explicit size is needed because the
    // literal contains a NUL.
    clib::sbuff* b = new clib::sbuff("\x01\x00z", 3);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->sread_string(), "z");
    EXPECT_TRUE(b->swrite_string("first"));
    EXPECT_TRUE(b->swrite_string("second"));
    // An empty text is stored as a length of 0 and takes its turn among the reads. The two refused
    // writes must leave nothing behind, or the reads below would go out of step.
    EXPECT_TRUE(b->swrite_string(""));
    EXPECT_FALSE(b->swrite_string(nullptr));
    EXPECT_FALSE(b->swrite_string(std::string(70000, 'x').c_str()));
    EXPECT_STREQ(b->sread_string(), "first");
    EXPECT_STREQ(b->sread_string(), "second");
    EXPECT_STREQ(b->sread_string(), "");
    EXPECT_TRUE(b->swrite_string("abc"));
    EXPECT_STREQ(b->sread_string(), "abc");
    EXPECT_STREQ(b->sread_string(), "");  // exhausted
    // Gives back the reference from new; b must not be used after this.
    b->del_ref();
}

}  // namespace

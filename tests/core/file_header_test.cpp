// test-labels: unit
#include "core/file_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/mem_stream.h"

namespace {

using clib::file_util::file_header;
using bytes = std::vector<std::uint8_t>;

// Checks the 44-byte header that can precede a body: its byte layout, reading it from streams and
// raw memory, the type and length rules, and the scrambled form. The stream and data file cases
// start from a good file that headed() builds in memory, then change single fields at known
// offsets with poke() or a direct byte write. Since header_size + size must equal the file length,
// changing either one alone is enough to have a file refused by the length check.
bytes headed(std::uint8_t type, const std::string& body, const std::uint8_t* key = nullptr) {
    clib::somem_stream out;
    EXPECT_TRUE(clib::file_util::write_headed_file(out, type, body.data(), body.size(), key));
    return bytes(out.get_data(), out.get_data() + out.get_data_size());
}

// The width written is that of T, so a plain literal needs its type spelled out: poke(b, 2, 2)
// would write four bytes and run into the size field at offset 4.
template <class T>
void poke(bytes& b, std::size_t offset, T v) {
    std::memcpy(b.data() + offset, &v, sizeof v);
}

TEST(file_header, new_header_serialises_to_the_fixed_layout) {
    file_header h;
    std::uint8_t raw[50];
    std::memset(raw, 0xEE, sizeof raw);
    // Starts at 3 to show that serial() adds to the length instead of setting it: 3 + 44 = 47. The
    // 0xEE fill reveals a write past byte 43.
    std::size_t length = 3;
    ASSERT_TRUE(h.serial(raw, length));
    EXPECT_EQ(length, 47u);
    // Header size 44 (0x2C), version 1, body size 0 and file type 6; the remaining bytes are zero.
    bytes want = {0x2C, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0, 0};
    want.resize(44, 0);
    EXPECT_EQ(bytes(raw, raw + 44), want);
    EXPECT_EQ(raw[44], 0xEE);
    EXPECT_EQ(h.get_header_size(), 44);
}

TEST(file_header, unserial_reads_every_field) {
    bytes raw(44);
    // Byte i holds i + 1, so a value tells its place: key[0] is 13 because the key starts at
    // offset 12, and header_size is 0x0201 because the low byte comes first. unserial() just
    // decodes: a header size of 513 isn't refused here.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = std::uint8_t(i + 1);
    file_header h;
    ASSERT_TRUE(h.unserial(raw.data()));
    EXPECT_EQ(h.header_size, 0x0201);
    EXPECT_EQ(h.version, 0x0403);
    EXPECT_EQ(h.size, 0x08070605u);
    EXPECT_EQ(h.file_type, 9);
    EXPECT_EQ(h.scramble, 10);
    EXPECT_EQ(h.reserved[0], 11);
    EXPECT_EQ(h.reserved[1], 12);
    EXPECT_EQ(h.key[0], 13);
    EXPECT_EQ(h.key[15], 28);
    EXPECT_EQ(h.check[0], 29);
    EXPECT_EQ(h.check[15], 44);
    bytes back(44);
    std::size_t n = 0;
    h.serial(back.data(), n);
    EXPECT_EQ(back, raw);
}

TEST(file_header, stream_reader_skips_to_the_body_and_refuses_bad_sizes) {
    struct row {
        const char* name;
        std::uint16_t header_size;
        std::size_t total;
        bool ok;
        std::size_t offset_after;
    };
    const row rows[] = {
        {"plain", 44, 50, true, 44},
        {"longer header", 48, 50, true, 48},
        {"header to the end", 50, 50, true, 50},
        {"header beyond the data", 51, 50, false, 44},
        {"header below 44", 43, 50, false, 44},
        {"zero header size", 0, 50, false, 44},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        bytes raw = headed(3, std::string(6, 'b'));
        raw.resize(r.total);
        poke(raw, 0, r.header_size);
        clib::simem_stream in(raw.data(), raw.size(), false);
        file_header h;
        // A marker that survives a refusal, showing that the caller's header changes on success
        // alone. The stream position isn't restored, though: these refused headers leave it at 44.
        h.version = 77;
        EXPECT_EQ(clib::file_util::read_header(in, h), r.ok);
        EXPECT_EQ(h.version, r.ok ? 1 : 77);
        EXPECT_EQ(in.get_current_offset(), r.offset_after);
    }
    const bytes short_raw(43, 0);
    clib::simem_stream in(short_raw.data(), short_raw.size(), false);
    file_header h;
    EXPECT_FALSE(clib::file_util::read_header(in, h));
    EXPECT_FALSE(clib::file_util::read_header(short_raw.data(), short_raw.size(), h));
}

TEST(file_header, check_rules) {
    using namespace clib::file_util;
    struct row {
        const char* name;
        std::uint8_t type;
        std::uint16_t header_size;
        std::uint32_t size;
        std::uint64_t length;
        std::uint8_t requested;
        header_check want;
    };
    // The rule is header_size + size == length in 64 bits, with header_size at least 44. 40 + 14 =
    // 54 matches its length and is still refused for the small header, while 0xFFFFFFFF + 44 is
    // accepted although the sum doesn't fit in 32 bits.
    const row rows[] = {
        {"exact", 2, 44, 10, 54, 2, header_ok},
        {"any type", 13, 44, 10, 54, file_type_any, header_ok},
        {"bad type", 3, 44, 10, 54, 2, header_bad_type},
        {"body one short", 2, 44, 10, 55, 2, header_bad_length},
        {"body one long", 2, 44, 10, 53, 2, header_bad_length},
        {"43 bytes", 2, 44, 0, 43, 2, header_too_short},
        {"44 bytes, empty body", 2, 44, 0, 44, 2, header_ok},
        {"header size beyond the file", 2, 60, 0, 54, 2, header_bad_length},
        {"header size below 44", 2, 40, 14, 54, 2, header_bad_length},
        // 32-bit arithmetic would wrap 0xFFFFFFF0 + 0x30 to 0x20 and accept it.
        {"wrapping sum", 2, 0x30, 0xFFFFFFF0u, 0x20 + 0x30, 2, header_bad_length},
        {"large file", 2, 44, 0xFFFFFFFFu, 0xFFFFFFFFull + 44, 2, header_ok},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        file_header h;
        h.file_type = r.type;
        h.header_size = r.header_size;
        h.size = r.size;
        EXPECT_EQ(check_header(h, r.requested, r.length), r.want);
    }
}

TEST(file_header, data_file_rules) {
    const std::string body = "print('hello, headed world')";
    const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct row {
        const char* name;
        bytes data;
        bool headed;
    };
    bytes bad_version = headed(3, body);
    poke<std::uint16_t>(bad_version, 2, 2);
    bytes size_off_by_one = headed(3, body);
    poke<std::uint32_t>(size_off_by_one, 4, std::uint32_t(body.size() - 1));
    bytes scramble_one = headed(3, body);
    scramble_one[9] = 1;
    // Hands the first four body bytes to the header: 48 + 24 equals 44 + 28, so the total still
    // matches and the accepted body starts at its fifth character.
    bytes long_header = headed(3, body);
    poke<std::uint16_t>(long_header, 0, 48);
    poke<std::uint32_t>(long_header, 4, std::uint32_t(body.size() - 4));
    bytes huge_header = headed(3, body);
    poke<std::uint16_t>(huge_header, 0, 0xFFFF);
    // A file without a body isn't taken as headed here, although check_header() accepts 44 bytes
    // with size 0.
    bytes only_header = headed(3, "");
    const row rows[] = {
        {"plain", headed(3, body), true},
        {"scrambled", headed(3, body, key), true},
        {"exactly 44 bytes", only_header, false},
        {"bad type", headed(2, body), false},
        {"bad version", bad_version, false},
        {"size off by one", size_off_by_one, false},
        {"scramble 1 is plain", scramble_one, true},
        {"header of 48", long_header, true},
        {"header size beyond the data", huge_header, false},
        {"plain text", bytes(body.begin(), body.end()), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Works on a copy because open_data_file() unscrambles the body in place, and r.data is
        // still needed for the comparison after a refusal.
        bytes data = r.data;
        std::size_t offset = 99, size = 99;
        ASSERT_EQ(clib::file_util::open_data_file(data.data(), data.size(), offset, size), r.headed);
        if (!r.headed) {
            EXPECT_EQ(data, r.data) << "an unaccepted file is left as it is";
            EXPECT_EQ(offset, 99u);
            continue;
        }
        EXPECT_EQ(offset + size, data.size());
        // Compares with the tail of the body, since a 48-byte header leaves 24 of its 28
        // characters.
        EXPECT_EQ(std::string(data.begin() + std::ptrdiff_t(offset), data.end()),
                  body.substr(body.size() - size));
    }
}

TEST(file_header, scrambled_builder_stores_the_key_and_a_scrambled_body) {
    const std::string body(40, 'k');
    const std::uint8_t key[16] = {0xA5, 0x5A, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const bytes raw = headed(clib::file_util::file_type_data, body, key);
    ASSERT_EQ(raw.size(), 44 + body.size());
    file_header h;
    ASSERT_TRUE(clib::file_util::read_header(raw.data(), raw.size(), h));
    EXPECT_EQ(h.scramble, 2);
    EXPECT_EQ(std::memcmp(h.key, key, 16), 0);
    EXPECT_EQ(h.size, body.size());
    std::string stored(raw.begin() + 44, raw.end());
    EXPECT_NE(stored, body);
    // Running nor_process() over the stored body with the key kept in the header restores it, so a
    // reader needs no other key.
    clib::math::nor_process(stored.data(), stored.size(), key, 16);
    EXPECT_EQ(stored, body);

    clib::somem_stream out;
    // A null body with a nonzero size is refused and leaves the stream empty, without a lone
    // header in it.
    EXPECT_FALSE(clib::file_util::write_headed_file(out, 3, nullptr, 5));
    EXPECT_EQ(out.get_data_size(), 0u);
}

}  // namespace

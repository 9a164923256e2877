// test-labels: unit
#include "core/data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mem_stream.h"
#include "core/memory_manager.h"
#include "platform/android/android_log.h"
#include "tests/support/file_root.h"
#include "tests/support/temp_folder.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Text with repeats and a stretch of pseudo-random bytes: compressible but not trivially.
bytes mixed_payload(std::size_t n) {
    bytes b(n);
    // The fixed start value gives the same bytes in every run, so a failure can be repeated.
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Blocks of 64 bytes take turns, one of noise and then two of text: offsets 0 to 63 are
        // noise, 64 to 191 are text. The noise uses the top byte because the low bits of this kind
        // of generator repeat after a short period. The text has 20 characters, hence i % 20.
        b[i] = (i / 64) % 3 == 0 ? std::uint8_t(x >> 24) : std::uint8_t("the quick brown fox "[i % 20]);
    }
    return b;
}

bytes random_bytes(std::size_t n) {
    bytes b(n);
    // A xorshift generator with a fixed start value, which must not be 0 because 0 would stay 0
    // for good. The result has no pattern for an encoder to shorten.
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = std::uint8_t(x);
    }
    return b;
}

bytes zlib_of(const bytes& plain) {
    clib::somem_stream out;
    EXPECT_TRUE(clib::data::zlib_compress(out, plain.data(), plain.size()));
    // The bytes are copied out because the stream goes away with this function.
    return bytes(out.get_data(), out.get_data() + out.get_data_size());
}

bytes lzma_of(const bytes& plain) {
    unsigned char* out = nullptr;
    std::size_t n = 0;
    // The encoder allocates the output itself and passes it back through out and n, so it has to
    // be released below through the memory manager.
    EXPECT_EQ(clib::LzmaCompress::shared().LzmaMemEncode(plain.data(), plain.size(), out, n), 0);
    bytes b(out, out + n);
    clib::memory_manager::shared().release_memory(out);
    return b;
}

// Owns a buffer handed out by the code under test.
struct block {
    // Passed by reference to the code under test, which fills it in. It stays null when a call
    // hands out nothing, and the destructor passes that null on as well.
    unsigned char* p = nullptr;
    // Releasing here covers failed calls too, since several of them still hand out a buffer. A
    // block must not be copied, or both copies would release the same memory.
    ~block() { clib::memory_manager::shared().release_memory(p); }
};

// Overwrites the uncompressed size in an lzma header. One property byte and 4 bytes of dictionary
// size come first, so the size is the 8 bytes at offset 5. The format wants them little-endian,
// which a plain copy gives on a little-endian machine.
void set_stated(bytes& lz, std::uint64_t v) {
    std::memcpy(lz.data() + 5, &v, 8);
}

TEST(data_zlib, round_trip_and_sizes) {
    const bytes plain = mixed_payload(5000);
    const bytes z = zlib_of(plain);
    ASSERT_LT(z.size(), plain.size());
    {
        block out;
        std::size_t length = plain.size();
        // The length works in both directions: it goes in as the room for the output and comes
        // back as the number of bytes produced.
        ASSERT_TRUE(clib::data::decompress(clib::scompress_type_zlib, z.data(), z.size(), out.p, length));
        EXPECT_EQ(bytes(out.p, out.p + length), plain);
    }
    {
        // A larger expected size is fine: length tells what was produced.
        block out;
        std::size_t length = plain.size() + 100;
        ASSERT_TRUE(clib::data::decompress(clib::scompress_type_zlib, z.data(), z.size(), out.p, length));
        EXPECT_EQ(length, plain.size());
    }
    {
        // A smaller one fails and reports how much was produced.
        block out;
        std::size_t length = 1000;
        // The output stops at the 1000 bytes of room. The call fails, yet the buffer with the
        // first 1000 bytes is handed out and has to be released by the caller.
        EXPECT_FALSE(clib::data::decompress(clib::scompress_type_zlib, z.data(), z.size(), out.p, length));
        EXPECT_EQ(length, 1000u);
        ASSERT_NE(out.p, nullptr);
        EXPECT_EQ(bytes(out.p, out.p + 1000), bytes(plain.begin(), plain.begin() + 1000));
    }
    {
        block out;
        std::size_t length = plain.size();
        bytes damaged = z;
        // One flipped byte in the middle either breaks the compressed codes or changes the result,
        // which the checksum at the end of a zlib stream then catches.
        damaged[damaged.size() / 2] ^= 0xFF;
        EXPECT_FALSE(
            clib::data::decompress(clib::scompress_type_zlib, damaged.data(), damaged.size(), out.p, length));
    }
}

TEST(data_decompress, refusals_hand_out_nothing) {
    const bytes z = zlib_of(mixed_payload(100));
    struct row {
        const char* name;
        int type;
        const void* source;
        std::size_t source_length;
        std::size_t length;
    };
    // A zlib stream does not say how long its result is, so the caller must give a size, and 0 is
    // refused. The last row is one byte above the largest size allowed.
    const row rows[] = {
        {"unknown type", 3, z.data(), z.size(), 100},
        {"type 0", 0, z.data(), z.size(), 100},
        {"null source", clib::scompress_type_zlib, nullptr, 10, 100},
        {"empty source", clib::scompress_type_zlib, z.data(), 0, 100},
        {"zlib without an expected size", clib::scompress_type_zlib, z.data(), z.size(), 0},
        {"zlib expected size beyond the cap", clib::scompress_type_zlib, z.data(), z.size(),
         std::size_t(clib::max_input_alloc) + 1},
    };
    platform::scoped_log_capture log;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A plain pointer is enough here, because it has to stay null and there is nothing to
        // release.
        unsigned char* out = nullptr;
        std::size_t length = r.length;
        EXPECT_FALSE(clib::data::decompress(r.type, r.source, r.source_length, out, length));
        EXPECT_EQ(out, nullptr);
    }
}

TEST(data_lzma, round_trip_and_layout) {
    const bytes plain = mixed_payload(20000);
    const bytes lz = lzma_of(plain);
    // 13 bytes are the header alone: 1 for properties, 4 for the dictionary size and 8 for the
    // uncompressed size.
    ASSERT_GT(lz.size(), 13u);
    std::uint64_t stated;
    std::memcpy(&stated, lz.data() + 5, 8);
    EXPECT_EQ(stated, plain.size());
    // The property byte of the default encoder: lc 3, lp 0, pb 2.
    EXPECT_EQ(lz[0], (2 * 5 + 0) * 9 + 3);

    // Unlike zlib, lzma accepts 0 here, meaning no limit from the caller, because the header
    // states the size. A limit equal to the exact size also has to pass.
    for (std::size_t limit : {std::size_t(0), plain.size()}) {
        SCOPED_TRACE(limit);
        block out;
        std::size_t length = limit;
        ASSERT_TRUE(clib::data::decompress(clib::scompress_type_lzma, lz.data(), lz.size(), out.p, length));
        EXPECT_EQ(bytes(out.p, out.p + length), plain);
    }

    // The encoded form has only the input's length as room: data that does not shrink fails.
    unsigned char* out = nullptr;
    std::size_t n = 0;
    const bytes noise = random_bytes(4096);
    EXPECT_EQ(clib::LzmaCompress::shared().LzmaMemEncode(noise.data(), noise.size(), out, n),
              clib::lzma_result_output_eof);
    // Running out of room hands out no buffer, so there is nothing to release.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(clib::LzmaCompress::shared().LzmaMemEncode(nullptr, 4, out, n), -1);
}

TEST(data_lzma, hostile_and_damaged_data) {
    const bytes plain = mixed_payload(20000);
    const bytes lz = lzma_of(plain);
    struct row {
        const char* name;
        bytes data;
        std::size_t limit;
        int want;
        // Whether a buffer is handed out in spite of the failure. The caller then owns it and has
        // to release it.
        bool buffer;
    };
    // The data stays unchanged here; its row sets the limit to 19999, one below the 20000 bytes
    // stated.
    bytes above_limit = lz;
    bytes above_cap = lz;
    set_stated(above_cap, std::uint64_t(clib::max_input_alloc) + 1);
    bytes huge = lz;
    set_stated(huge, 0xFFFFFFFFull);
    bytes unknown = lz;
    // All bits set is the format's mark for an unknown size. Without a limit nothing then bounds
    // the output, so the row expects a refusal.
    set_stated(unknown, ~std::uint64_t(0));
    bytes short_stated = lz;
    // One byte off in either direction has to fail, so the stated size must match the data exactly
    // and is not just an upper bound.
    set_stated(short_stated, plain.size() - 1);
    bytes long_stated = lz;
    set_stated(long_stated, plain.size() + 1);
    bytes trailing = lz;
    trailing.push_back(0);
    bytes truncated(lz.begin(), lz.end() - 10);
    bytes bad_props = lz;
    // The property byte combines values below 9, 5 and 5, so valid bytes run from 0 to 9 * 5 * 5 -
    // 1 = 224 and 225 is the first invalid one.
    bad_props[0] = 225;
    // Sizes that are too large and input shorter than a header end without a buffer. Faults that
    // show up while decoding, and bad properties, leave one behind.
    const row rows[] = {
        {"stated above the limit", above_limit, plain.size() - 1, clib::lzma_result_mem, false},
        {"stated above the cap", above_cap, 0, clib::lzma_result_mem, false},
        {"stated 4 GiB", huge, 0, clib::lzma_result_mem, false},
        {"unknown size without a limit", unknown, 0, clib::lzma_result_mem, false},
        {"stated one short", short_stated, 0, clib::lzma_result_data, true},
        {"stated one long", long_stated, 0, clib::lzma_result_data, true},
        {"trailing byte", trailing, 0, clib::lzma_result_data, true},
        {"truncated", truncated, 0, clib::lzma_result_data, true},
        {"bad properties", bad_props, 0, clib::lzma_result_unsupported, true},
        {"header only", bytes(lz.begin(), lz.begin() + 13), 0, clib::lzma_result_data, true},
        {"12 bytes", bytes(lz.begin(), lz.begin() + 12), 0, clib::lzma_result_input_eof, false},
    };
    platform::scoped_log_capture log;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        block out;
        std::size_t length = 0;
        EXPECT_EQ(
            clib::LzmaCompress::shared().LzmaMemDecode(r.data.data(), r.data.size(), out.p, length, r.limit),
            r.want);
        EXPECT_EQ(out.p != nullptr, r.buffer);
        std::size_t in_out = r.limit;
        block again;
        // The general entry point gets the same input and has to fail as well, though it reports
        // just false and not the reason.
        EXPECT_FALSE(
            clib::data::decompress(clib::scompress_type_lzma, r.data.data(), r.data.size(), again.p, in_out));
    }
    EXPECT_TRUE(log.contains("refused"));
}

// Only the low 32 bits of a stated length count, so high bits set above the true length still decode.
TEST(data_lzma, high_bits_of_the_stated_length_are_ignored) {
    const bytes plain = mixed_payload(3000);
    bytes lz = lzma_of(plain);
    for (std::uint64_t high : {std::uint64_t(1) << 32, std::uint64_t(0xFFFFFFFE) << 32}) {
        SCOPED_TRACE(high);
        // For the first value the header states 2^32 + 3000 = 4294970296, whose low 32 bits are
        // again 3000.
        set_stated(lz, high + plain.size());
        block out;
        std::size_t length = 0;
        ASSERT_EQ(clib::LzmaCompress::shared().LzmaMemDecode(lz.data(), lz.size(), out.p, length), 0);
        EXPECT_EQ(bytes(out.p, out.p + length), plain);
    }
}

TEST(data_lzma, unknown_size_runs_to_the_end_marker_within_the_limit) {
    const bytes plain = mixed_payload(3000);
    bytes lz = lzma_of(plain);
    set_stated(lz, ~std::uint64_t(0));
    {
        block out;
        std::size_t length = 0;
        // The result is 3000 bytes long and fits in the limit of 4096. The length returned is what
        // was decoded, not the limit.
        ASSERT_EQ(clib::LzmaCompress::shared().LzmaMemDecode(lz.data(), lz.size(), out.p, length, 4096), 0);
        EXPECT_EQ(bytes(out.p, out.p + length), plain);
    }
    block out;
    std::size_t length = 0;
    // 2999 is one byte short. As the size is unknown beforehand, this shows up when the output is
    // full, with a different code than a stated size above the limit.
    EXPECT_EQ(clib::LzmaCompress::shared().LzmaMemDecode(lz.data(), lz.size(), out.p, length, 2999),
              clib::lzma_result_output_eof);
}

TEST(data_minz, round_trip_and_guards) {
    const bytes plain = mixed_payload(7000);
    clib::somem_stream container;
    ASSERT_TRUE(clib::data::write_minz(container, plain.data(), plain.size()));
    const bytes c(container.get_data(), container.get_data() + container.get_data_size());
    ASSERT_EQ(std::memcmp(c.data(), "MINZ", 4), 0);
    {
        block out;
        // The return value is the inflated length, and 0 stands for failure.
        EXPECT_EQ(ccinflateMINZData(c.data(), c.size(), &out.p), int(plain.size()));
        EXPECT_EQ(bytes(out.p, out.p + plain.size()), plain);
    }
    // Returns a copy of the container with the 4-byte size at offset 12 replaced. The compressed
    // stream follows at offset 16, after the header.
    auto with_stated = [&](std::uint32_t v) {
        bytes b = c;
        std::memcpy(b.data() + 12, &v, 4);
        return b;
    };
    struct row {
        const char* name;
        bytes data;
        bool buffer;
    };
    // A stated size below the real one, here 6999 for 7000 bytes, fails. A size of 0, a size above
    // the cap or an incomplete header also ends without a buffer.
    const row rows[] = {
        {"stated smaller than the data", with_stated(std::uint32_t(plain.size() - 1)), true},
        {"stated 0", with_stated(0), false},
        {"stated beyond the cap", with_stated(clib::max_input_alloc + 1), false},
        {"header only", bytes(c.begin(), c.begin() + 16), true},
        {"15 bytes", bytes(c.begin(), c.begin() + 15), false},
        {"cut stream", bytes(c.begin(), c.end() - 5), true},
    };
    platform::scoped_log_capture log;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        block out;
        // A result of 0 does not mean that nothing was allocated: some rows still hand out a
        // buffer, so the caller has to release it either way.
        EXPECT_EQ(ccinflateMINZData(r.data.data(), r.data.size(), &out.p), 0);
        EXPECT_EQ(out.p != nullptr, r.buffer);
    }
    EXPECT_EQ(ccinflateMINZData(c.data(), c.size(), nullptr), 0);
    // A larger stated size is a loose bound: the length inflated is returned.
    block out;
    const bytes roomy = with_stated(std::uint32_t(plain.size() + 50));
    // The container states 7050 bytes, but 7000 come out and 7000 is returned.
    EXPECT_EQ(ccinflateMINZData(roomy.data(), roomy.size(), &out.p), int(plain.size()));
}

bytes gzip_of(const bytes& plain) {
    // The zeroed fields make zlib use its own allocation functions; it reads them in deflateInit2,
    // so they must be set before.
    z_stream s{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // With room for the worst case, a single deflate call with Z_FINISH can reach the end of the
    // stream, so no loop is needed.
    bytes out(deflateBound(&s, plain.size()) + 32);
    s.next_in = const_cast<Bytef*>(plain.data());
    s.avail_in = uInt(plain.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes written. The count is in the stream state, so it is read before
    // deflateEnd.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(data_inflate_with_hint, grows_by_doubling_and_reports_errors) {
    const bytes plain = mixed_payload(100);
    struct row {
        const char* name;
        bytes data;
        std::size_t hint;
        int want;
    };
    const bytes z = zlib_of(plain);
    bytes damaged = z;
    // Bytes 0 and 1 are the zlib header, so this damages the first byte of the compressed data
    // itself.
    damaged[2] ^= 0xFF;
    // Both wrappers, zlib and gzip, are recognised from the data. The short row loses the 4-byte
    // checksum and 2 bytes before it, so the input runs out and zlib reports a buffer error, not a
    // data error.
    const row rows[] = {
        {"zlib, hint 16", z, 16, 0},
        {"gzip, hint 16", gzip_of(plain), 16, 0},
        {"hint larger than the result", z, 1000, 0},
        {"hint 0", z, 0, 0},
        {"cut short", bytes(z.begin(), z.end() - 6), 16, Z_BUF_ERROR},
        {"bad data", damaged, 16, Z_DATA_ERROR},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        block out;
        std::size_t length = 0;
        EXPECT_EQ(clib::data::ZlipInflateMemoryWithHint(r.data.data(), r.data.size(), out.p, length, r.hint),
                  r.want);
        // A buffer is handed out on errors too, so the caller has to release it whatever the
        // result is.
        ASSERT_NE(out.p, nullptr);
        if (r.want == 0) {
            EXPECT_EQ(bytes(out.p, out.p + length), plain);
            // From a hint of 16 the room doubles to 32, 64 and 128 before the 100 bytes fit. For
            // the other hints the room just has to hold the result.
            EXPECT_GE(clib::memory_manager::usable_size(out.p), r.hint == 16 ? 128u : 100u);
        }
    }
}

TEST(data, compress_copies) {
    const char src[] = "abc";
    unsigned char buf[3];
    std::size_t n = 0;
    // The type has no effect on the result: 7 is accepted and the bytes are copied as they are. n
    // comes in as 0 and is not taken as the room available, so the target must be large enough for
    // the source.
    EXPECT_TRUE(clib::data::compress(7, src, 3, buf, n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    EXPECT_FALSE(clib::data::compress(1, nullptr, 3, buf, n));
    EXPECT_FALSE(clib::data::compress(1, src, 3, nullptr, n));
}

// Gives tests a temporary folder and plain file access that does not go through the code under
// test.
class data_files : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }
    std::string path(const char* name) { return folder_.file(name); }
    static void write(const std::string& p, const bytes& b) {
        // A failed ASSERT leaves just this function, which is why it returns nothing. The calling
        // test runs on with the failure recorded.
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so nothing is written, but opening the
        // file has already created it empty.
        if (!b.empty()) {
            ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
        }
        std::fclose(f);
    }
    static bytes read(const std::string& p) {
        bytes b;
        std::FILE* f = std::fopen(p.c_str(), "rb");
        // A missing file reads as empty, so comparing with an empty result does not prove that the
        // file exists.
        if (!f) return b;
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(std::uint8_t(c));
        std::fclose(f);
        return b;
    }

    test_support::temp_folder folder_{"data_test"};
};

TEST_F(data_files, encode_and_decode_files) {
    const bytes plain = mixed_payload(200000);
    const std::string src = path("plain"), packed = path("packed"), back = path("back");
    write(src, plain);
    const auto& lz = clib::LzmaCompress::shared();
    ASSERT_EQ(lz.LzmaFileEncode(src.c_str(), packed.c_str()), 0);
    const bytes p = read(packed);
    ASSERT_GT(p.size(), 13u);
    std::uint64_t stated;
    std::memcpy(&stated, p.data() + 5, 8);
    // The file encoder writes the real size into the header, not the mark for an unknown size, so
    // the result can be decoded without a limit.
    EXPECT_EQ(stated, plain.size());
    ASSERT_EQ(lz.LzmaFileDecode(packed.c_str(), back.c_str()), 0);
    EXPECT_EQ(read(back), plain);

    // The file form decodes in memory too, and the memory form as a file.
    block out;
    std::size_t n = 0;
    ASSERT_EQ(lz.LzmaMemDecode(p.data(), p.size(), out.p, n), 0);
    EXPECT_EQ(n, plain.size());
    const std::string written = path("written");
    // lzma_data works from memory to a file: true encodes and false decodes. Crossing it with the
    // file functions shows that both produce the same format.
    ASSERT_EQ(clib::lzma_data(true, plain.data(), plain.size(), written.c_str()), 0);
    ASSERT_EQ(lz.LzmaFileDecode(written.c_str(), back.c_str()), 0);
    EXPECT_EQ(read(back), plain);
    ASSERT_EQ(clib::lzma_data(false, p.data(), p.size(), back.c_str()), 0);
    EXPECT_EQ(read(back), plain);

    // An empty file's stream states 0 bytes: both decoders give an empty result.
    const std::string empty = path("empty"), empty_packed = path("empty_packed");
    write(empty, {});
    ASSERT_EQ(lz.LzmaFileEncode(empty.c_str(), empty_packed.c_str()), 0);
    const bytes e = read(empty_packed);
    {
        block none;
        // Starts at 99 so that the 0 checked below must have been written by the decoder.
        std::size_t zero = 99;
        EXPECT_EQ(lz.LzmaMemDecode(e.data(), e.size(), none.p, zero), 0);
        EXPECT_EQ(zero, 0u);
        // The target still holds the 200000 bytes from before, so reading it back empty shows that
        // decoding replaces old content.
        ASSERT_EQ(lz.LzmaFileDecode(empty_packed.c_str(), back.c_str()), 0);
        EXPECT_EQ(read(back), bytes{});
    }

    const std::string short_file = path("short"), cut = path("cut");
    write(short_file, bytes(p.begin(), p.begin() + 12));
    write(cut, bytes(p.begin(), p.end() - 20));
    // 12 bytes are one short of the header, which gives a different code than a stream that breaks
    // off later.
    EXPECT_EQ(lz.LzmaFileDecode(short_file.c_str(), back.c_str()), clib::lzma_result_input_eof);
    EXPECT_EQ(lz.LzmaFileDecode(cut.c_str(), back.c_str()), clib::lzma_result_data);
    // A file that cannot be opened gives -1, apart from the codes for bad data.
    EXPECT_EQ(lz.LzmaFileDecode(path("missing").c_str(), back.c_str()), -1);
    EXPECT_EQ(lz.LzmaFileEncode(path("missing2").c_str(), back.c_str()), -1);
    EXPECT_EQ(lz.LzmaFileEncode(nullptr, back.c_str()), -1);
    EXPECT_EQ(clib::lzma_data(false, plain.data(), plain.size(), back.c_str()), -1);
}

}  // namespace

namespace {

class data_by_name : public test_support::file_root {};

// lzma reads its source by logical name from wherever the lookup finds it, in both directions.
TEST_F(data_by_name, lzma_codes_a_logical_name_from_every_place) {
    const bytes plain = mixed_payload(30000);
    const std::vector<char> as_chars(plain.begin(), plain.end());
    put_copy("src/copy", as_chars);
    put_asset("src/asset", as_chars);
    ASSERT_NE(register_db("pkg.bigp", {{"src/db", as_chars}}), nullptr);
    // The source goes by logical name, while the target is a real path, so the root is put in
    // front here.
    const std::string packed = root_ + "packed", back = root_ + "back";
    for (const char* name : {"src/copy", "src/asset", "src/db"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(clib::lzma(true, name, packed.c_str()), 0);
        std::vector<char> lz = test_support::read_file(packed);
        block out;
        std::size_t n = 0;
        // Decoding in memory checks the encoded file separately from the decoding by name that
        // follows.
        ASSERT_EQ(clib::LzmaCompress::shared().LzmaMemDecode(lz.data(), lz.size(), out.p, n), 0);
        EXPECT_EQ(bytes(out.p, out.p + n), plain);
        // The encoded form, as a writable copy, decodes by name.
        put_copy("src/packed", lz);
        // The copy is rewritten in each round without going through file_util, so what it keeps
        // for this name is dropped before the file is read by name.
        clib::file_util::clear_cache("src/packed", false);
        ASSERT_EQ(clib::lzma(false, "src/packed", back.c_str()), 0);
        EXPECT_EQ(test_support::read_file(back), as_chars);
    }
    // A source that is found nowhere, a null source and a null target give the same -1, so the
    // code does not tell them apart.
    EXPECT_EQ(clib::lzma(true, "src/missing", packed.c_str()), -1);
    EXPECT_EQ(clib::lzma(true, nullptr, packed.c_str()), -1);
    EXPECT_EQ(clib::lzma(true, "src/copy", nullptr), -1);
}

}  // namespace

// Texture files parsed without GL: every family on files made by our writers (sizes, levels, formats
// and where each level's bytes lie), the CCZ and MINZ containers, files behind a skip, TGA pictures of
// every type, depth and origin; and truncated, oversized, zero-sized and damaged files refused.
#include "platform/engine/texture_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/tga_image.h"
#include "tests/support/temp_folder.h"
#include "tools/texture_writer.h"

namespace {

namespace tw = texture_writer;
using engine::texture_family;
using tw::bytes;

// A level of n bytes counting from `first` (so each level's first byte tells which it is).
bytes counting(std::size_t n, std::uint8_t first) {
    // Values wrap at 256. With n = 8 and first = 0x10 the bytes run from 0x10 to 0x17, so the last
    // byte also shows where a level ends.
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(first + i);
    return b;
}

// Makes the bytes of each level from the largest down, starting level i with 0x10 * (i + 1). For
// rgb565 at 4 x 2 and three levels the sizes are 4 x 2, 2 x 1 and 1 x 1, which take 16, 4 and 2
// bytes and begin with 0x10, 0x20 and 0x30.
std::vector<bytes> chain(engine::pixel_format f, int w, int h, int levels) {
    std::vector<bytes> out;
    for (int i = 0; i < levels; ++i) {
        // A side that shifts down to 0 stays 1, so a level that is not square still has pixels
        // until both sides reach 1.
        int lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
        out.push_back(counting(std::size_t(engine::level_size(f, std::uint64_t(lw), std::uint64_t(lh))),
                               std::uint8_t(0x10 * (i + 1))));
    }
    return out;
}

// One file with the arguments to parse it and the results to expect. The flag packed is what the
// caller passes in, not a statement about the file: one CCZ case leaves it false.
struct parse_case {
    const char* name;
    texture_family family;
    bool packed;
    bytes file;
    int width, height, levels;
    engine::pixel_format format;
    bool alpha;
};

// Two tests share this list. One parses each file whole, the other cuts it at every length and
// expects a refusal, so a file added here must need its very last byte.
std::vector<parse_case> good_files() {
    using namespace engine;
    std::vector<parse_case> c;
    auto add = [&](const char* name, texture_family fam, bool packed, bytes file, int w, int h, int levels,
                   pixel_format f, bool alpha) {
        c.push_back({name, fam, packed, std::move(file), w, h, levels, f, alpha});
    };
    add("pvr legacy rgba8888", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_rgba8888, 2, 2, chain(pixel_format_rgba8888, 2, 2, 1)), 2, 2, 1,
        pixel_format_rgba8888, true);
    add("pvr legacy rgb565 levels", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_rgb565, 4, 2, chain(pixel_format_rgb565, 4, 2, 3)), 4, 2, 3,
        pixel_format_rgb565, false);
    // PVRTC has a least size per level: 16 x 16 at 4 bits takes 128 bytes, 8 x 8 takes 32, and the
    // smaller levels still take 32 each.
    add("pvr legacy pvrtc4 levels", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_pvrtc4, 16, 16, chain(pixel_format_pvrtc4, 16, 16, 5)), 16, 16, 5,
        pixel_format_pvrtc4, true);
    // The pixel type alone does not settle alpha for legacy PVRTC. The trailing 0 goes with an
    // opaque result here, while the pvrtc4 case above leaves it out and expects alpha.
    add("pvr legacy pvrtc2 opaque", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_pvrtc2, 8, 8, chain(pixel_format_pvrtc2, 8, 8, 1), 0), 8, 8, 1,
        pixel_format_pvrtc2, false);
    // Eight bits of luminance have no alpha, while the a8 case below has the same pixel size and
    // does, so only the type tells them apart.
    add("pvr legacy i8", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_i8, 3, 5, chain(pixel_format_l8, 3, 5, 1)), 3, 5, 1, pixel_format_l8, false);
    add("pvr legacy ai88", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_ai88, 2, 2, chain(pixel_format_la88, 2, 2, 2)), 2, 2, 2, pixel_format_la88,
        true);
    add("pvr legacy a8", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_a8, 4, 4, chain(pixel_format_a8, 4, 4, 3)), 4, 4, 3, pixel_format_a8, true);
    add("pvr legacy rgba4444", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_rgba4444, 2, 1, chain(pixel_format_rgba4444, 2, 1, 1)), 2, 1, 1,
        pixel_format_rgba4444, true);
    add("pvr legacy rgba5551", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_rgba5551, 2, 1, chain(pixel_format_rgba5551, 2, 1, 2)), 2, 1, 2,
        pixel_format_rgba5551, true);
    add("pvr legacy rgb888", texture_family_pvr, false,
        tw::pvr_legacy(tw::pvr_rgb888, 3, 3, chain(pixel_format_rgb888, 3, 3, 1)), 3, 3, 1,
        pixel_format_rgb888, false);
    // The last argument puts 12 bytes of metadata ahead of the pixels. A parser that took level 0
    // from right after the fixed header would read a wrong first byte.
    add("pvr v3 rgba4444 with metadata", texture_family_pvr, false,
        tw::pvr_v3(tw::pvr3_channels("rgba", 4, 4, 4, 4), 8, 4, chain(pixel_format_rgba4444, 8, 4, 4), 12), 8,
        4, 4, pixel_format_rgba4444, true);
    add("pvr v3 rgb888", texture_family_pvr, false,
        tw::pvr_v3(tw::pvr3_channels("rgb", 8, 8, 8, 0), 5, 3, chain(pixel_format_rgb888, 5, 3, 1)), 5, 3, 1,
        pixel_format_rgb888, false);
    add("pvr v3 la88", texture_family_pvr, false,
        tw::pvr_v3(tw::pvr3_channels("la", 8, 8, 0, 0), 2, 2, chain(pixel_format_la88, 2, 2, 2)), 2, 2, 2,
        pixel_format_la88, true);
    // In version 3 files the format value itself says whether PVRTC has alpha, so this rgb case
    // expects none and the rgba one below does.
    add("pvr v3 pvrtc4 rgb", texture_family_pvr, false,
        tw::pvr_v3(tw::pvr3_pvrtc4_rgb, 8, 8, chain(pixel_format_pvrtc4, 8, 8, 4)), 8, 8, 4,
        pixel_format_pvrtc4, false);
    add("pvr v3 pvrtc2 rgba", texture_family_pvr, false,
        tw::pvr_v3(tw::pvr3_pvrtc2_rgba, 32, 8, chain(pixel_format_pvrtc2, 32, 8, 1)), 32, 8, 1,
        pixel_format_pvrtc2, true);
    bytes legacy = tw::pvr_legacy(tw::pvr_rgb565, 4, 2, chain(pixel_format_rgb565, 4, 2, 3));
    add("ccz asked for", texture_family_pvr, true, tw::ccz(legacy), 4, 2, 3, pixel_format_rgb565, false);
    // The same bytes as the case before, but with packed false: the parser has to recognise the
    // container from the data itself.
    add("ccz found in plain data", texture_family_pvr, false, tw::ccz(legacy), 4, 2, 3, pixel_format_rgb565,
        false);
    add("ccz of a v3 file", texture_family_pvr, true,
        tw::ccz(tw::pvr_v3(tw::pvr3_channels("a", 8, 0, 0, 0), 4, 4, chain(pixel_format_a8, 4, 4, 3))), 4, 4,
        3, pixel_format_a8, true);
    add("ktx atc rgb levels", texture_family_ati, false,
        tw::ktx(tw::ktx_atc_rgb, 8, 8, chain(pixel_format_atc_rgb, 8, 8, 4)), 8, 8, 4, pixel_format_atc_rgb,
        false);
    // Twelve bytes of key values, each 7, sit before the first level and have to be skipped.
    add("ktx atc explicit with key values", texture_family_ati, false,
        tw::ktx(tw::ktx_atc_explicit, 4, 4, chain(pixel_format_atc_explicit_alpha, 4, 4, 1), bytes(12, 7)), 4,
        4, 1, pixel_format_atc_explicit_alpha, true);
    // Sides that are not multiples of 4 are rounded up to whole blocks of 16 bytes: 6 x 2 needs
    // two blocks, 32 bytes, and 3 x 1 and 1 x 1 need one block each.
    add("ktx atc interpolated in minz", texture_family_ati, true,
        tw::minz(
            tw::ktx(tw::ktx_atc_interpolated, 6, 2, chain(pixel_format_atc_interpolated_alpha, 6, 2, 3))),
        6, 2, 3, pixel_format_atc_interpolated_alpha, true);
    add("dds dxt1 levels", texture_family_dds, false,
        tw::dds("DXT1", 8, 8, chain(pixel_format_dxt1, 8, 8, 4)), 8, 8, 4, pixel_format_dxt1, false);
    add("dds dxt3", texture_family_dds, false, tw::dds("DXT3", 4, 12, chain(pixel_format_dxt3, 4, 12, 1)), 4,
        12, 1, pixel_format_dxt3, true);
    add("dds dxt5 in minz", texture_family_dds, true,
        tw::minz(tw::dds("DXT5", 16, 4, chain(pixel_format_dxt5, 16, 4, 5))), 16, 4, 5, pixel_format_dxt5,
        true);
    // A 6 x 5 picture is stored as 8 x 8, four blocks of 8 bytes, yet the size reported must stay
    // 6 x 5.
    add("pkm", texture_family_etc, false, tw::pkm(6, 5, counting(4 * 8, 0x10)), 6, 5, 1, pixel_format_etc1,
        false);
    add("pkm in minz", texture_family_etc, true, tw::minz(tw::pkm(4, 4, counting(8, 0x10))), 4, 4, 1,
        pixel_format_etc1, false);
    return c;
}

TEST(texture_data, parses_every_family_and_container) {
    for (const parse_case& c : good_files()) {
        SCOPED_TRACE(c.name);
        engine::texture_data t(c.family);
        ASSERT_TRUE(t.init_with_contents_of_data(c.file.data(), c.file.size(), c.packed));
        EXPECT_EQ(t.get_width(), c.width);
        EXPECT_EQ(t.get_height(), c.height);
        EXPECT_EQ(t.get_pixel_format(), c.format);
        EXPECT_EQ(t.has_alpha(), c.alpha);
        // Stops the test on a wrong count, because the loop below asks for each level by index.
        ASSERT_EQ(t.get_levels(), c.levels);
        for (int i = 0; i < c.levels; ++i) {
            const engine::texture_level& l = t.get_level(i);
            int w = c.width >> i ? c.width >> i : 1, h = c.height >> i ? c.height >> i : 1;
            EXPECT_EQ(l.width, w) << "level " << i;
            EXPECT_EQ(l.height, h) << "level " << i;
            EXPECT_EQ(l.length, engine::level_size(c.format, std::uint64_t(w), std::uint64_t(h)))
                << "level " << i;
            // A start that is off by even one byte shows here, since neighbouring bytes of a level
            // differ by one.
            EXPECT_EQ(l.data[0], 0x10 * (i + 1)) << "level " << i << " starts at its own bytes";
            // Checks the far end of the level too. The 128 bytes of a 16 x 16 pvrtc4 level run
            // from 0x10 to 0x8F; the cast repeats the wrap in counting.
            EXPECT_EQ(l.data[l.length - 1], std::uint8_t(0x10 * (i + 1) + l.length - 1)) << "level " << i;
        }
        // Plain data is borrowed from the caller, container data inflated into bytes of the object.
        bool container = c.packed || c.file[0] == 'C';
        // The first byte 'C' of the CCZ tag picks out the case that is a container although packed
        // is false.
        EXPECT_EQ(t.owns_data(), container);
        if (!container) {
            // Borrowed levels must point into the caller's buffer, which therefore has to stay
            // alive and unchanged as long as the object uses them.
            EXPECT_GE(t.get_level(0).data, c.file.data());
            EXPECT_LT(t.get_level(0).data, c.file.data() + c.file.size());
        }
    }
}

// Changing the channel order means writing to the pixels, so this plain file cannot be borrowed
// like the others. Bytes 0 and 2 of each pixel change places and alpha stays: 1, 2, 3, 4 becomes
// 3, 2, 1, 4. The smaller level must be converted as well.
TEST(texture_data, bgra_is_swizzled_into_owned_bytes) {
    const bytes level0{1, 2, 3, 4, 5, 6, 7, 8};
    const bytes level1{9, 10, 11, 12};
    for (const bytes& file : {tw::pvr_legacy(tw::pvr_bgra8888, 2, 1, {level0, level1}),
                              tw::pvr_v3(tw::pvr3_channels("bgra", 8, 8, 8, 8), 2, 1, {level0, level1})}) {
        engine::pvr_texture t;
        ASSERT_TRUE(t.init_with_contents_of_data(file.data(), file.size(), false));
        EXPECT_EQ(t.get_pixel_format(), engine::pixel_format_rgba8888);
        EXPECT_TRUE(t.owns_data());
        const std::uint8_t* p = t.get_level(0).data;
        EXPECT_EQ(bytes(p, p + 8), (bytes{3, 2, 1, 4, 7, 6, 5, 8}));
        p = t.get_level(1).data;
        EXPECT_EQ(bytes(p, p + 4), (bytes{11, 10, 9, 12}));
        EXPECT_EQ(file[file.size() - 1], 12) << "the caller's bytes stay as they were";
    }
}

TEST(texture_data, every_cut_of_a_good_file_is_refused) {
    for (const parse_case& c : good_files()) {
        SCOPED_TRACE(c.name);
        for (std::size_t n = 0; n < c.file.size(); ++n) {
            // A copy of exactly n bytes, not a pointer into the whole file, so a read past the cut
            // cannot quietly find the real data.
            bytes cut(c.file.begin(), c.file.begin() + long(n));
            engine::texture_data t(c.family);
            // The empty cut is passed as a null pointer with length 0, which must be refused
            // without being read.
            EXPECT_FALSE(t.init_with_contents_of_data(n ? cut.data() : nullptr, n, c.packed))
                << n << " bytes";
            EXPECT_FALSE(t.is_valid());
        }
    }
}

TEST(texture_data, damaged_and_impossible_headers_are_refused) {
    using namespace engine;
    // Takes the file by value and returns a changed copy, leaving the good one for the next case.
    // The value is written low byte first: 0x80000000 at offset 8 stores 0, 0, 0, 0x80. At least
    // four bytes must follow the offset.
    auto with = [](bytes b, std::size_t at, std::uint32_t v) {
        b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8), b[at + 2] = std::uint8_t(v >> 16),
        b[at + 3] = std::uint8_t(v >> 24);
        return b;
    };
    // Two levels are all that 2 x 2 allows. The legacy header counts the levels after the first,
    // so 2 in that field means a third level, beyond 1 x 1.
    const bytes legacy = tw::pvr_legacy(tw::pvr_rgba8888, 2, 2, chain(pixel_format_rgba8888, 2, 2, 2));
    const bytes v3 =
        tw::pvr_v3(tw::pvr3_channels("rgba", 8, 8, 8, 8), 2, 2, chain(pixel_format_rgba8888, 2, 2, 2));
    // All three levels of a 4 x 4 picture. KTX counts the first level too, so the case that claims
    // 4 is one too many.
    const bytes ktx = tw::ktx(tw::ktx_atc_rgb, 4, 4, chain(pixel_format_atc_rgb, 4, 4, 3));
    const bytes dds = tw::dds("DXT1", 4, 4, chain(pixel_format_dxt1, 4, 4, 3));
    const bytes pkm = tw::pkm(4, 4, counting(8, 0));
    bytes ccz_version = tw::ccz(legacy);
    // CCZ header fields are stored high byte first, so the low byte of the version is at 7 and
    // that of the method at 5. The helper above writes the other order and is not used for them.
    ccz_version[7] = 3;
    bytes ccz_method = tw::ccz(legacy);
    ccz_method[5] = 1;
    bytes pkm_padding = pkm;
    // The padded width is also stored high byte first. It becomes 8 while the real width stays 4,
    // which pads to 4, so the two no longer agree.
    pkm_padding[9] = 8;
    struct refusal {
        const char* name;
        texture_family family;
        bool packed;
        bytes file;
    };
    // Each case spoils one thing in a file that otherwise parses, or asks for a good file in the
    // wrong way, so a failure points to one check. Values such as 0xfffffff0 are there to wrap a
    // 32-bit sum of offset and length. A level size of 4 is refused because a 4 x 4 ATC block
    // needs 8 bytes, and an inflated length is wrong both one byte short and one byte long.
    const refusal cases[] = {
        {"pvr bad tag", texture_family_pvr, false, with(legacy, 44, 0x21525651)},
        {"pvr zero width", texture_family_pvr, false, with(legacy, 8, 0)},
        {"pvr zero height", texture_family_pvr, false, with(legacy, 4, 0)},
        {"pvr oversized", texture_family_pvr, false, with(legacy, 8, 0x80000000u)},
        {"pvr levels past 1 x 1", texture_family_pvr, false, with(legacy, 12, 2)},
        {"pvr huge level count", texture_family_pvr, false, with(legacy, 12, 0xffffffffu)},
        {"pvr data length past the end", texture_family_pvr, false, with(legacy, 20, 0xfffffff0u)},
        {"pvr header length past the end", texture_family_pvr, false, with(legacy, 0, 0xfffffff0u)},
        {"pvr unknown type", texture_family_pvr, false, with(legacy, 16, 0x14)},
        {"pvr two surfaces", texture_family_pvr, false, with(legacy, 48, 2)},
        {"pvr v3 unknown format", texture_family_pvr, false, with(v3, 8, 6)},
        {"pvr v3 metadata past the end", texture_family_pvr, false, with(v3, 48, 0xffffffc0u)},
        {"pvr v3 width past the data", texture_family_pvr, false, with(v3, 28, 64)},
        {"pvr v3 cube", texture_family_pvr, false, with(v3, 40, 6)},
        {"pvr packed without ccz", texture_family_pvr, true, legacy},
        {"ccz version 3", texture_family_pvr, true, ccz_version},
        {"ccz not zlib", texture_family_pvr, true, ccz_method},
        {"ccz short length", texture_family_pvr, true, tw::ccz(legacy, std::uint32_t(legacy.size() - 1))},
        {"ccz long length", texture_family_pvr, true, tw::ccz(legacy, std::uint32_t(legacy.size() + 1))},
        {"ccz zero length", texture_family_pvr, true, tw::ccz(legacy, 0)},
        {"ccz huge length", texture_family_pvr, true, tw::ccz(legacy, 0xfffffff0u)},
        {"ktx bad magic", texture_family_ati, false, with(ktx, 4, 0x31312058)},
        {"ktx other endianness", texture_family_ati, false, with(ktx, 12, 0x01020304)},
        {"ktx not atc", texture_family_ati, false, with(ktx, 28, 0x83F1)},
        {"ktx level size past the end", texture_family_ati, false, with(ktx, 64, 0xfffffff0u)},
        {"ktx level size short", texture_family_ati, false, with(ktx, 64, 4)},
        {"ktx key values past the end", texture_family_ati, false, with(ktx, 60, 0xfffffff0u)},
        {"ktx cube", texture_family_ati, false, with(ktx, 52, 6)},
        {"ktx levels past 1 x 1", texture_family_ati, false, with(ktx, 56, 4)},
        {"dds bad magic", texture_family_dds, false, with(dds, 0, 0x20534444 + 1)},
        {"dds other code", texture_family_dds, false, with(dds, 84, 0x30315844)},
        {"dds no code flag", texture_family_dds, false, with(dds, 80, 0x40)},
        {"dds zero width", texture_family_dds, false, with(dds, 16, 0)},
        {"dds oversized", texture_family_dds, false, with(dds, 12, 0x10000)},
        {"dds cube", texture_family_dds, false, with(dds, 112, 0x200)},
        {"pkm wrong padded width", texture_family_etc, false, pkm_padding},
        {"pkm zero size", texture_family_etc, false, tw::pkm(0, 0, {})},
        {"pkm bad version", texture_family_etc, false, with(pkm, 4, 0x20203131)},
        {"minz of garbage", texture_family_dds, true, bytes(40, 0x5a)},
        {"minz asked of a plain file", texture_family_etc, true, pkm},
        {"plain asked of a minz file", texture_family_etc, false, tw::minz(pkm)},
        {"pkm asked as dds", texture_family_dds, false, pkm},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        engine::texture_data t(c.family);
        EXPECT_FALSE(t.init_with_contents_of_data(c.file.data(), c.file.size(), c.packed));
        EXPECT_FALSE(t.is_valid());
        // This matters most for the container cases, where a buffer may already be filled when the
        // contents turn out to be bad.
        EXPECT_FALSE(t.owns_data()) << "nothing kept of a refused file";
    }
}

class temp_dir : public test_support::temp_folder {
public:
    temp_dir() : temp_folder("texture_data") {}
    // Writes the prefix and then the body, in binary mode so that no byte is translated. The
    // stream closes on return, so the caller can open the path at once.
    std::string write(const char* name, const bytes& prefix, const bytes& body) const {
        std::string p = file(name);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(prefix.data()), std::streamsize(prefix.size()));
        out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        return p;
    }
};

TEST(texture_data, files_load_after_a_skip) {
    using namespace engine;
    temp_dir dir;
    // Filler that stands for no texture header, so a file written behind it parses only if the
    // skip is applied.
    const bytes header(44, 0xEE);
    const bytes pvr = tw::pvr_legacy(tw::pvr_rgb565, 4, 2, chain(pixel_format_rgb565, 4, 2, 3));
    const bytes dds = tw::dds("DXT5", 8, 8, chain(pixel_format_dxt5, 8, 8, 4));
    struct file_case {
        const char* name;
        texture_family family;
        bytes prefix, body;
        std::size_t skip;
        bool ok;
        int levels;
    };
    // A skip of 40 leaves four filler bytes in front of the texture, so its header is read from
    // the wrong place. A skip of the whole file size leaves nothing to parse.
    const file_case cases[] = {
        {"pvr behind a header", texture_family_pvr, header, pvr, 44, true, 3},
        {"ccz behind a header", texture_family_pvr, header, tw::ccz(pvr), 44, true, 3},
        {"dds", texture_family_dds, {}, dds, 0, true, 4},
        {"pkm", texture_family_etc, {}, tw::pkm(4, 4, counting(8, 0x10)), 0, true, 1},
        {"skip too short", texture_family_pvr, header, pvr, 40, false, 0},
        {"skip past the end", texture_family_dds, {}, dds, dds.size(), false, 0},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name is also the file name, so names must be distinct and valid as file names.
        std::string path = dir.write(c.name, c.prefix, c.body);
        engine::texture_data t(c.family);
        EXPECT_EQ(t.init_with_contents_of_file(path.c_str(), c.skip), c.ok);
        // A refused file must report 0 levels, which is what the failing cases list.
        EXPECT_EQ(t.get_levels(), c.levels);
        if (c.ok) {
            // Bytes read from a file belong to the object even without a container, unlike plain
            // data handed in by a caller.
            EXPECT_TRUE(t.owns_data());
            // The last level of a three-level file starts with 0x30, so the skip must have moved
            // every offset and not just the header.
            EXPECT_EQ(t.get_level(c.levels - 1).data[0], 0x10 * c.levels);
        }
    }
    engine::texture_data missing(texture_family_pvr);
    EXPECT_FALSE(missing.init_with_contents_of_file(dir.file("none.pvr").c_str(), 0));
    EXPECT_FALSE(missing.init_with_contents_of_file(nullptr, 0));
}

TEST(texture_data, free_data_forgets_the_levels) {
    // A container is used so that the object owns inflated bytes and free_data has something to
    // release.
    const bytes file = tw::minz(tw::pkm(4, 4, counting(8, 0x10)));
    engine::etc_texture t;
    ASSERT_TRUE(t.init_with_contents_of_data(file.data(), file.size(), true));
    t.free_data();
    EXPECT_FALSE(t.is_valid());
    EXPECT_FALSE(t.owns_data());
    // Parsing again into the same object works (the task worker reuses nothing, the reload does).
    EXPECT_TRUE(t.init_with_contents_of_data(file.data(), file.size(), true));
}

TEST(pixel_formats, sizes_of_levels_and_pixels) {
    using namespace engine;
    struct size_case {
        pixel_format f;
        int bits;
        std::uint64_t w, h, bytes;
    };
    // Block formats round each side up to 4: DXT1 at 5 x 5 is 2 x 2 blocks of 8 bytes, 32 in all.
    // PVRTC never goes below 32 bytes, so 1 x 1 takes as much as 8 x 8 at 4 bits. The other
    // formats are width times height times whole bytes, with no row padding: 3 x 2 in rgb888 is
    // 18.
    const size_case cases[] = {
        {pixel_format_rgba8888, 32, 3, 2, 24},
        {pixel_format_rgb888, 24, 3, 2, 18},
        {pixel_format_a8, 8, 3, 2, 6},
        {pixel_format_l8, 8, 3, 3, 9},
        {pixel_format_la88, 16, 3, 3, 18},
        {pixel_format_rgba4444, 16, 2, 2, 8},
        {pixel_format_rgba5551, 16, 2, 2, 8},
        {pixel_format_rgb565, 16, 1, 1, 2},
        {pixel_format_dxt1, 4, 5, 5, 32},
        {pixel_format_dxt1, 4, 1, 1, 8},
        {pixel_format_dxt3, 8, 8, 4, 32},
        {pixel_format_dxt5, 8, 1, 1, 16},
        {pixel_format_etc1, 4, 6, 5, 32},
        {pixel_format_atc_rgb, 4, 4, 4, 8},
        {pixel_format_atc_explicit_alpha, 8, 4, 4, 16},
        {pixel_format_atc_interpolated_alpha, 8, 2, 2, 16},
        {pixel_format_pvrtc4, 4, 1, 1, 32},
        {pixel_format_pvrtc4, 4, 16, 8, 64},
        {pixel_format_pvrtc2, 2, 1, 1, 32},
        {pixel_format_pvrtc2, 2, 32, 16, 128},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(int(c.f));
        EXPECT_EQ(bits_per_pixel(c.f), c.bits);
        EXPECT_EQ(level_size(c.f, c.w, c.h), c.bytes);
        // Compressed formats give 0 even where the bits would make a whole byte, as with the 8
        // bits of DXT3, because their pixels cannot be addressed singly.
        EXPECT_EQ(texture2d::bytes_per_pixel(c.f), is_compressed(c.f) ? 0 : c.bits / 8);
    }
    // Values outside the known formats must give 0 and not a guessed size.
    EXPECT_EQ(bits_per_pixel(pixel_format(13)), 0);
    EXPECT_EQ(level_size(pixel_format(99), 4, 4), 0u);
}

// TGA: a 3 x 2 picture of six distinct pixels, written in each type and depth and from each origin.
struct px {
    std::uint8_t r, g, b, a;
};
// Row 0 is the top row. The alphas 255, 128 and 0 cover both sides of the cut at 128 made for
// one-bit alpha, and no two pixels are equal, so a flipped or mirrored result is noticed.
const px picture[2][3] = {{{200, 10, 20, 255}, {30, 220, 40, 128}, {50, 60, 240, 0}},
                          {{248, 248, 248, 255}, {0, 0, 0, 255}, {128, 64, 32, 255}}};

// Lists the pixels in the order the file stores them, so that each origin describes the same
// picture. With both flags false the first pixel stored is the bottom left, picture[1][0]; with
// both true it is the top right, picture[0][2].
bytes tga_pixels(int depth, bool gray, bool top_first, bool right_to_left) {
    bytes out;
    for (int row = 0; row < 2; ++row) {
        int y = top_first ? row : 1 - row;
        for (int col = 0; col < 3; ++col) {
            int x = right_to_left ? 2 - col : col;
            const px& p = picture[y][x];
            if (gray) {
                // Gray files carry the red value as their luminance, which is also what the test
                // compares with.
                out.push_back(p.r);
                if (depth == 16) out.push_back(p.a);
            } else if (depth == 16) {
                // Packs one bit of alpha and five bits for each colour. For 200, 10, 20, 255 the
                // parts are 0x8000, 25 << 10, 1 << 5 and 2, which make 0xE422, stored as 0x22,
                // 0xE4.
                unsigned v = (p.a >= 128 ? 0x8000u : 0u) | unsigned(p.r >> 3) << 10 |
                             unsigned(p.g >> 3) << 5 | (p.b >> 3);
                out.push_back(std::uint8_t(v));
                out.push_back(std::uint8_t(v >> 8));
            } else {
                // TGA stores blue first, so the reader has to swap to get red first.
                out.insert(out.end(), {p.b, p.g, p.r});
                if (depth == 32) out.push_back(p.a);
            }
        }
    }
    return out;
}

TEST(tga_image, types_depths_and_origins) {
    // The channel count is that of the decoded picture, not of the file: 16-bit colour expands to
    // 4 channels, while 16-bit gray stays at 2.
    struct tga_case {
        std::uint8_t type, depth;
        bool top_first, right_to_left;
        int channels;
    };
    const tga_case cases[] = {
        {2, 24, false, false, 3}, {2, 24, true, false, 3},   {2, 32, false, false, 4},
        {2, 32, true, true, 4},   {2, 16, false, false, 4},  {3, 8, false, false, 1},
        {3, 16, true, false, 2},  {10, 24, false, false, 3}, {10, 32, true, false, 4},
        {10, 16, false, true, 4}, {11, 8, false, false, 1},  {11, 16, true, true, 2},
    };
    for (const tga_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << int(c.depth) << " top "
                                        << c.top_first << " rtl " << c.right_to_left);
        const bool gray = c.type == 3 || c.type == 11;
        // The short id text lies between the header and the pixels, so each case also checks that
        // it is skipped.
        bytes file = tw::tga(c.type, c.depth, 3, 2, tga_pixels(c.depth, gray, c.top_first, c.right_to_left),
                             c.top_first, c.right_to_left, "id");
        engine::tga_image img;
        ASSERT_TRUE(img.init_with_data(file.data(), file.size()));
        EXPECT_EQ(img.get_width(), 3);
        EXPECT_EQ(img.get_height(), 2);
        EXPECT_EQ(img.get_pixel_depth(), c.depth);
        ASSERT_EQ(img.bytes_per_pixel(), c.channels);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const px& p = picture[y][x];
                // The decoded rows run from the top and from the left with no padding, whatever
                // the origin of the file, so one index formula fits all cases.
                const std::uint8_t* got = img.get_data() + (y * 3 + x) * c.channels;
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                if (gray) {
                    EXPECT_EQ(got[0], p.r);
                    if (c.channels == 2) {
                        EXPECT_EQ(got[1], p.a);
                    }
                } else if (c.depth == 16) {
                    // Five bits cannot hold the whole value. The shift drops up to 7, and filling
                    // the low bits again may add as much: 248 is stored as 31 and can come back as
                    // 255.
                    EXPECT_NEAR(got[0], p.r, 7);
                    EXPECT_NEAR(got[1], p.g, 7);
                    EXPECT_NEAR(got[2], p.b, 7);
                    EXPECT_EQ(got[3], p.a >= 128 ? 255 : 0);
                } else {
                    EXPECT_EQ(bytes(got, got + 3), (bytes{p.r, p.g, p.b}));
                    if (c.channels == 4) {
                        EXPECT_EQ(got[3], p.a);
                    }
                }
            }
        }
        // The packed size of a run-length file does not follow from its header, so the decoder
        // must check the remaining bytes at each packet. Every shorter length is tried, down to 0.
        if (c.type >= 10) {
            for (std::size_t n = 0; n < file.size(); ++n) {
                engine::tga_image cut;
                EXPECT_FALSE(cut.init_with_data(file.data(), n)) << n << " bytes";
            }
        }
    }
}

TEST(tga_image, runs_cross_rows_and_damaged_files_are_refused) {
    // One run of 6 equal pixels over both rows.
    bytes solid;
    // Six pixels, stored as blue 1, green 2, red 3.
    for (int i = 0; i < 6; ++i) solid.insert(solid.end(), {1, 2, 3});
    bytes rle = tw::tga(10, 24, 3, 2, solid, true);
    // The header takes 18 bytes, the packet one count byte and one pixel of 3 bytes, so the run
    // has to continue from the first row into the second.
    ASSERT_EQ(rle.size(), 18u + 1 + 3) << "one packet";
    engine::tga_image img;
    ASSERT_TRUE(img.init_with_data(rle.data(), rle.size()));
    // Offset 15 is the red of the sixth pixel, so this proves that the run reached the end and
    // that the channels were swapped.
    EXPECT_EQ(img.get_data()[15], 3);
    EXPECT_EQ(img.get_data()[17], 1);

    bytes past_end = rle;
    past_end[18] = 0x80 | 6;  // a run of 7 in a picture of 6
    bytes color_mapped = rle;
    color_mapped[2] = 9;
    bytes gray24 = tw::tga(3, 24, 3, 2, solid, true);
    bytes zero_width = tw::tga(2, 24, 0, 2, {}, true);
    bytes map_past_end = tw::tga(2, 24, 3, 2, solid, true);
    // Announces a colour map of 65535 entries of 24 bits. Skipping its 196605 bytes would put the
    // pixels far beyond the end of this small file.
    map_past_end[1] = 1, map_past_end[5] = 0xff, map_past_end[6] = 0xff, map_past_end[7] = 24;
    // At 4 bytes a pixel this size needs more than 17 billion bytes, which does not fit in 32
    // bits; a wrapped product could look small enough to accept.
    bytes huge = tw::tga(2, 32, 0xffff, 0xffff, solid, true);
    for (const bytes& bad : {past_end, color_mapped, gray24, zero_width, map_past_end, huge}) {
        engine::tga_image t;
        EXPECT_FALSE(t.init_with_data(bad.data(), bad.size()));
        // A refusal must leave no partly decoded picture behind, even when it comes in the middle
        // of the packets.
        EXPECT_EQ(t.get_data(), nullptr);
    }
    temp_dir dir;
    engine::tga_image from_file;
    // The temporary path string lives until the end of the full expression, so the pointer is
    // valid for the whole call.
    EXPECT_TRUE(from_file.init_with_file(dir.write("a.tga", {}, rle).c_str()));
    EXPECT_EQ(from_file.get_width(), 3);
}

}  // namespace

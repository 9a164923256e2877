/*
 * Turns the bytes of a PVR, KTX, DDS or PKM file into a table of levels that point into those
 * bytes. The two init functions clear the object, obtain plain bytes (borrowed, read from disk or
 * unpacked) and let parse() choose the parser by family. A block the object must keep goes to
 * own() before parsing, so that a failure can be cleaned up by free_data() alone. The parsers set
 * format_ before they cut levels, because level_size() depends on it. levels_ is written after the
 * last level has passed its bounds check, and is_valid() rests on it.
 */
#include "platform/engine/texture_data.h"

#include <cstdio>
#include <cstring>

#include "core/data.h"
#include "core/limits.h"
#include "core/memory_manager.h"

namespace engine {

namespace {

clib::memory_manager& mm() {
    return clib::memory_manager::shared();
}

// Values are built byte by byte, so neither the alignment of p nor the byte order of the machine
// matters: the bytes 34 12 (hex) give 0x1234 here and 0x3412 in be16().
std::uint32_t le16(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}
std::uint64_t le64(const unsigned char* p) {
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
}
std::uint32_t be16(const unsigned char* p) {
    return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]);
}
std::uint32_t be32(const unsigned char* p) {
    return be16(p) << 16 | be16(p + 2);
}

constexpr std::uint32_t pvr_legacy_tag = 0x21525650;  // "PVR!"
constexpr std::uint32_t pvr_v3_version = 0x03525650;  // "PVR" 3
// Enough for both header forms: the last field read in either is the 32-bit value at offset 48,
// which ends at byte 52.
constexpr std::size_t pvr_header_size = 52;

// A version-3 pixel format of channel names and bit counts (lowest byte first).
constexpr std::uint64_t pvr3_format(const char (&names)[5], unsigned b0, unsigned b1, unsigned b2,
                                    unsigned b3) {
    // The names fill the low 32 bits and the bit counts the high 32 bits, so "rgba" with 8, 8, 8,
    // 8 gives 0x0808080861626772. The array has five elements because a literal brings its
    // terminator; shorter names are padded with \0 to four characters.
    return std::uint64_t(std::uint8_t(names[0])) | std::uint64_t(std::uint8_t(names[1])) << 8 |
           std::uint64_t(std::uint8_t(names[2])) << 16 | std::uint64_t(std::uint8_t(names[3])) << 24 |
           std::uint64_t(b0 | b1 << 8 | b2 << 16 | b3 << 24) << 32;
}

// What a PVR pixel format code means here. swizzle marks files that store blue first; parse_pvr()
// reorders their bytes, so the format given is already the one after reordering.
struct pvr_format {
    pixel_format format;
    bool alpha;
    bool swizzle;
};

bool pvr_legacy_format(std::uint32_t type, std::uint32_t alpha_mask, pvr_format& out) {
    switch (type) {
        case 0x10:
            out = {pixel_format_rgba4444, true, false};
            return true;
        case 0x11:
            out = {pixel_format_rgba5551, true, false};
            return true;
        case 0x12:
            out = {pixel_format_rgba8888, true, false};
            return true;
        case 0x13:
            out = {pixel_format_rgb565, false, false};
            return true;
        case 0x15:
            out = {pixel_format_rgb888, false, false};
            return true;
        case 0x16:
            out = {pixel_format_l8, false, false};
            return true;
        case 0x17:
            out = {pixel_format_la88, true, false};
            return true;
        // For the two PVRTC types the code does not tell whether there is alpha, so the header's
        // alpha mask decides; the other types ignore the mask.
        case 0x18:
            out = {pixel_format_pvrtc2, alpha_mask != 0, false};
            return true;
        case 0x19:
            out = {pixel_format_pvrtc4, alpha_mask != 0, false};
            return true;
        case 0x1A:
            out = {pixel_format_rgba8888, true, true};
            return true;
        case 0x1B:
            out = {pixel_format_a8, true, false};
            return true;
        default:
            return false;
    }
}

// Compares the whole 64-bit code. The PVRTC codes 0 to 3 have an empty high half, while each entry
// built by pvr3_format() has bit counts there, so the two kinds cannot be confused. out is left
// alone when the code is not in the table.
bool pvr3_pixel_format(std::uint64_t code, pvr_format& out) {
    struct entry {
        std::uint64_t code;
        pvr_format format;
    };
    static const entry table[] = {
        {0, {pixel_format_pvrtc2, false, false}},
        {1, {pixel_format_pvrtc2, true, false}},
        {2, {pixel_format_pvrtc4, false, false}},
        {3, {pixel_format_pvrtc4, true, false}},
        {pvr3_format("rgba", 8, 8, 8, 8), {pixel_format_rgba8888, true, false}},
        {pvr3_format("bgra", 8, 8, 8, 8), {pixel_format_rgba8888, true, true}},
        {pvr3_format("rgba", 4, 4, 4, 4), {pixel_format_rgba4444, true, false}},
        {pvr3_format("rgba", 5, 5, 5, 1), {pixel_format_rgba5551, true, false}},
        {pvr3_format("rgb\0", 5, 6, 5, 0), {pixel_format_rgb565, false, false}},
        {pvr3_format("rgb\0", 8, 8, 8, 0), {pixel_format_rgb888, false, false}},
        {pvr3_format("a\0\0\0", 8, 0, 0, 0), {pixel_format_a8, true, false}},
        {pvr3_format("l\0\0\0", 8, 0, 0, 0), {pixel_format_l8, false, false}},
        {pvr3_format("la\0\0", 8, 8, 0, 0), {pixel_format_la88, true, false}},
    };
    for (const entry& e : table) {
        if (e.code == code) {
            out = e.format;
            return true;
        }
    }
    return false;
}

// Levels from the largest to 1 x 1.
std::uint32_t full_chain(std::uint32_t width, std::uint32_t height) {
    // The longer side decides: 256 x 64 gives 9 levels (256, 128, 64, 32, 16, 8, 4, 2, 1), the
    // short side staying at 1 once it gets there.
    std::uint32_t side = width > height ? width : height;
    std::uint32_t n = 1;
    while (side > 1) {
        side >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

// For the block formats this is the average over a block, which level_size() turns back into bytes
// per block. A value outside the enumeration gives 0, hence a level size of 0, which take_levels()
// refuses.
int bits_per_pixel(pixel_format format) {
    switch (format) {
        case pixel_format_rgba8888:
            return 32;
        case pixel_format_rgb888:
            return 24;
        case pixel_format_a8:
        case pixel_format_l8:
        case pixel_format_dxt3:
        case pixel_format_dxt5:
        case pixel_format_atc_explicit_alpha:
        case pixel_format_atc_interpolated_alpha:
            return 8;
        case pixel_format_rgba4444:
        case pixel_format_rgba5551:
        case pixel_format_rgb565:
        case pixel_format_la88:
            return 16;
        case pixel_format_pvrtc4:
        case pixel_format_dxt1:
        case pixel_format_etc1:
        case pixel_format_atc_rgb:
            return 4;
        case pixel_format_pvrtc2:
            return 2;
    }
    return 0;
}

bool is_compressed(pixel_format format) {
    switch (format) {
        case pixel_format_dxt1:
        case pixel_format_dxt3:
        case pixel_format_dxt5:
        case pixel_format_pvrtc2:
        case pixel_format_pvrtc4:
        case pixel_format_etc1:
        case pixel_format_atc_rgb:
        case pixel_format_atc_explicit_alpha:
        case pixel_format_atc_interpolated_alpha:
            return true;
        default:
            return false;
    }
}

// Bytes of one level, in 64 bits so that the products cannot wrap for sizes that set_size() lets
// through. PVRTC has a smallest stored size, 8 x 8 pixels at 4 bpp and 16 x 8 at 2 bpp, so even a
// 1 x 1 level takes 32 bytes. The other block formats round each side up to whole blocks: DXT1 at
// 5 x 5 is 2 x 2 blocks of 8 bytes, 32 in all.
std::uint64_t level_size(pixel_format format, std::uint64_t width, std::uint64_t height) {
    std::uint64_t bits = std::uint64_t(bits_per_pixel(format));
    if (format == pixel_format_pvrtc4) return (width < 8 ? 8 : width) * (height < 8 ? 8 : height) * bits / 8;
    if (format == pixel_format_pvrtc2)
        return (width < 16 ? 16 : width) * (height < 8 ? 8 : height) * bits / 8;
    // 4 x 4 blocks of 8 (4 bpp) or 16 (8 bpp) bytes.
    if (is_compressed(format)) return ((width + 3) / 4) * ((height + 3) / 4) * bits * 2;
    // Rows are taken as tightly packed, without padding: 3 x 3 pixels of RGB565 are 18 bytes.
    return width * height * bits / 8;
}

bool read_file_after(const char* path, std::size_t skip, unsigned char*& out, std::size_t& length) {
    out = nullptr;
    length = 0;
    if (!path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    // A failed seek or tell leaves end at -1, which becomes size 0 and is refused below even when
    // skip is 0. Testing size <= skip first also keeps size - skip from wrapping.
    std::uint64_t size = end < 0 ? 0 : std::uint64_t(end);
    if (size <= skip || size - skip > clib::max_input_alloc || std::fseek(f, long(skip), SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    std::size_t n = std::size_t(size - skip);
    auto* bytes = static_cast<unsigned char*>(mm().get_memory(unsigned(n)));
    // A short read counts as failure, so a caller never gets a block with an unfilled tail.
    bool ok = bytes && std::fread(bytes, 1, n, f) == n;
    std::fclose(f);
    if (!ok) {
        mm().release_memory(bytes);
        return false;
    }
    out = bytes;
    length = n;
    return true;
}

texture_data::~texture_data() {
    free_data();
}

// Borrowed bytes are not touched, as owned_ is null for them. The level entries are cleared
// because they may point into the block just released. width_ and height_ stay, so the size can
// still be asked for after the GL texture was made, while is_valid() turns false.
void texture_data::free_data() {
    mm().release_memory(owned_);
    owned_ = nullptr;
    levels_ = 0;
    for (texture_level& l : level_) l = texture_level{};
}

// Takes over block and releases the one held before. Passing the block already held is harmless
// thanks to the comparison; without it owned_ would point to released memory. Levels pointing into
// the old block are not reset here, so the init functions call free_data() first.
void texture_data::own(unsigned char* block) {
    if (owned_ != block) mm().release_memory(owned_);
    owned_ = block;
}

bool texture_data::init_with_contents_of_data(const unsigned char* data, std::size_t length, bool packed) {
    free_data();
    width_ = height_ = 0;
    if (!data || length == 0) return false;
    bool ccz = length >= 4 && std::memcmp(data, "CCZ!", 4) == 0;
    if (family_ == texture_family_pvr && (packed || ccz)) {
        // CCZ: the magic, u16 compression (0 = zlib), u16 version, u32 reserved, u32 unpacked length.
        if (!ccz || length <= 16 || be16(data + 4) != 0 || be16(data + 6) > 2) return false;
        // The length stated in the header is checked against the cap before unpacking, and
        // afterwards the stream must have produced exactly that many bytes.
        std::size_t unpacked = be32(data + 12);
        if (unpacked == 0 || unpacked > clib::max_input_alloc) return false;
        unsigned char* out = nullptr;
        std::size_t produced = unpacked;
        bool ok = clib::data::decompress(clib::scompress_type_zlib, data + 16, length - 16, out, produced);
        // Taken over before the result is looked at, so free_data() covers the failing paths. It
        // also lets parse_pvr() find owned_ set and reorder the pixels in place.
        own(out);
        if (!ok || produced != unpacked || !parse_pvr(out, produced)) {
            free_data();
            return false;
        }
        return true;
    }
    // Packed PVR data has returned above in either case, so this container serves the other three
    // families.
    if (packed) {
        unsigned char* out = nullptr;
        int unpacked = ccinflateMINZData(data, length, &out);
        own(out);
        if (unpacked <= 0 || !parse(out, std::size_t(unpacked))) {
            free_data();
            return false;
        }
        return true;
    }
    // Nothing is copied here: the levels point into the caller's bytes and owned_ stays null,
    // except for a blue-first PVR file, which gets its own copy in parse_pvr().
    if (!parse(data, length)) {
        free_data();
        return false;
    }
    return true;
}

bool texture_data::init_with_contents_of_file(const char* path, std::size_t skip) {
    free_data();
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
    if (!read_file_after(path, skip, bytes, length)) return false;
    if (family_ == texture_family_pvr && length >= 4 && std::memcmp(bytes, "CCZ!", 4) == 0) {
        // The levels end up in the unpacked block, not in the file's bytes, so those can be
        // released right after, whatever the result.
        bool ok = init_with_contents_of_data(bytes, length, true);
        mm().release_memory(bytes);
        return ok;
    }
    // Owned before parsing, because the levels will point into this block and parse_pvr() may
    // write to it.
    own(bytes);
    if (!parse(bytes, length)) {
        free_data();
        return false;
    }
    return true;
}

bool texture_data::parse(const unsigned char* data, std::size_t length) {
    switch (family_) {
        case texture_family_pvr:
            return parse_pvr(data, length);
        case texture_family_ati:
            return parse_ktx(data, length);
        case texture_family_dds:
            return parse_dds(data, length);
        case texture_family_etc:
            return parse_pkm(data, length);
    }
    return false;
}

bool texture_data::set_size(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    if (width == 0 || height == 0 || width > std::uint32_t(max_side) || height > std::uint32_t(max_side))
        return false;
    // This bound also protects level_: the largest side allowed, 32768, has a full chain of 16
    // levels, which is max_levels. A count that passes here can therefore index the array without
    // another check.
    if (levels == 0 || levels > full_chain(width, height)) return false;
    width_ = int(width);
    height_ = int(height);
    return true;
}

// Needs format_ set beforehand. An RGBA8888 picture of 8 x 8 with 4 levels takes 256 + 64 + 16 + 4
// = 340 bytes; fewer are refused, while bytes left over after the last level are ignored. levels_
// stays 0 when a level does not fit, even though earlier entries are already filled.
bool texture_data::take_levels(const unsigned char* data, std::size_t length, std::uint32_t width,
                               std::uint32_t height, std::uint32_t levels) {
    if (!set_size(width, height, levels)) return false;
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // A side that has shrunk away counts as 1: level 2 of 8 x 2 is 2 x 1, not 2 x 0.
        std::uint32_t w = width >> i ? width >> i : 1;
        std::uint32_t h = height >> i ? height >> i : 1;
        std::uint64_t n = level_size(format_, w, h);
        if (n == 0 || offset + n > length) return false;
        level_[i] = {data + offset, std::size_t(n), int(w), int(h)};
        offset += n;
    }
    levels_ = int(levels);
    return true;
}

// Handles both header forms, told apart by the version value at offset 0 or the tag at offset 44.
// Each branch only finds the format, the size and the range of the pixel bytes; the cutting and
// reordering below is common to both.
bool texture_data::parse_pvr(const unsigned char* data, std::size_t length) {
    if (length < pvr_header_size) return false;
    pvr_format f{};
    std::uint32_t width = 0, height = 0, levels = 0;
    std::uint64_t start = 0, end = length;
    if (le32(data) == pvr_v3_version) {
        // flags, pixel format (u64), colour space, channel type, height, width, depth, surfaces, faces,
        // levels (with the top one), metadata bytes.
        if (!pvr3_pixel_format(le64(data + 8), f)) return false;
        height = le32(data + 24);
        width = le32(data + 28);
        if (le32(data + 32) > 1 || le32(data + 36) > 1 || le32(data + 40) > 1) return false;
        levels = le32(data + 44) ? le32(data + 44) : 1;
        start = pvr_header_size + std::uint64_t(le32(data + 48));
    } else if (le32(data + 44) == pvr_legacy_tag) {
        // header length, height, width, levels below the top, flags (type in the low byte), data length,
        // bpp, red, green, blue and alpha masks, tag, surfaces.
        std::uint32_t header = le32(data);
        if (header < pvr_header_size || !pvr_legacy_format(le32(data + 16) & 0xff, le32(data + 40), f))
            return false;
        if (le32(data + 48) > 1) return false;
        height = le32(data + 4);
        width = le32(data + 8);
        // Compared before 1 is added, so a stored count of 0xffffffff cannot wrap round to 0
        // levels.
        if (le32(data + 12) >= std::uint32_t(max_levels)) return false;
        levels = le32(data + 12) + 1;
        start = header;
        end = start + std::uint64_t(le32(data + 20));
    } else {
        return false;
    }
    // After this test end - start cannot go negative: the legacy end is start plus a length, and
    // in the version-3 case end is length itself.
    if (start > length || end > length) return false;
    format_ = f.format;
    alpha_ = f.alpha;
    if (!take_levels(data + start, std::size_t(end - start), width, height, levels)) return false;
    if (!f.swizzle) return true;
    // BGRA to RGBA into bytes of our own (in place when they are ours already).
    std::size_t total = 0;
    for (int i = 0; i < levels_; ++i) total += level_[i].length;
    unsigned char* out = owned_;
    const unsigned char* from = level_[0].data;
    if (!owned_) {
        out = static_cast<unsigned char*>(mm().get_memory(unsigned(total)));
        if (!out) return false;
        // One copy is enough because take_levels() placed the levels back to back, starting at
        // level 0.
        std::memcpy(out, from, total);
        own(out);
    } else {
        // The cast is allowed because owned_ being set means that the levels lie in this object's
        // own writable block. from is used rather than owned_, since the header comes first in the
        // block.
        out = const_cast<unsigned char*>(from);
    }
    // Swaps the first and third byte of each pixel: B G R A becomes R G B A. Formats marked
    // swizzle are all 4 bytes per pixel, so total is a multiple of 4.
    for (std::size_t i = 0; i + 3 < total; i += 4) {
        unsigned char b = out[i];
        out[i] = out[i + 2];
        out[i + 2] = b;
    }
    // Moves the level pointers from the caller's bytes to the copy; when the work was done in
    // place they get the addresses they already had.
    std::size_t offset = 0;
    for (int i = 0; i < levels_; ++i) {
        level_[i].data = out + offset;
        offset += level_[i].length;
    }
    return true;
}

bool texture_data::parse_ktx(const unsigned char* data, std::size_t length) {
    static const unsigned char magic[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // The value at offset 12 shows the byte order of the writer. Only files that read as
    // 0x04030201 in little-endian form are taken, so the other fields can go through le32() too.
    if (length < 64 || std::memcmp(data, magic, 12) != 0 || le32(data + 12) != 0x04030201) return false;
    switch (le32(data + 28)) {
        case 0x8C92:
            format_ = pixel_format_atc_rgb, alpha_ = false;
            break;
        case 0x8C93:
            format_ = pixel_format_atc_explicit_alpha, alpha_ = true;
            break;
        case 0x87EE:
            format_ = pixel_format_atc_interpolated_alpha, alpha_ = true;
            break;
        default:
            return false;
    }
    // width, height, depth, array elements, faces, levels, key-value bytes.
    std::uint32_t width = le32(data + 36), height = le32(data + 40);
    if (le32(data + 44) > 1 || le32(data + 48) != 0 || le32(data + 52) != 1) return false;
    std::uint32_t levels = le32(data + 56) ? le32(data + 56) : 1;
    // Only the size check is shared with the other parsers; take_levels() does not fit, since a
    // byte count stands before each level here.
    if (!set_size(width, height, levels)) return false;
    std::uint64_t offset = 64 + std::uint64_t(le32(data + 60));
    for (std::uint32_t i = 0; i < levels; ++i) {
        // Each level: its byte count, its bytes, padding to 4.
        if (offset + 4 > length) return false;
        std::uint64_t stated = le32(data + offset);
        offset += 4;
        std::uint32_t w = width >> i ? width >> i : 1;
        std::uint32_t h = height >> i ? height >> i : 1;
        std::uint64_t n = level_size(format_, w, h);
        // A stated count above the computed size is accepted: the level keeps just the n bytes it
        // needs, but the walk moves on by the stated count.
        if (stated < n || offset + stated > length) return false;
        level_[i] = {data + offset, std::size_t(n), int(w), int(h)};
        // Rounds up to a multiple of 4, so 9 stated bytes move the offset by 12. Padding missing
        // after the last level does no harm, as the offset is not used again.
        offset += (stated + 3) / 4 * 4;
    }
    levels_ = int(levels);
    return true;
}

bool texture_data::parse_dds(const unsigned char* data, std::size_t length) {
    if (length < 128 || std::memcmp(data, "DDS ", 4) != 0 || le32(data + 4) != 124 || le32(data + 76) != 32) {
        return false;
    }
    // Pixel format flags: 4 = the four-character code is set, 1 = alpha pixels. Cube maps and volumes
    // (caps2) are refused.
    std::uint32_t pf_flags = le32(data + 80);
    if (!(pf_flags & 4) || (le32(data + 112) & 0x200200) != 0) return false;
    std::uint32_t fourcc = le32(data + 84);
    // The name goes through le32() just like the file's field, so both sides of the comparison are
    // built the same way on any machine.
    if (fourcc == le32(reinterpret_cast<const unsigned char*>("DXT1"))) {
        format_ = pixel_format_dxt1;
        alpha_ = (pf_flags & 1) != 0;
    } else if (fourcc == le32(reinterpret_cast<const unsigned char*>("DXT3"))) {
        format_ = pixel_format_dxt3;
        alpha_ = true;
    } else if (fourcc == le32(reinterpret_cast<const unsigned char*>("DXT5"))) {
        format_ = pixel_format_dxt5;
        alpha_ = true;
    } else {
        return false;
    }
    // The level count holds when the header's flags say so (0x20000).
    std::uint32_t levels = (le32(data + 8) & 0x20000) && le32(data + 28) ? le32(data + 28) : 1;
    // The pixels start after the 4-byte magic and the 124-byte header. The header stores height at
    // 12 before width at 16, hence the order of the offsets.
    return take_levels(data + 128, length - 128, le32(data + 16), le32(data + 12), levels);
}

bool texture_data::parse_pkm(const unsigned char* data, std::size_t length) {
    // "PKM 10", u16 type (0: ETC1 without levels), padded width and height, width and height, big-endian.
    if (length < 16 || std::memcmp(data, "PKM 10", 6) != 0 || be16(data + 6) != 0) return false;
    std::uint32_t padded_w = be16(data + 8), padded_h = be16(data + 10);
    std::uint32_t width = be16(data + 12), height = be16(data + 14);
    // The padded sides must be the real ones rounded up to whole 4-pixel blocks: a width of 10
    // needs a padded width of 12.
    if (padded_w != (width + 3) / 4 * 4 || padded_h != (height + 3) / 4 * 4) return false;
    format_ = pixel_format_etc1;
    alpha_ = false;
    // The real size is passed on, and level_size() rounds it up to the same blocks: 10 x 10 gives
    // 3 x 3 blocks of 8 bytes, 72 in all.
    return take_levels(data + 16, length - 16, width, height, 1);
}

}  // namespace engine

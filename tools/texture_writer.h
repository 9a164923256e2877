// Texture file writers from their published layouts: PVR (legacy and version-3 headers), the CCZ and
// MINZ containers, KTX 1.1, DDS, PKM and TGA, and solid blocks of DXT1, DXT3, DXT5, ETC1, ATC and PVRTC.
// Header-only: the seed tool and the tests share it. Levels are given as byte blocks, largest first.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace texture_writer {

using bytes = std::vector<std::uint8_t>;

inline void put16(bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
inline void put64(bytes& b, std::uint64_t v) {
    put32(b, std::uint32_t(v));
    put32(b, std::uint32_t(v >> 32));
}
inline void put16be(bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
inline void put32be(bytes& b, std::uint32_t v) {
    put16be(b, v >> 16);
    put16be(b, v & 0xffff);
}
inline void append(bytes& b, const bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
inline bytes joined(const std::vector<bytes>& levels) {
    bytes out;
    for (const bytes& l : levels) append(out, l);
    return out;
}

// RGB to 5:6:5.
inline std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// One 4 x 4 block of one colour in each format.
inline bytes dxt1_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bytes out;
    std::uint16_t c = rgb565(r, g, b);
    put16(out, c);
    put16(out, c);
    put32(out, 0);  // every pixel colour 0
    return out;
}
inline bytes dxt3_block(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    bytes out(8, std::uint8_t((a >> 4) | (a >> 4) << 4));  // 4-bit alpha per pixel
    append(out, dxt1_block(r, g, b));
    return out;
}
inline bytes dxt5_block(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    bytes out{a, a, 0, 0, 0, 0, 0, 0};  // alpha 0 and 1, every index 0
    append(out, dxt1_block(r, g, b));
    return out;
}
// ETC1, individual mode, table 0, every pixel index 0 (+2): each channel is its 4-bit base value
// expanded (x * 17) plus 2, clamped.
inline bytes etc1_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto four = [](std::uint8_t c) { return std::uint8_t((c + 8) / 17); };
    std::uint8_t r4 = four(r), g4 = four(g), b4 = four(b);
    return bytes{
        std::uint8_t(r4 << 4 | r4), std::uint8_t(g4 << 4 | g4), std::uint8_t(b4 << 4 | b4), 0, 0, 0, 0, 0};
}
// ATC: colour 0 (5:5:5), colour 1 (5:6:5), 2-bit indices; alpha (explicit 4-bit or interpolated) first.
inline bytes atc_rgb_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bytes out;
    put16(out, std::uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
    put16(out, rgb565(r, g, b));
    put32(out, 0);
    return out;
}
inline bytes atc_explicit_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bytes out(8, 0xff);
    append(out, atc_rgb_block(r, g, b));
    return out;
}
inline bytes atc_interpolated_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bytes out{255, 255, 0, 0, 0, 0, 0, 0};
    append(out, atc_rgb_block(r, g, b));
    return out;
}
// PVRTC: modulation 0 and two opaque colours (5:5:5 with the opaque bit).
inline bytes pvrtc_block(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bytes out;
    put32(out, 0);
    std::uint32_t c = 0x8000u | std::uint32_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    put32(out, (c & 0xfffe) | c << 16);
    return out;
}

// A level of bw x bh blocks, block (x, y) from make (rows of blocks from the top).
inline bytes block_grid(int bw, int bh, const std::function<bytes(int, int)>& make) {
    bytes out;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) append(out, make(x, y));
    return out;
}
// A level of n blocks of one kind.
inline bytes repeat(const bytes& block, std::size_t n) {
    bytes out;
    for (std::size_t i = 0; i < n; ++i) append(out, block);
    return out;
}

// PVR legacy pixel types.
enum pvr_legacy_type : std::uint32_t {
    pvr_rgba4444 = 0x10,
    pvr_rgba5551 = 0x11,
    pvr_rgba8888 = 0x12,
    pvr_rgb565 = 0x13,
    pvr_rgb888 = 0x15,
    pvr_i8 = 0x16,
    pvr_ai88 = 0x17,
    pvr_pvrtc2 = 0x18,
    pvr_pvrtc4 = 0x19,
    pvr_bgra8888 = 0x1a,
    pvr_a8 = 0x1b,
};

// The 52-byte legacy header, then the levels.
inline bytes pvr_legacy(std::uint32_t type, std::uint32_t width, std::uint32_t height,
                        const std::vector<bytes>& levels, std::uint32_t alpha_mask = 0xff) {
    bytes body = joined(levels);
    bytes out;
    put32(out, 52);
    put32(out, height);
    put32(out, width);
    put32(out, std::uint32_t(levels.empty() ? 0 : levels.size() - 1));
    put32(out, type | (levels.size() > 1 ? 0x100u : 0u));
    put32(out, std::uint32_t(body.size()));
    put32(out, 0);  // bits per pixel: not read
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, alpha_mask);
    put32(out, 0x21525650);  // "PVR!"
    put32(out, 1);
    append(out, body);
    return out;
}

// A version-3 channel format: names (lowest byte first) and bit counts.
inline std::uint64_t pvr3_channels(const char* names, unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
    std::uint64_t low = 0;
    for (int i = 0; i < 4 && names[i]; ++i) low |= std::uint64_t(std::uint8_t(names[i])) << (8 * i);
    return low | std::uint64_t(b0 | b1 << 8 | b2 << 16 | b3 << 24) << 32;
}
// PVRTC codes of the version-3 header.
enum : std::uint64_t { pvr3_pvrtc2_rgb = 0, pvr3_pvrtc2_rgba = 1, pvr3_pvrtc4_rgb = 2, pvr3_pvrtc4_rgba = 3 };

inline bytes pvr_v3(std::uint64_t format, std::uint32_t width, std::uint32_t height,
                    const std::vector<bytes>& levels, std::uint32_t metadata = 0) {
    bytes out;
    put32(out, 0x03525650);
    put32(out, 0);  // flags
    put64(out, format);
    put32(out, 0);  // colour space
    put32(out, 0);  // channel type
    put32(out, height);
    put32(out, width);
    put32(out, 1);  // depth
    put32(out, 1);  // surfaces
    put32(out, 1);  // faces
    put32(out, std::uint32_t(levels.size()));
    put32(out, metadata);
    out.resize(out.size() + metadata, 0);
    append(out, joined(levels));
    return out;
}

inline bytes zlib_stream(const bytes& data) {
    uLongf room = compressBound(uLong(data.size()));
    bytes out(room);
    if (compress2(out.data(), &room, data.data(), uLong(data.size()), 9) != Z_OK) return {};
    out.resize(room);
    return out;
}

// CCZ: "CCZ!", compression 0 (zlib), version 2, reserved, unpacked length, all big-endian; the stream.
inline bytes ccz(const bytes& data, std::uint32_t stated_length = 0xffffffffu) {
    bytes out{'C', 'C', 'Z', '!'};
    put16be(out, 0);
    put16be(out, 2);
    put32be(out, 0);
    put32be(out, stated_length == 0xffffffffu ? std::uint32_t(data.size()) : stated_length);
    append(out, zlib_stream(data));
    return out;
}

// MINZ: "MINZ", 8 zero bytes, the unpacked length (little-endian); the stream.
inline bytes minz(const bytes& data) {
    bytes out{'M', 'I', 'N', 'Z', 0, 0, 0, 0, 0, 0, 0, 0};
    put32(out, std::uint32_t(data.size()));
    append(out, zlib_stream(data));
    return out;
}

// ATC internal formats of KTX files.
enum : std::uint32_t { ktx_atc_rgb = 0x8C92, ktx_atc_explicit = 0x8C93, ktx_atc_interpolated = 0x87EE };

inline bytes ktx(std::uint32_t internal_format, std::uint32_t width, std::uint32_t height,
                 const std::vector<bytes>& levels, const bytes& key_values = {}) {
    bytes out{0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    put32(out, 0x04030201);
    put32(out, 0);  // type (compressed)
    put32(out, 1);  // type size
    put32(out, 0);  // format (compressed)
    put32(out, internal_format);
    put32(out, internal_format == ktx_atc_rgb ? 0x1907u : 0x1908u);  // base format RGB or RGBA
    put32(out, width);
    put32(out, height);
    put32(out, 0);  // depth
    put32(out, 0);  // array elements
    put32(out, 1);  // faces
    put32(out, std::uint32_t(levels.size()));
    put32(out, std::uint32_t(key_values.size()));
    append(out, key_values);
    for (const bytes& l : levels) {
        put32(out, std::uint32_t(l.size()));
        append(out, l);
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// "DDS ", the 124-byte header with a four-character code, the levels.
inline bytes dds(const char* fourcc, std::uint32_t width, std::uint32_t height,
                 const std::vector<bytes>& levels) {
    bytes out{'D', 'D', 'S', ' '};
    put32(out, 124);
    put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (levels.size() > 1 ? 0x20000u : 0u));
    put32(out, height);
    put32(out, width);
    put32(out, std::uint32_t(levels.empty() ? 0 : levels[0].size()));
    put32(out, 0);  // depth
    put32(out, std::uint32_t(levels.size()));
    out.resize(out.size() + 44, 0);
    put32(out, 32);
    put32(out, 0x4);  // four-character code
    out.insert(out.end(), fourcc, fourcc + 4);
    out.resize(out.size() + 20, 0);
    put32(out, 0x1000 | (levels.size() > 1 ? 0x400008u : 0u));  // caps
    out.resize(out.size() + 16, 0);
    append(out, joined(levels));
    return out;
}

// "PKM 10", type 0 (ETC1), padded size, size (big-endian), the blocks.
inline bytes pkm(std::uint16_t width, std::uint16_t height, const bytes& blocks) {
    bytes out{'P', 'K', 'M', ' ', '1', '0'};
    put16be(out, 0);
    put16be(out, std::uint16_t((width + 3) / 4 * 4));
    put16be(out, std::uint16_t((height + 3) / 4 * 4));
    put16be(out, width);
    put16be(out, height);
    append(out, blocks);
    return out;
}

// TGA of type 2 (true colour), 3 (gray), 10 or 11 (their run-length forms). pixels: width x height in
// the file's pixel order (B G R A for true colour), rows as stored: from the bottom unless top_first.
// Run-length packets: runs of equal pixels up to 128, raw packets otherwise.
inline bytes tga(std::uint8_t type, std::uint8_t depth, std::uint16_t width, std::uint16_t height,
                 const bytes& pixels, bool top_first, bool right_to_left = false,
                 const std::string& id = {}) {
    bytes out{std::uint8_t(id.size()), 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(out, width);
    put16(out, height);
    out.push_back(depth);
    out.push_back(std::uint8_t((top_first ? 0x20 : 0) | (right_to_left ? 0x10 : 0) | (depth == 32 ? 8 : 0)));
    out.insert(out.end(), id.begin(), id.end());
    const std::size_t bpp = (depth + 7u) / 8u;
    if (type == 2 || type == 3) {
        append(out, pixels);
        return out;
    }
    const std::size_t n = pixels.size() / bpp;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::memcmp(pixels.data() + a * bpp, pixels.data() + b * bpp, bpp) == 0;
    };
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(std::uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + long(i * bpp), pixels.begin() + long((i + 1) * bpp));
            i += run;
            continue;
        }
        std::size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(std::uint8_t(raw - 1));
        out.insert(out.end(), pixels.begin() + long(i * bpp), pixels.begin() + long((i + raw) * bpp));
        i += raw;
    }
    return out;
}

}  // namespace texture_writer

// Writer of frame-animation files (".sad"), for the tools and the tests: the common header (file type
// 1), the anchor, the image mode and table offset, the image bytes, the image, region, state and
// key-frame tables, and an optional "CBB" hit-mask section (plain or zlib) right after the key-frame
// table. Every value is written as given, so that broken forms come from the description itself
// (indexes out of range, interval 0, scale 0, image ranges inverted or past the end, wrong section
// length or uncompressed size, presence flags 0); counts and truncation are broken afterwards through
// the offsets that write() reports (patch16, patch32, cut).
//
// Layouts by mode: T = 0 puts the image table at 58 and the image bytes after the tables (and after the
// "CBB" section); mode 0 with T != 0 puts the image bytes at 58 and the tables at 58 + T; mode 2 puts a
// 32-bit gap size at 58, the image bytes at 62 and the tables at 62 + gap. Image ranges count from 58.
//
// Threading: plain values; any thread.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"

namespace sad_writer {

using bytes = std::vector<std::uint8_t>;

inline void put8(bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
}
inline void put16(bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
inline void patch16(bytes& b, std::size_t at, std::uint32_t v) {
    b.at(at) = std::uint8_t(v);
    b.at(at + 1) = std::uint8_t(v >> 8);
}
inline void patch32(bytes& b, std::size_t at, std::uint32_t v) {
    patch16(b, at, v & 0xffff);
    patch16(b, at + 2, v >> 16);
}
inline bytes cut(const bytes& b, std::size_t n) {
    return bytes(b.begin(), b.begin() + std::ptrdiff_t(n < b.size() ? n : b.size()));
}

// One embedded picture: its bitmap kind and bytes. first / last replace the real range (relative to 58)
// when set.
struct image {
    std::uint8_t kind = 0;  // png
    bytes data;
    std::optional<std::uint32_t> first;
    std::optional<std::uint32_t> last;
    std::string name;  // mode 1 only
};

inline image picture(std::uint8_t kind, bytes data) {
    image im;
    im.kind = kind;
    im.data = std::move(data);
    return im;
}

struct region {
    std::uint16_t image = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

struct sprite {
    std::uint16_t region = 0;
    std::int16_t x = 0, y = 0;
    std::int32_t z = 0;
    std::uint8_t alpha = 255;
};

struct state {
    std::uint16_t id = 0;
    std::uint16_t interval = 100;
    std::vector<std::vector<sprite>> frames;
};

// Pairs are (value, key), in file order.
struct key_frames {
    std::uint16_t state = 0;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
};

struct mask_placement {
    std::uint16_t mask = 0;
    std::int16_t x = 0, y = 0;
};

struct mask {
    std::uint16_t width = 0, height = 0;
    std::optional<std::uint32_t> offset;  // default: where its bits were appended
    std::vector<bool> bits;               // width x height, row after row
};

struct mask_state {
    std::uint16_t id = 0;
    std::vector<std::vector<std::uint16_t>> frames;  // placement indexes per frame
};

struct hit_masks {
    bool compressed = false;
    std::uint8_t flag1 = 1, flag2 = 1;
    std::uint8_t scale = 1;
    std::vector<mask_state> states;
    std::vector<mask_placement> placements;
    std::vector<mask> masks;
    std::optional<std::uint32_t> length;        // replaces L
    std::optional<std::uint32_t> uncompressed;  // replaces U
    bytes extra_bits;                           // appended to the bit data
};

struct animation {
    std::uint16_t anchor_x = 0, anchor_y = 0;
    std::uint8_t mode = 0;
    bool table_offset = false;                // T != 0 (modes 0 and 2)
    std::optional<std::uint32_t> raw_offset;  // replaces T
    std::vector<image> images;
    std::vector<region> regions;
    std::vector<state> states;
    std::vector<key_frames> keys;
    std::optional<hit_masks> masks;
    std::uint8_t header_type = 1;
};

// Where write() put each part, from the file's first byte.
struct layout {
    std::size_t image_table = 0, region_table = 0, state_table = 0, key_table = 0, cbb = 0, end = 0;
};

inline bytes mask_bit_data(const hit_masks& h, std::vector<std::uint32_t>& offsets) {
    bytes bits;
    for (const mask& m : h.masks) {
        offsets.push_back(m.offset ? *m.offset : std::uint32_t(bits.size()));
        bytes own((m.bits.size() + 7) / 8, 0);
        for (std::size_t k = 0; k < m.bits.size(); ++k)
            if (m.bits[k]) own[k / 8] |= std::uint8_t(1u << (k % 8));
        bits.insert(bits.end(), own.begin(), own.end());
    }
    bits.insert(bits.end(), h.extra_bits.begin(), h.extra_bits.end());
    return bits;
}

inline bytes cbb_section(const hit_masks& h) {
    bytes s{'C', 'B', 'B'};
    put32(s, 0);
    put8(s, h.compressed ? 1 : 0);
    put8(s, h.flag1);
    put8(s, h.flag2);
    put8(s, h.scale);
    put16(s, std::uint32_t(h.states.size()));
    for (const mask_state& st : h.states) {
        put16(s, st.id);
        put8(s, std::uint32_t(st.frames.size()));
        for (const auto& f : st.frames) {
            put8(s, std::uint32_t(f.size()));
            for (std::uint16_t i : f) put16(s, i);
        }
    }
    put16(s, std::uint32_t(h.placements.size()));
    for (const mask_placement& p : h.placements) {
        put16(s, p.mask);
        put16(s, std::uint16_t(p.x));
        put16(s, std::uint16_t(p.y));
    }
    std::vector<std::uint32_t> offsets;
    bytes bits = mask_bit_data(h, offsets);
    put16(s, std::uint32_t(h.masks.size()));
    for (std::size_t i = 0; i < h.masks.size(); ++i) {
        put16(s, h.masks[i].width);
        put16(s, h.masks[i].height);
        put32(s, offsets[i]);
    }
    if (h.compressed) {
        uLongf n = compressBound(uLong(bits.size()));
        bytes z(n);
        compress(z.data(), &n, bits.data(), uLong(bits.size()));
        z.resize(n);
        put32(s, std::uint32_t(z.size()));
        put32(s, h.uncompressed ? *h.uncompressed : std::uint32_t(bits.size()));
        s.insert(s.end(), z.begin(), z.end());
    } else {
        put32(s, std::uint32_t(bits.size()));
        s.insert(s.end(), bits.begin(), bits.end());
    }
    patch32(s, 3, h.length ? *h.length : std::uint32_t(s.size()));
    return s;
}

// The tables from the image table on; image ranges relative to 58 start at data_base.
inline bytes tables(const animation& a, std::uint32_t data_base, layout& at, std::size_t table_pos) {
    bytes t;
    at.image_table = table_pos;
    put16(t, std::uint32_t(a.images.size()));
    std::uint32_t next = data_base;
    for (const image& im : a.images) {
        if (a.mode == 1) {
            put8(t, std::uint32_t(im.name.size()));
            t.insert(t.end(), im.name.begin(), im.name.end());
            continue;
        }
        put8(t, im.kind);
        std::uint32_t first = next, last = next + std::uint32_t(im.data.size()) - 1;
        next += std::uint32_t(im.data.size());
        put32(t, im.first ? *im.first : first);
        put32(t, im.last ? *im.last : last);
    }
    at.region_table = table_pos + t.size();
    put16(t, std::uint32_t(a.regions.size()));
    for (const region& r : a.regions) {
        put16(t, r.image);
        put16(t, r.x);
        put16(t, r.y);
        put16(t, r.width);
        put16(t, r.height);
    }
    at.state_table = table_pos + t.size();
    put16(t, std::uint32_t(a.states.size()));
    for (const state& s : a.states) {
        put16(t, s.id);
        put16(t, s.interval);
        put8(t, std::uint32_t(s.frames.size()));
        for (const auto& f : s.frames) {
            put8(t, std::uint32_t(f.size()));
            for (const sprite& sp : f) {
                put16(t, sp.region);
                put16(t, std::uint16_t(sp.x));
                put16(t, std::uint16_t(sp.y));
                put32(t, std::uint32_t(sp.z));
                put8(t, sp.alpha);
            }
        }
    }
    at.key_table = table_pos + t.size();
    put16(t, std::uint32_t(a.keys.size()));
    for (const key_frames& k : a.keys) {
        put16(t, k.state);
        put8(t, std::uint32_t(k.pairs.size()));
        for (auto [value, key] : k.pairs) {
            put8(t, value);
            put8(t, key);
        }
    }
    at.cbb = table_pos + t.size();
    if (a.masks) {
        bytes c = cbb_section(*a.masks);
        t.insert(t.end(), c.begin(), c.end());
    }
    return t;
}

// The whole file; where is filled when given.
inline bytes write(const animation& a, layout* where = nullptr) {
    layout at;
    bytes images;
    if (a.mode != 1)
        for (const image& im : a.images) images.insert(images.end(), im.data.begin(), im.data.end());
    bytes body;  // from offset 44
    put8(body, 'S');
    put8(body, 'A');
    put8(body, 'D');
    put16(body, a.anchor_x);
    put16(body, a.anchor_y);
    put16(body, 0);
    put8(body, a.mode);
    bool offset = a.table_offset && a.mode != 1;
    std::uint32_t t_value = 0;
    bytes area;  // from offset 58
    if (!offset) {
        // Tables first (their size does not depend on where the images go), then the pictures.
        bytes probe = tables(a, 0, at, 58);
        bytes t = tables(a, std::uint32_t(probe.size()), at, 58);
        area = t;
        area.insert(area.end(), images.begin(), images.end());
    } else if (a.mode == 2) {
        t_value = 1;
        put32(area, std::uint32_t(images.size()));
        area.insert(area.end(), images.begin(), images.end());
        bytes t = tables(a, 4, at, 58 + area.size());
        area.insert(area.end(), t.begin(), t.end());
    } else {
        t_value = std::uint32_t(images.size());
        area = images;
        bytes t = tables(a, 0, at, 58 + area.size());
        area.insert(area.end(), t.begin(), t.end());
    }
    put32(body, a.raw_offset ? *a.raw_offset : t_value);
    body.insert(body.end(), area.begin(), area.end());
    clib::somem_stream out;
    clib::file_util::write_headed_file(out, a.header_type, body.data(), body.size());
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(out.get_data());
    bytes file(p, p + out.get_data_size());
    at.end = file.size();
    if (where) *where = at;
    return file;
}

// A mask of w x h bits, all set or all clear.
inline mask solid_mask(std::uint16_t w, std::uint16_t h, bool on = true) {
    mask m;
    m.width = w;
    m.height = h;
    m.bits.assign(std::size_t(w) * h, on);
    return m;
}

}  // namespace sad_writer

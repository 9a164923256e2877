// engine::texture_data: one texture file parsed in memory, without GL: its size, its levels, its pixel
// format and the bytes of every level. texture2d::init_with_texture_data makes the GL texture of it
// on the GL thread. Four families of files:
//   PVR: the legacy 52-byte header ("PVR!" at offset 44) or the version-3 header (0x03525650 first),
//        PVRTC 2 and 4 bpp, RGBA8888, BGRA8888 (swizzled to RGBA8888 here), RGBA4444, RGBA5551,
//        RGB565, RGB888, A8, L8 and LA88. Packed: the CCZ container, 16 bytes big-endian ("CCZ!",
//        u16 compression 0 = zlib, u16 version up to 2, u32 reserved, u32 unpacked length) and then
//        one zlib stream. The CCZ magic is recognised whichever form is asked for; a packed request
//        without it fails.
//   ATI: KTX 1.1 with ATC RGB, ATC explicit alpha or ATC interpolated alpha data.
//   DDS: DXT1, DXT3 and DXT5 data.
//   ETC: PKM version "10", ETC1 data, one level.
//   Packed ATI, DDS and ETC data is in the MINZ container (ccinflateMINZData).
// Plain data is borrowed: the caller's bytes must outlive the object (until its GL texture is made).
// Unpacked, swizzled or file data is owned, in a block of the shared memory manager.
//
// Every size, level count and length is checked against the bytes really there (64-bit arithmetic),
// sizes are capped at max_side and owned data at clib::max_input_alloc; a refused file leaves the object
// empty. No GL, no shared state: any thread may parse (the task worker does); one object belongs to one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/ref_object.h"
#include "platform/engine/texture2d.h"

namespace engine {

enum texture_family {
    texture_family_pvr = 0,
    texture_family_ati = 1,
    texture_family_dds = 2,
    texture_family_etc = 3
};

struct texture_level {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    int width = 0;
    int height = 0;
};

class texture_data : public ref_object {
public:
    static constexpr int max_levels = 16;
    static constexpr int max_side = 1 << (max_levels - 1);

    explicit texture_data(texture_family family) : family_(family) {}
    ~texture_data() override;

    // Parses length bytes of the family's file; packed: the bytes are in the family's container.
    bool init_with_contents_of_data(const unsigned char* data, std::size_t length, bool packed);
    // Reads the file at path, skips its first skip bytes and parses the rest as plain data (a PVR file
    // in CCZ form is recognised). The bytes are owned.
    bool init_with_contents_of_file(const char* path, std::size_t skip);

    texture_family get_family() const { return family_; }
    bool is_valid() const { return levels_ > 0; }
    int get_width() const { return width_; }
    int get_height() const { return height_; }
    int get_levels() const { return levels_; }
    const texture_level& get_level(int i) const { return level_[i]; }
    pixel_format get_pixel_format() const { return format_; }
    // Whether the pixels carry alpha (PVRTC and DXT1 choose their GL format by it).
    bool has_alpha() const { return alpha_; }
    // Whether the bytes belong to this object (unpacked, swizzled or read from a file).
    bool owns_data() const { return owned_ != nullptr; }
    // Forgets the levels and frees owned bytes (after the GL texture was made).
    void free_data();

private:
    bool parse(const unsigned char* data, std::size_t length);
    bool parse_pvr(const unsigned char* data, std::size_t length);
    bool parse_ktx(const unsigned char* data, std::size_t length);
    bool parse_dds(const unsigned char* data, std::size_t length);
    bool parse_pkm(const unsigned char* data, std::size_t length);
    // Cuts levels tightly packed one after the other from data (length bytes); false when short.
    bool take_levels(const unsigned char* data, std::size_t length, std::uint32_t width, std::uint32_t height,
                     std::uint32_t levels);
    bool set_size(std::uint32_t width, std::uint32_t height, std::uint32_t levels);
    void own(unsigned char* block);

    texture_family family_;
    int width_ = 0;
    int height_ = 0;
    int levels_ = 0;
    pixel_format format_ = pixel_format_rgba8888;
    bool alpha_ = false;
    texture_level level_[max_levels];
    unsigned char* owned_ = nullptr;
};

// The four kinds as the UI names them.
class pvr_texture : public texture_data {
public:
    pvr_texture() : texture_data(texture_family_pvr) {}
};
class ati_texture : public texture_data {
public:
    ati_texture() : texture_data(texture_family_ati) {}
};
class dds_texture : public texture_data {
public:
    dds_texture() : texture_data(texture_family_dds) {}
};
class etc_texture : public texture_data {
public:
    etc_texture() : texture_data(texture_family_etc) {}
};

// Reads a whole file after skipping its first skip bytes into a block of the shared memory manager
// (the caller releases it); false for a missing file, nothing after the skip, or more than
// clib::max_input_alloc bytes.
bool read_file_after(const char* path, std::size_t skip, unsigned char*& out, std::size_t& length);

}  // namespace engine

/*
 * Decodes true-colour and gray TGA files, plain or run-length coded, into a block of 1 to 4
 * channels per pixel with rows from the top and pixels from the left. init_with_file() reads the
 * file into a temporary block and passes it to init_with_data(), which checks the header,
 * allocates the output and walks the packets. The members receive the new picture only after the
 * last pixel was decoded.
 */
#include "platform/engine/tga_image.h"

#include <cstdint>
#include <cstring>

#include "core/limits.h"
#include "core/memory_manager.h"
#include "platform/engine/texture_data.h"

namespace engine {

namespace {

clib::memory_manager& mm() {
    return clib::memory_manager::shared();
}

// One file pixel of `bytes` bytes to the output form.
void convert_pixel(const unsigned char* in, int bytes, bool gray, unsigned char* out) {
    // Gray is tested first because two bytes mean something else there: a gray value and a second
    // channel, not packed 5-bit colours.
    if (gray) {
        out[0] = in[0];
        if (bytes == 2) out[1] = in[1];
        return;
    }
    if (bytes == 2) {
        // A1 R5 G5 B5, little-endian.
        unsigned v = unsigned(in[0]) | unsigned(in[1]) << 8;
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 |
        // 7 = 255 and 16 becomes 128 | 4 = 132.
        auto expand = [](unsigned c) { return static_cast<unsigned char>(c << 3 | c >> 2); };
        out[0] = expand(v >> 10 & 31);
        out[1] = expand(v >> 5 & 31);
        out[2] = expand(v & 31);
        out[3] = (v & 0x8000) ? 255 : 0;
        return;
    }
    // B G R (A).
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    if (bytes == 4) out[3] = in[3];
}

}  // namespace

tga_image::~tga_image() {
    free_data();
}

void tga_image::free_data() {
    mm().release_memory(data_);
    data_ = nullptr;
}

bool tga_image::init_with_data(const unsigned char* data, std::size_t length) {
    free_data();
    width_ = height_ = depth_ = channels_ = 0;
    if (!data || length < 18) return false;
    // id length, colour-map type, image type, colour map (first, count, entry bits), origin x and y,
    // width, height, pixel depth, descriptor (bit 4: right to left, bit 5: top to bottom).
    const unsigned type = data[2];
    const bool gray = type == 3 || type == 11;
    const bool rle = type == 10 || type == 11;
    if (type != 2 && type != 3 && type != 10 && type != 11) return false;
    if (data[1] > 1) return false;
    const unsigned depth = data[16];
    // Bytes per pixel in the file and in the output. They differ only for 15 and 16-bit colour,
    // where 2 bytes become 4 channels.
    int in_bytes = 0;
    int channels = 0;
    if (gray && (depth == 8 || depth == 16)) {
        in_bytes = channels = int(depth / 8);
    } else if (!gray && (depth == 15 || depth == 16)) {
        in_bytes = 2, channels = 4;
    } else if (!gray && (depth == 24 || depth == 32)) {
        in_bytes = int(depth / 8), channels = in_bytes;
    } else {
        return false;
    }
    const std::uint64_t width = std::uint64_t(data[12]) | std::uint64_t(data[13]) << 8;
    const std::uint64_t height = std::uint64_t(data[14]) | std::uint64_t(data[15]) << 8;
    if (width == 0 || height == 0) return false;
    // A colour map may be present though these image types do not use it, so its size is needed
    // just to step over it. Entry bits round up to bytes: 256 entries of 15 bits take 512.
    const std::uint64_t map_bytes =
        data[1] ? (std::uint64_t(data[5]) | std::uint64_t(data[6]) << 8) * ((data[7] + 7u) / 8u) : 0;
    std::uint64_t pos = 18 + std::uint64_t(data[0]) + map_bytes;
    const std::uint64_t pixels = width * height;
    // Checked in 64 bits before the product is narrowed to unsigned for the allocation.
    if (pixels * std::uint64_t(channels) > clib::max_input_alloc || pos > length) return false;
    auto* out = static_cast<unsigned char*>(mm().get_memory(unsigned(pixels * std::uint64_t(channels))));
    if (!out) return false;
    const bool right_to_left = (data[17] & 0x10) != 0;
    const bool top_first = (data[17] & 0x20) != 0;
    // The n-th pixel of the file goes to its place with rows from the top, left to right.
    auto place = [&](std::uint64_t n) {
        // In a bottom-up picture of 4 x 3, pixel 0 of the file lands in row 2, column 0, which is
        // output pixel 8.
        std::uint64_t row = n / width, col = n % width;
        if (!top_first) row = height - 1 - row;
        if (right_to_left) col = width - 1 - col;
        return out + (row * width + col) * std::uint64_t(channels);
    };
    std::uint64_t n = 0;
    bool ok = true;
    while (n < pixels) {
        std::uint64_t count = 1;
        bool repeat = false;
        if (rle) {
            if (pos >= length) {
                ok = false;
                break;
            }
            // The low seven bits hold the count less one: 0x83 is one stored pixel repeated 4
            // times, 0x03 is 4 stored pixels.
            count = (data[pos] & 0x7f) + 1u;
            repeat = (data[pos] & 0x80) != 0;
            ++pos;
            // A packet running past the picture must be refused, since place() would then give an
            // address outside the output. Crossing a row end is fine, as place() works from the
            // running pixel number.
            if (n + count > pixels) {
                ok = false;
                break;
            }
        } else {
            // Uncompressed data is treated as one packet with all the pixels, so the loop runs
            // once.
            count = pixels;
        }
        std::uint64_t need = repeat ? std::uint64_t(in_bytes) : count * std::uint64_t(in_bytes);
        if (pos + need > length) {
            ok = false;
            break;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const unsigned char* in = data + pos + (repeat ? 0 : i * std::uint64_t(in_bytes));
            convert_pixel(in, in_bytes, gray, place(n + i));
        }
        pos += need;
        n += count;
    }
    // A file that ends early gives no partial picture; the sizes stay at the zeros set at the
    // start.
    if (!ok) {
        mm().release_memory(out);
        return false;
    }
    data_ = out;
    width_ = int(width);
    height_ = int(height);
    depth_ = int(depth);
    channels_ = channels;
    return true;
}

bool tga_image::init_with_file(const char* path) {
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
    free_data();
    if (!read_file_after(path, 0, bytes, length)) return false;
    bool ok = init_with_data(bytes, length);
    // The decoded pixels are in a block of their own, so the file's bytes can go whether decoding
    // worked or not.
    mm().release_memory(bytes);
    return ok;
}

}  // namespace engine

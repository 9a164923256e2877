// Picture writers: PNG (libpng) and JPEG (libjpeg-turbo) from 8-bit
// pixels, rows from the top. Header-only: the GL surface (screenshots), the tools and the tests share it.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <string>
#include <vector>

namespace picture_writer {

// channels: 1 gray, 3 RGB, 4 RGBA. An empty result on failure.
inline std::vector<std::uint8_t> encode_png(const std::uint8_t* pixels, int width, int height, int channels) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(width);
    img.height = png_uint_32(height);
    if (channels == 1) {
        img.format = PNG_FORMAT_GRAY;
    } else if (channels == 3) {
        img.format = PNG_FORMAT_RGB;
    } else if (channels == 4) {
        img.format = PNG_FORMAT_RGBA;
    } else {
        return {};
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, nullptr)) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&img, bytes.data(), &size, 0, pixels, 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

// RGB pixels, quality 1..100.
inline std::vector<std::uint8_t> encode_jpg(const std::uint8_t* rgb, int width, int height, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * std::size_t(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

inline bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline bool write_png(const std::string& path, const std::uint8_t* pixels, int width, int height,
                      int channels) {
    std::vector<std::uint8_t> bytes = encode_png(pixels, width, height, channels);
    return !bytes.empty() && save(path, bytes);
}

}  // namespace picture_writer

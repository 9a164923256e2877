// Picture writers: PNG (libpng) and JPEG (libjpeg-turbo) from 8-bit pixels, and PNG from 16-bit samples,
// rows from the top. Header-only: the GL surface (screenshots), the tools and the tests share it.
#pragma once

#include <png.h>

#include <csetjmp>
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

// libpng's output hooks for encode_png16: the bytes go to the std::vector given as the io pointer.
inline void png16_append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
inline void png16_flush(png_structp) {}

// 16 bits per sample, channels as for encode_png (2: gray and alpha), written with libpng's full
// interface so that the file carries no gAMA, sRGB or other colour chunk, as a 16-bit picture of most
// drawing programs has none. An empty result on failure.
inline std::vector<std::uint8_t> encode_png16(const std::uint16_t* samples, int width, int height,
                                              int channels) {
    static const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                PNG_COLOR_TYPE_RGB_ALPHA};
    if (channels < 1 || channels > 4 || width <= 0 || height <= 0) return {};
    std::vector<std::uint8_t> bytes;
    // Rows in the file's order: big-endian samples.
    std::vector<png_byte> rows(std::size_t(width) * std::size_t(height) * std::size_t(channels) * 2);
    for (std::size_t i = 0; i < rows.size() / 2; ++i) {
        rows[2 * i] = png_byte(samples[i] >> 8);
        rows[2 * i + 1] = png_byte(samples[i] & 0xFF);
    }
    std::vector<png_bytep> row_pointers(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        row_pointers[std::size_t(y)] =
            rows.data() + std::size_t(y) * std::size_t(width) * std::size_t(channels) * 2;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports a failure by jumping back here; only plain C state lies between.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, png16_append, png16_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16, types[channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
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

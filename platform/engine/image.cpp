#include "platform/engine/image.h"

#include <png.h>
#include <strings.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/limits.h"
#include "core/memory_manager.h"
#include "platform/engine/texture_data.h"

namespace engine {

namespace {

clib::memory_manager& mm() {
    return clib::memory_manager::shared();
}

// The pixel block of a w x h picture, or null when it would exceed the allocation cap.
unsigned char* pixel_block(std::uint64_t w, std::uint64_t h, std::uint64_t bpp) {
    if (w == 0 || h == 0) return nullptr;
    std::uint64_t bytes = w * h * bpp;
    if (bytes > clib::max_input_alloc) return nullptr;
    return static_cast<unsigned char*>(mm().get_memory(unsigned(bytes)));
}

struct decoded {
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    bool alpha = false;
};

bool decode_png(const unsigned char* bytes, std::size_t length, decoded& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes, length)) return false;
    // A 16-bit picture without a gAMA or sRGB chunk holds sRGB samples, as it does for 8 bits; without
    // the flag libpng takes them as linear light and brightens them on the way to 8 bits. Pictures of
    // 8 bits are not touched by it.
    img.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    out.alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    img.format = out.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    unsigned char* data = pixel_block(img.width, img.height, out.alpha ? 4 : 3);
    if (!data) {
        png_image_free(&img);
        return false;
    }
    if (!png_image_finish_read(&img, nullptr, data, 0, nullptr)) {
        mm().release_memory(data);
        return false;
    }
    out.data = data;
    out.width = int(img.width);
    out.height = int(img.height);
    return true;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back into
// decode_jpeg. Nothing with a destructor lives in decode_jpeg's frame, and everything it must free
// after the jump is kept in the job, outside that frame.
struct jpeg_job {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    unsigned char* data;
};

void jpeg_fail(j_common_ptr cinfo) {
    jpeg_job* job = static_cast<jpeg_job*>(cinfo->client_data);
    std::longjmp(job->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

bool decode_jpeg(const unsigned char* bytes, std::size_t length, jpeg_job* job, decoded& out) {
    if (length > clib::max_input_alloc) return false;
    job->data = nullptr;
    job->cinfo.err = jpeg_std_error(&job->err);
    job->err.error_exit = jpeg_fail;
    job->err.output_message = jpeg_quiet;
    job->cinfo.client_data = job;
    if (setjmp(job->jump)) {
        jpeg_destroy_decompress(&job->cinfo);
        if (job->data) mm().release_memory(job->data);
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    // The decoder's own buffers (whole-image coefficients of a progressive file) are bounded too.
    job->cinfo.mem->max_memory_to_use = clib::max_input_alloc;
    jpeg_mem_src(&job->cinfo, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) jpeg_fail(j_common_ptr(&job->cinfo));
    if (std::uint64_t(job->cinfo.image_width) * job->cinfo.image_height * 3 > clib::max_input_alloc) {
        jpeg_fail(j_common_ptr(&job->cinfo));
    }
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    if (job->cinfo.output_components != 3) jpeg_fail(j_common_ptr(&job->cinfo));
    job->data = pixel_block(job->cinfo.output_width, job->cinfo.output_height, 3);
    if (!job->data) jpeg_fail(j_common_ptr(&job->cinfo));
    std::size_t stride = std::size_t(job->cinfo.output_width) * 3;
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->data + stride * job->cinfo.output_scanline;
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) jpeg_fail(j_common_ptr(&job->cinfo));
    }
    jpeg_finish_decompress(&job->cinfo);
    out.data = job->data;
    out.width = int(job->cinfo.output_width);
    out.height = int(job->cinfo.output_height);
    out.alpha = false;
    jpeg_destroy_decompress(&job->cinfo);
    return true;
}

}  // namespace

image::~image() {
    free_data();
}

void image::free_data() {
    mm().release_memory(data_);
    data_ = nullptr;
}

bool image::init_with_image_data(const unsigned char* data, std::size_t length, image_format format) {
    if (!data || length == 0) return false;
    decoded d;
    bool ok = false;
    if (format == image_format_png) {
        ok = decode_png(data, length, d);
    } else if (format == image_format_jpg) {
        jpeg_job job;
        ok = decode_jpeg(data, length, &job, d);
    }
    if (!ok) return false;
    free_data();
    data_ = d.data;
    width_ = d.width;
    height_ = d.height;
    has_alpha_ = d.alpha;
    return true;
}

void image::take_pixels(unsigned char* block, int width, int height, bool alpha) {
    free_data();
    data_ = block;
    width_ = width;
    height_ = height;
    has_alpha_ = alpha;
}

bool image::init_with_image_file(const char* path, std::size_t skip, image_format format) {
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
    if (!read_file_after(path, skip, bytes, length)) return false;
    bool ok = init_with_image_data(bytes, length, format);
    mm().release_memory(bytes);
    return ok;
}

}  // namespace engine

namespace engine {

bool image_format_for_path(const char* path, image_format& out) {
    if (!path) return false;
    std::size_t n = std::strlen(path);
    auto ends_with = [&](const char* suffix) {
        std::size_t k = std::strlen(suffix);
        return n >= k && strncasecmp(path + n - k, suffix, k) == 0;
    };
    if (ends_with(".png")) {
        out = image_format_png;
        return true;
    }
    if (ends_with(".jpg") || ends_with(".jpeg")) {
        out = image_format_jpg;
        return true;
    }
    return false;
}

}  // namespace engine

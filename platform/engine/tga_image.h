// engine::tga_image: a TGA picture decoded in memory: uncompressed (types 2 and 3) and run-length
// encoded (types 10 and 11), true colour of 15, 16, 24 or 32 bits and gray of 8 or 16 (gray and
// alpha) bits, from either origin. Pixels come out rows from the top, left to right, as RGB888 (24),
// RGBA8888 (15, 16 and 32; the 16-bit attribute bit is alpha), L8 (8) or LA88 (gray 16); the file's
// pixel depth is reported so that the caller decides which depths it takes.
//
// Failures are results: a header that does not fit the bytes, a type or depth not listed above, a run
// that passes the end of the picture or of the data, or pixels beyond clib::max_input_alloc. No GL,
// no shared state: any thread may decode; one image belongs to one thread at a time.
#pragma once

#include <cstddef>

#include "platform/engine/ref_object.h"

namespace engine {

class tga_image : public ref_object {
public:
    tga_image() = default;
    ~tga_image() override;

    bool init_with_data(const unsigned char* data, std::size_t length);
    bool init_with_file(const char* path);

    int get_width() const { return width_; }
    int get_height() const { return height_; }
    // The file's bits per pixel (8, 15, 16, 24 or 32).
    int get_pixel_depth() const { return depth_; }
    // Bytes per pixel of get_data(): 1 (L8), 2 (LA88), 3 (RGB888) or 4 (RGBA8888).
    int bytes_per_pixel() const { return channels_; }
    const unsigned char* get_data() const { return data_; }
    void free_data();

private:
    unsigned char* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    int channels_ = 0;
};

}  // namespace engine

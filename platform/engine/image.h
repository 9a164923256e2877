// engine::image: one decoded picture in memory, from png (libpng) or jpg (libjpeg-turbo) bytes held in
// memory or read from a plain file after skipping a given number of leading bytes (a header in front
// of the picture). Pixels are 8 bits per channel, RGBA when the picture has alpha, else RGB, rows from
// the top, in a block of the shared memory manager that the image frees.
//
// Failures are results (false), never crashes: damaged data, a skip beyond the file's end, or a
// picture whose pixels would exceed clib::max_input_alloc. The caller logs what its Part says.
// Decoding touches no GL, so any thread may decode; one image belongs to one thread at a time.
#pragma once

#include <cstddef>

#include "platform/engine/ref_object.h"

namespace engine {

// The values are those of the UI's bitmap types for the same kinds, so a reload record can name them.
enum image_format { image_format_png = 0, image_format_jpg = 2 };

// The format a file name says by its ending (".png", ".jpg", ".jpeg", any case); false for others.
bool image_format_for_path(const char* path, image_format& out);

class image : public ref_object {
public:
    image() = default;
    ~image() override;

    bool init_with_image_data(const unsigned char* data, std::size_t length, image_format format);
    bool init_with_image_file(const char* path, std::size_t skip, image_format format);

    int get_width() const { return width_; }
    int get_height() const { return height_; }
    bool has_alpha() const { return has_alpha_; }
    int bytes_per_pixel() const { return has_alpha_ ? 4 : 3; }
    const unsigned char* get_data() const { return data_; }
    // Frees the pixels (after a texture was made of them).
    void free_data();
    // Takes width x height pixels (RGBA with alpha, else RGB) in a block of the shared memory manager,
    // which the image frees from now on; the old pixels are freed. A null block or a size of 0 leaves
    // the image empty with that size (a text of no width).
    void take_pixels(unsigned char* block, int width, int height, bool alpha);

private:
    unsigned char* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool has_alpha_ = false;
};

}  // namespace engine

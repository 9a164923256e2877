// Pictures for ".sad" files made by the tools and the tests: a PNG of one colour. Needs the engine's
// picture libraries (link with the platform layer).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface/picture_writer.h"

namespace sad_writer {

// A w x h opaque PNG of one colour.
inline std::vector<std::uint8_t> solid_png(std::uint8_t r, std::uint8_t g, std::uint8_t b, int w = 8,
                                           int h = 8) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return picture_writer::encode_png(px.data(), w, h, 4);
}

}  // namespace sad_writer

// Plain value records of the engine: points, sizes, rectangles and colours. Values only; any thread.
#pragma once

#include <cstdint>

namespace engine {

struct point {
    float x = 0;
    float y = 0;
    bool operator==(const point&) const = default;
};

struct size {
    float width = 0;
    float height = 0;
    bool operator==(const size&) const = default;
};

struct rect {
    point origin;
    size extent;
    float min_x() const { return origin.x; }
    float min_y() const { return origin.y; }
    float max_x() const { return origin.x + extent.width; }
    float max_y() const { return origin.y + extent.height; }
    bool operator==(const rect&) const = default;
};

// A colour as bytes (0..255 per channel).
struct color3b {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    bool operator==(const color3b&) const = default;
};

// A colour with alpha as floats (0..1 per channel), the form the uniform-colour programs take.
struct color4f {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    bool operator==(const color4f&) const = default;
};

}  // namespace engine

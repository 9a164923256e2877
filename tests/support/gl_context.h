// test_support::gl_context: the one GL helper of the tests. It makes an OpenGL ES 2.0 context on a
// headless EGL pbuffer of a given size (Mesa's llvmpipe here), makes it current on the calling thread,
// reads pixels back and writes them as PNG. recreate() throws the context
// away and makes a new one of the same size, as a device does after losing its GL context. One thread at a
// time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class gl_context {
public:
    gl_context(int width, int height);
    ~gl_context();
    gl_context(const gl_context&) = delete;
    gl_context& operator=(const gl_context&) = delete;

    // False when no context could be made (the reason is in error()).
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    bool recreate();
    void swap();

    // The pixel at (x, y) with y counted from the top row, RGBA.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;
    // Every pixel, RGBA, rows from the top.
    std::vector<std::uint8_t> read_pixels() const;
    bool write_png(const std::string& path) const;

private:
    bool create();
    void destroy();

    int width_;
    int height_;
    void* display_ = nullptr;
    void* surface_ = nullptr;
    void* context_ = nullptr;
    std::string error_;
};

}  // namespace test_support

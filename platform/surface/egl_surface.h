// platform::egl_surface: the GL surface the device's view would give: an OpenGL ES 2.0 context on a
// headless EGL pbuffer of a given size (Mesa's llvmpipe here), current on the thread that made it. It
// can read its pixels back and write them as a PNG, and be re-created to stand in for the loss of the
// GL context. One thread at a time (the GL thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class egl_surface {
public:
    // The pixel at (x, y) with y counted from the top row, RGBA.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;
    egl_surface(int width, int height);
    ~egl_surface();
    egl_surface(const egl_surface&) = delete;
    egl_surface& operator=(const egl_surface&) = delete;

    // False when no context could be made (the reason is in error()).
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Throws the context away and makes a new one of the same size, as a device does after losing it.
    bool recreate();
    void swap();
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

}  // namespace platform

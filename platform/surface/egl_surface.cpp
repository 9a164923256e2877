/*
 * Makes an off-screen EGL pbuffer with an OpenGL ES 2.0 context and reads its pixels back. create
 * goes through display, config, pbuffer and context in that order and stores the handles only once
 * the context is current. The constructor and recreate both use it, while destroy releases the
 * context and surface. GL counts rows from the bottom and callers count from the top, so both read
 * paths turn y over.
 */
#include "platform/surface/egl_surface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>

#include "platform/surface/picture_writer.h"

namespace platform {
namespace {

// Mesa's surfaceless platform needs no window system; the default display is the fallback.
EGLDisplay open_display() {
    // An extension function has to be looked up at run time; if it is absent or yields no display,
    // the default one is tried.
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (get_platform_display)
        d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return d;
}

}  // namespace

egl_surface::egl_surface(int width, int height) : width_(width), height_(height) {
    create();
}

egl_surface::~egl_surface() {
    destroy();
}

bool egl_surface::create() {
    EGLDisplay display = open_display();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error_ = "no EGL display";
        return false;
    }
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES2_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // The call can succeed and still match no config, so the count is checked as well.
    if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1) {
        error_ = "no EGL config for an RGBA pbuffer";
        return false;
    }
    const EGLint surface_attributes[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
    if (surface == EGL_NO_SURFACE) {
        error_ = "no EGL pbuffer";
        return false;
    }
    // eglCreateContext makes a context for the API bound at that moment, so the binding has to
    // come first.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
        eglDestroySurface(display, surface);
        error_ = "no OpenGL ES 2.0 context";
        return false;
    }
    display_ = display;
    surface_ = surface;
    context_ = context;
    error_.clear();
    glViewport(0, 0, width_, height_);
    return true;
}

void egl_surface::destroy() {
    if (!display_) return;
    // Released from the thread first, because EGL puts off destroying a context or surface that is
    // still current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
    // With both null, ok() is false and swap does nothing until create succeeds again.
    context_ = surface_ = nullptr;
}

bool egl_surface::recreate() {
    destroy();
    return create();
}

void egl_surface::swap() {
    if (display_ && surface_) eglSwapBuffers(display_, surface_);
}

std::array<std::uint8_t, 4> egl_surface::pixel(int x, int y) const {
    std::array<std::uint8_t, 4> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With height_ 480, y 0 reads GL row 479 and y 479 reads row 0.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

std::vector<std::uint8_t> egl_surface::read_pixels() const {
    std::vector<std::uint8_t> bottom_up(std::size_t(width_) * height_ * 4);
    // The copy below counts on rows of exactly width_ * 4 bytes. Under an alignment of 8, a width
    // of 3 would pad each row from 12 bytes to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down(bottom_up.size());
    const std::size_t row = std::size_t(width_) * 4;
    // For a height of 3, rows 0, 1, 2 of the result come from GL rows 2, 1, 0.
    for (int y = 0; y < height_; ++y)
        std::copy_n(bottom_up.data() + std::size_t(height_ - 1 - y) * row, row,
                    top_down.data() + std::size_t(y) * row);
    return top_down;
}

bool egl_surface::write_png(const std::string& path) const {
    std::vector<std::uint8_t> pixels = read_pixels();
    return picture_writer::write_png(path, pixels.data(), width_, height_, 4);
}

}  // namespace platform

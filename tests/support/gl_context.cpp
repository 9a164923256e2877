/*
 * Brings up an OpenGL ES 2 context on an off-screen EGL pbuffer and reads its pixels back.
 * create() goes from display to config, surface and context, storing handles as it succeeds, and
 * ends with the context current on the calling thread; a failure leaves its reason in error_.
 * destroy() releases what was stored, and recreate() runs both, so GL objects of the old context
 * are lost. The reading methods work on the current context and turn GL's bottom-up rows into
 * top-down ones.
 */
#include "tests/support/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

#include "tools/picture_writer.h"

namespace test_support {

namespace {

// The platform call is an extension, so it is looked up at run time. The surfaceless platform
// needs no window system; without it the default display is tried.
EGLDisplay open_display() {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (get_platform_display)
        d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    return d;
}

}  // namespace

gl_context::gl_context(int width, int height) : width_(width), height_(height) {
    create();
}

gl_context::~gl_context() {
    destroy();
}

bool gl_context::create() {
    EGLDisplay d = open_display();
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) {
        error_ = "no EGL display";
        return false;
    }
    display_ = d;
    // EGL would otherwise look for window surfaces and ES 1, so both types are named. The channel
    // sizes are minimums.
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE,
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
    if (!eglChooseConfig(d, config_attribs, &config, 1, &count) || count < 1) {
        error_ = "no EGL config";
        return false;
    }
    const EGLint surface_attribs[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, config, surface_attribs);
    if (s == EGL_NO_SURFACE) {
        error_ = "no pbuffer";
        return false;
    }
    surface_ = s;
    eglBindAPI(EGL_OPENGL_ES_API);
    // Without this attribute EGL creates an ES 1 context.
    const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, context_attribs);
    if (c == EGL_NO_CONTEXT) {
        error_ = "no context";
        return false;
    }
    context_ = c;
    if (!eglMakeCurrent(d, s, s, c)) {
        error_ = "make current failed";
        destroy();
        return false;
    }
    glViewport(0, 0, width_, height_);
    return true;
}

// The context is unbound first, because EGL puts off destroying one that is still current.
// display_ is kept, and the cleared handles make a second call harmless.
void gl_context::destroy() {
    if (!display_) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
    context_ = surface_ = nullptr;
}

bool gl_context::recreate() {
    destroy();
    return create();
}

void gl_context::swap() {
    if (ok()) eglSwapBuffers(display_, surface_);
}

std::array<std::uint8_t, 4> gl_context::pixel(int x, int y) const {
    std::array<std::uint8_t, 4> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: with a height of 64, y = 41 reads row 22.
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

std::vector<std::uint8_t> gl_context::read_pixels() const {
    std::vector<std::uint8_t> bottom_up(std::size_t(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down(bottom_up.size());
    std::size_t row = std::size_t(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        // The first output row comes from the last row GL returned, height_ - 1.
        std::memcpy(&top_down[row * y], &bottom_up[row * (height_ - 1 - y)], row);
    }
    return top_down;
}

bool gl_context::write_png(const std::string& path) const {
    std::vector<std::uint8_t> pixels = read_pixels();
    return picture_writer::write_png(path, pixels.data(), width_, height_, 4);
}

}  // namespace test_support

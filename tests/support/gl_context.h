// test_support::gl_context: the one GL helper of the tests: the desktop GL surface (an OpenGL ES 2.0
// context on a headless EGL pbuffer of a given size, current on the calling thread) with its pixel
// read-back, PNG screenshots and recreate() standing in for the loss of the GL context. One thread at a
// time.
#pragma once

#include "platform/surface/egl_surface.h"

namespace test_support {

using gl_context = platform::egl_surface;

}  // namespace test_support

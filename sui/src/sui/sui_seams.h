// The UI manager's three seams to parts of the UI that live in other files: the UI definition
// libraries, the touch-end click animation and the text focus. Each is a small interface that its part
// fills in; while a seam is empty the manager does without it (see each interface).
//
// Main (GL) thread only.
#pragma once

#include "core/object.h"

namespace sui {

class sdata_library;

// The UI definition libraries (".sui"). The manager calls update once per frame before anything else,
// and forwards the library look-ups of the scripts. While none is installed: the per-frame step is
// skipped, get_liberary answers null and unload_lib answers true.
class ui_definitions {
public:
    virtual ~ui_definitions() = default;
    // Releases libraries that nothing uses any more.
    virtual void update() = 0;
    // The loaded library of that name, or null; no reference for the caller.
    virtual sdata_library* get_library(const char* name) = 0;
    virtual void unload(const char* name) = 0;
    // Folder prefix of library files.
    virtual void set_default_path(const char* path) = 0;
};

// The click animation played at every touch end that is not a drop. The filler owns the animation
// widget (built on first use) and shows it at top level.
class click_animation {
public:
    virtual ~click_animation() = default;
    // Restart the animation at (x, y), window pixels of the UI manager.
    virtual void restart(int x, int y) = 0;
    // Let go of the animation widget (the manager's clear()); the next restart builds it again.
    virtual void release() = 0;
};

// What holds the text focus (the text box). The manager keeps one reference on the focused object and
// calls unfocus() at every touch end; unfocus() may clear the manager's focus itself through
// smanager::set_curr_focus(nullptr).
class sfocusable : public virtual clib::refobject {
public:
    virtual void unfocus() = 0;
};

}  // namespace sui

// The GL renderer's side of start-up and of every frame, as the Java renderer drives it: the renderer
// init (first call: the GL view's frame size, the application delegate and its finish-launching
// sequence, the first-run extraction; later calls: a rebuild of the engine's GL state after the context
// was re-created), one frame, touches and keys, pause and resume, and screenshots.
//
// On the desktop the GL surface is ours (a headless EGL pbuffer made by the first init); a simulated
// context loss throws it away and makes a new one, and the next init rebuilds.
//
// Threading: the GL thread.
#pragma once

namespace app {

enum touch_phase { touch_begin, touch_move, touch_end };

void renderer_init(int width, int height);
// One main-loop pass of the director; false once the director has ended.
bool renderer_frame();
void renderer_lose_context();
void renderer_touch(touch_phase phase, int id, float x, float y);
// The back key (4) and the menu key (82), as the Java side numbers them.
void renderer_key(int key);
void renderer_pause();
void renderer_resume();
bool renderer_screenshot(const char* path);
double renderer_frame_interval();

// The hook the GL view calls when the director has ended: the activity terminates the process.
void set_terminate_hook(void (*hook)());

}  // namespace app

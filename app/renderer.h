// The GL renderer's side of start-up and of every frame, as the Java renderer drives it: the renderer
// init (first call: the GL view's frame size, the application delegate and its finish-launching
// sequence, the first-run extraction; later calls: a rebuild of the engine's GL state after the context
// was re-created), one frame, touches, keys and the input method, pause and resume, and screenshots.
// The GL view's keyboard switch reaches the activity's keyboard (EngineHelper.openKeyboard and
// closeKeyboard).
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
// The input method: typed text (length bytes of UTF-8, never logged) and backward deletion go to the
// attached delegate; keyboard notifications to every delegate. A notification carries the keyboard's
// rectangle in points (origin bottom-left) as its end rectangle, the previous notification's as its
// begin rectangle, and the animation's duration in seconds.
enum keyboard_event {
    keyboard_will_show = 0,
    keyboard_did_show = 1,
    keyboard_will_hide = 2,
    keyboard_did_hide = 3
};
void renderer_insert_text(const char* text, int length);
void renderer_delete_backward();
// Unknown events are ignored.
void renderer_keyboard(int event, float x, float y, float width, float height, float seconds);
void renderer_pause();
void renderer_resume();
bool renderer_screenshot(const char* path);
double renderer_frame_interval();

// The hook the GL view calls when the director has ended: the activity terminates the process.
void set_terminate_hook(void (*hook)());
// The hook the GL view's keyboard switch calls: the activity's keyboard (jni_set_keyboard_open).
void set_keyboard_hook(void (*hook)(bool open));

}  // namespace app

// The UI's part of the frame: the one function the application's frame pump calls after the background
// tasks' results and before the restart check. It runs the UI's per-frame steps in this order:
//   6. the texture factory's GL creation (no argument)
//   7. the lazy UI texture loading (no argument)
//   8. the deferred release queue (no argument)
//   9. the animation resource cache (the tick)
//  10. the UI manager (the frame time in milliseconds)
//  11. the glyph cache (the tick)
//  12. the GL texture reload (the tick)
// Each manager adds its call at its place in update_ui_frame (sui_frame.cpp) when it is built.
//
// Main (GL) thread only.
#pragma once

namespace sui {

// tick: clib::time_ex::get_tick() of this frame, cut to 32 bits; elapsed_ms: the frame time in
// milliseconds, truncated.
void update_ui_frame(unsigned tick, unsigned elapsed_ms);

}  // namespace sui

// The animation events to the scripts: the preloader's "list cached" call and the animation widget's
// loaded and loop-end calls. Each is one clib::call_script_callback with its argument form and the log
// endings of its event; fn is a non-empty script callback name.
//
// Main (GL) thread only.
#pragma once

namespace sui {

class sanimation;

// fn(n); the boolean.
bool script_ani_file_cached(const char* fn, int n);
// fn(id of a, n); the boolean. script_ani_loaded passes 0, script_ani_loop_end the part type.
bool script_ani_call(const char* fn, sanimation* a, int n);
bool script_ani_loaded(const char* fn, sanimation* a);
bool script_ani_loop_end(const char* fn, sanimation* a, unsigned short value);

}  // namespace sui

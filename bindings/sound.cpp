/*
 * Gives script plain functions for background music and sound effects, with no class and no state
 * of its own. Calls that take a sound name first turn it into a path, and do nothing if that
 * fails; playing an effect instead leaves the name to sui::play_named_effect. The other calls go
 * straight to the audio engine. The functions ending in _once and _keep are the short forms of
 * overloaded script functions, and sound_module() ties each pair to a single script name.
 */
#include "bindings/sound.h"

#include "platform/engine/audio_engine.h"
#include "sui/sound_path.h"

namespace {

using swrap::bound_function;
using swrap::function_op;

// Fetches the engine singleton anew at each use, so no reference to it is stored here.
engine::audio_engine& audio() {
    return engine::audio_engine::get_instance();
}

// path is a local, so the pointer from c_str() is good only until this function returns.
void preload_bg_music(const char* name) {
    clib::string path;
    if (sui::writable_sound_path(name, path)) audio().preload_background_music(path.c_str());
}
// Playing resolves the name through music_path, while preloading uses writable_sound_path, so the
// two can differ in whether a name is found and in the path it gives.
void play_bg_music(const char* name, bool loop) {
    clib::string path;
    if (sui::music_path(name, path)) audio().play_background_music(path.c_str(), loop);
}
// play_bg_music("a") in script arrives here and runs as play_bg_music("a", false), which plays
// without looping.
void play_bg_music_once(const char* name) {
    play_bg_music(name, false);
}
void stop_bg_music(bool release) {
    audio().stop_background_music(release);
}
// stop_bg_music() without an argument means release = false; script must pass true to ask for the
// release.
void stop_bg_music_keep() {
    stop_bg_music(false);
}
void pause_bg_music() {
    audio().pause_background_music();
}
void resume_bg_music() {
    audio().resume_background_music();
}
void rewind_bg_music() {
    audio().rewind_background_music();
}
bool willplay_bg_music() {
    return audio().will_play_background_music();
}
bool is_bg_music_playing() {
    return audio().is_background_music_playing();
}
float get_bg_music_volume() {
    return audio().get_background_music_volume();
}
void set_bg_music_volume(float volume) {
    audio().set_background_music_volume(volume);
}
float get_effect_volume() {
    return audio().get_effects_volume();
}
void set_effect_volume(float volume) {
    audio().set_effects_volume(volume);
}
// The result of play_named_effect goes back to script unchanged, in the same unsigned type that
// pause_effect, resume_effect and stop_effect take as their id.
unsigned int play_effect(const char* name, bool loop) {
    return sui::play_named_effect(name, loop);
}
// The form without a loop flag: the effect is not looped.
unsigned int play_effect_once(const char* name) {
    return play_effect(name, false);
}
void pause_effect(unsigned int id) {
    audio().pause_effect(id);
}
void pause_all_effect() {
    audio().pause_all_effects();
}
void resume_effect(unsigned int id) {
    audio().resume_effect(id);
}
void resume_all_effect() {
    audio().resume_all_effects();
}
void stop_effect(unsigned int id) {
    audio().stop_effect(id);
}
void stop_all_effect() {
    audio().stop_all_effects();
}
// Preloading and unloading resolve the name through the same function, unlike play_effect, which
// has its own lookup.
void preload_effect(const char* name) {
    clib::string path;
    if (sui::writable_sound_path(name, path)) audio().preload_effect(path.c_str());
}
void unload_effect(const char* name) {
    clib::string path;
    if (sui::writable_sound_path(name, path)) audio().unload_effect(path.c_str());
}

// Only functions are filled in, as there are no types or classes to declare. In the three
// overloaded entries the variants differ in argument count: two or one for play_bg_music and
// play_effect, one or none for stop_bg_music. Both variants carry the script name, not the C++
// name of the short form.
swrap::module_decl sound_module() {
    swrap::module_decl m;
    m.functions = {
        {"preload_bg_music", bound_function<&preload_bg_music, "preload_bg_music">},
        {"play_bg_music",
         &swrap::overloaded<swrap::overload<"play_bg_music", function_op<&play_bg_music, "play_bg_music">,
                                            function_op<&play_bg_music_once, "play_bg_music">>>},
        {"stop_bg_music",
         &swrap::overloaded<swrap::overload<"stop_bg_music", function_op<&stop_bg_music, "stop_bg_music">,
                                            function_op<&stop_bg_music_keep, "stop_bg_music">>>},
        {"pause_bg_music", bound_function<&pause_bg_music, "pause_bg_music">},
        {"resume_bg_music", bound_function<&resume_bg_music, "resume_bg_music">},
        {"rewind_bg_music", bound_function<&rewind_bg_music, "rewind_bg_music">},
        {"willplay_bg_music", bound_function<&willplay_bg_music, "willplay_bg_music">},
        {"is_bg_music_playing", bound_function<&is_bg_music_playing, "is_bg_music_playing">},
        {"get_bg_music_volume", bound_function<&get_bg_music_volume, "get_bg_music_volume">},
        {"set_bg_music_volume", bound_function<&set_bg_music_volume, "set_bg_music_volume">},
        {"get_effect_volume", bound_function<&get_effect_volume, "get_effect_volume">},
        {"set_effect_volume", bound_function<&set_effect_volume, "set_effect_volume">},
        {"play_effect",
         &swrap::overloaded<swrap::overload<"play_effect", function_op<&play_effect, "play_effect">,
                                            function_op<&play_effect_once, "play_effect">>>},
        {"pause_effect", bound_function<&pause_effect, "pause_effect">},
        {"pause_all_effect", bound_function<&pause_all_effect, "pause_all_effect">},
        {"resume_effect", bound_function<&resume_effect, "resume_effect">},
        {"resume_all_effect", bound_function<&resume_all_effect, "resume_all_effect">},
        {"stop_effect", bound_function<&stop_effect, "stop_effect">},
        {"stop_all_effect", bound_function<&stop_all_effect, "stop_all_effect">},
        {"preload_effect", bound_function<&preload_effect, "preload_effect">},
        {"unload_effect", bound_function<&unload_effect, "unload_effect">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sound, sound_module, "")

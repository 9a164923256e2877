#include "sui/sound_path.h"

#include "core/file_util.h"
#include "platform/engine/audio_engine.h"

namespace sui {

namespace {

// Whether the name exists anywhere; path gets the writable copy's full path, or stays empty (a packaged
// asset leaves it untouched, a database entry empties it).
bool lookup(const char* name, clib::string& path) {
    path.clear();
    return name && clib::file_util::fexist(name, path);
}

}  // namespace

unsigned play_named_effect(const char* name, bool loop, bool only_found) {
    if (!name) return 0;
    clib::string path;
    if (!lookup(name, path) && only_found) return 0;
    return engine::audio_engine::get_instance().play_effect(path.empty() ? name : path.c_str(), loop);
}

bool music_path(const char* name, clib::string& out) {
    if (!lookup(name, out)) return false;
    if (out.empty()) out = name;
    return true;
}

bool writable_sound_path(const char* name, clib::string& out) {
    return lookup(name, out) && !out.empty();
}

}  // namespace sui

// How a script's sound name becomes the path the audio engine gets. Scripts name sounds by logical file
// names ("sound/0.mp3"); a sound the updater downloaded lives under a hashed name in the writable
// folder, a packaged one is found by the audio engine under its own name.
//
// Threading: the GL thread (the one that drives the scripts and the audio engine).
#pragma once

#include "core/memory_allocator.h"

namespace sui {

// Plays an effect: from its writable copy when there is one, otherwise under the name as given, even
// when the name exists nowhere (unless only_found, as for the button's click sound). The audio
// engine's id; 0 and no call for a null name or a name not found with only_found.
unsigned play_named_effect(const char* name, bool loop, bool only_found = false);

// The path for background music: false when the name exists nowhere (or is null); otherwise the
// writable copy's path, or the name itself.
bool music_path(const char* name, clib::string& out);

// Only a writable copy's path: false for a name without one (a packaged sound included).
bool writable_sound_path(const char* name, clib::string& out);

}  // namespace sui

// The sound script module: one background music track and any number of effects through
// engine::audio_engine. Sound names resolve as sui/sound_path.h says. GL thread only.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

// No hand-written natives; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(sound);

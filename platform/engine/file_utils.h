// engine::file_utils: the engine's file helpers. On this platform a name is used as it is given: the
// full path of a relative name is the name itself (so the full path of "" is ""). Any thread; no state.
#pragma once

#include "core/memory_allocator.h"

namespace engine {

class file_utils {
public:
    static clib::string full_path_for_filename(const char* name);
};

}  // namespace engine

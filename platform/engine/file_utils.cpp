/*
 * Returns the given name unchanged, with null treated as an empty name.
 */
#include "platform/engine/file_utils.h"

namespace engine {

clib::string file_utils::full_path_for_filename(const char* name) {
    return clib::string(name ? name : "");
}

}  // namespace engine

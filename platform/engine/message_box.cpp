/*
 * Logs title and message as a single error entry, null becoming empty text.
 */
#include "platform/engine/message_box.h"

#include "core/log.h"

namespace engine {

void message_box(const char* message, const char* title) {
    clib::log::print_error("%s: %s", title ? title : "", message ? message : "");
}

}  // namespace engine

#include "platform/engine/ref_object.h"

namespace engine {

// Out of line so the class's vtable has one home.
ref_object::~ref_object() = default;

}  // namespace engine

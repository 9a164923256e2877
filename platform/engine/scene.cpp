/*
 * Sets up scenes and layers alike during their construction, when a derived class's
 * set_content_size override is not yet reached.
 */
#include "platform/engine/scene.h"

#include "platform/engine/director.h"

namespace engine {

namespace {

void init_root_like(node& n) {
    n.set_ignore_anchor_point_for_position(true);
    n.set_anchor_point({0.5f, 0.5f});
    n.set_content_size(director::get_instance().get_win_size());
}

}  // namespace

scene::scene() {
    init_root_like(*this);
}

layer::layer() {
    init_root_like(*this);
}

}  // namespace engine

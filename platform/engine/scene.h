// engine::scene and engine::layer: the root node the director runs, and a node that groups children.
// Both place their origin (not their anchor point) at their position, so the anchor point is only the
// pivot of their scale and rotation, and both start with the director's window size as content size.
// Their children are drawn in z order and take the alpha the scene or layer displays (node.h).
// GL thread only.
#pragma once

#include "platform/engine/node.h"

namespace engine {

class scene : public node {
public:
    scene();
};

class layer : public node {
public:
    layer();
};

}  // namespace engine

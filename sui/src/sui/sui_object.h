// sui::sui_object: anything that can sit in the UI manager's per-frame update list. It is a per-frame
// process (update with the frame time in milliseconds) and reference counted: the count starts at 1 for
// the creator, and the update list holds one reference per listed object.
//
// clib::refobject is a virtual base, shared with the engine's base object, so a widget that is also an
// engine node has one count. Main (GL) thread only, apart from the count.
#pragma once

#include "core/object.h"
#include "core/process.h"

namespace sui {

class sui_object : public clib::process, public virtual clib::refobject {
public:
    sui_object() = default;
    sui_object(const sui_object&) = delete;
    sui_object& operator=(const sui_object&) = delete;
    ~sui_object() override = default;

    bool update(unsigned int elapsed_ms) override = 0;
};

}  // namespace sui

// engine::ref_object: the engine's reference-counted base. It is clib::refobject (as a virtual base), so
// the engine's objects and the UI's objects share one count, one object root, one id (get_pid) and one
// allocation in the shared memory manager (clib::object's operator new).
//
// Counting is clib::refobject's: a new object starts with one reference owned by its creator; add_ref()
// adds one, del_ref() drops one and deletes the object at zero, get_ref() reads the count. Every engine
// holder (a parent's child list, the scheduler, the texture cache, a sprite holding its texture) keeps
// one reference, so clib::ref_ptr holds engine objects too. A class derived from both clib::refobject and
// an engine class has that one count and needs no overrides, provided it names clib::refobject as a
// virtual base too (`public virtual clib::refobject`): a plain base would be a second count.
//
// Threading: add_ref and del_ref may be called from any thread (atomic count); everything else in the
// engine is GL thread only unless its header says otherwise.
#pragma once

#include "core/object.h"

namespace engine {

class ref_object : public virtual clib::refobject {
public:
    ref_object() = default;
    ref_object(const ref_object&) = delete;
    ref_object& operator=(const ref_object&) = delete;
    ~ref_object() override;
};

}  // namespace engine

// engine::ref_object: the engine's reference-counted base. Its root is clib::object as a virtual base,
// so a class that is both a UI object (clib::refobject) and an engine node has one object root, one
// id (get_pid) and one allocation in the shared memory manager (clib::object's operator new).
//
// Counting: a new ref_object starts with one reference owned by its creator; add_ref() adds one,
// del_ref() drops one and deletes the object at zero. Every engine holder (a parent's child list, the
// scheduler, the texture cache, a sprite holding its texture) keeps one reference. The names are those
// of clib::refobject, so clib::ref_ptr holds engine objects too. A class that derives from both
// clib::refobject and an engine class must override add_ref and del_ref (the inherited ones are
// ambiguous) and forward them to clib::refobject's: the object then lives by that single count and its
// ref_object count stays unused.
//
// Threading: add_ref and del_ref may be called from any thread (atomic count); everything else in the
// engine is GL thread only unless its header says otherwise.
#pragma once

#include <atomic>

#include "core/object.h"

namespace engine {

class ref_object : public virtual clib::object {
public:
    ref_object() = default;
    ref_object(const ref_object&) = delete;
    ref_object& operator=(const ref_object&) = delete;
    ~ref_object() override = default;

    virtual void add_ref();
    virtual void del_ref();
    // The ref_object's own count (unused by classes that forward to clib::refobject).
    int retain_count() const { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<int> count_{1};
};

}  // namespace engine

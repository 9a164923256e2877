// sui::sui_release_manager: the deferred release queue. When the last user of a UI texture lets go, the
// texture is not destroyed mid-frame but queued here; the frame pump's update() releases a few queued
// objects per frame: (queue length / 300) + 1, the length counted before anything is released, so a
// backlog drains in bounded steps instead of one long frame.
//
// Works on any clib::refobject: the queue holds one reference per entry (an object queued twice holds
// two and is released twice). A released object's del_ref may queue further objects: update() leaves them
// for later frames, clear() releases them too until the queue is empty.
//
// The process-wide instance (get_instance) is made on first use and never destroyed; process exit and
// memory warnings call clear(). GL thread only.
#pragma once

#include <cstddef>
#include <list>

#include "core/object.h"

namespace sui {

class sui_release_manager {
public:
    sui_release_manager() = default;
    sui_release_manager(const sui_release_manager&) = delete;
    sui_release_manager& operator=(const sui_release_manager&) = delete;
    // Drops what is still queued (only instances other than the process-wide one are ever destroyed).
    ~sui_release_manager() { clear(); }

    static sui_release_manager& get_instance();

    // Takes one reference on o (its virtual add_ref) and appends it; null is ignored.
    void add_object(clib::refobject* o);
    // Releases (length / divisor) + 1 of the oldest objects; each entry is unlinked before its del_ref.
    void update();
    // Releases every queued object, oldest first, including those queued by the releases themselves.
    void clear();

    std::size_t size() const { return queue_.size(); }

private:
    // Unlinks the oldest entry, then drops its reference.
    void release_front();

    int divisor_ = 300;
    std::list<clib::refobject*> queue_;
};

}  // namespace sui

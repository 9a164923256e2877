#include "platform/engine/ref_object.h"

#include <cassert>

namespace engine {

void ref_object::add_ref() {
    count_.fetch_add(1, std::memory_order_relaxed);
}

void ref_object::del_ref() {
    int before = count_.fetch_sub(1, std::memory_order_acq_rel);
    assert(before >= 1 && "del_ref below zero");
    if (before == 1) delete this;
}

}  // namespace engine

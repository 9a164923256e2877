#include "core/object.h"

#include <atomic>

#include "core/memory_manager.h"

namespace clib {

// One atomic increment: every object creation takes an id, so a lock here would serialise them all.
unsigned point_class::gen_pid() {
    static std::atomic<unsigned> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void* object::operator new(std::size_t size) noexcept {
    if (size > memory_manager::max_request) return nullptr;
    return memory_manager::shared().get_memory(unsigned(size));
}

void object::operator delete(void* p) noexcept {
    memory_manager::shared().release_memory(p);
}

}  // namespace clib

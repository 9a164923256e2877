#include "core/object.h"

#include <mutex>

#include "core/memory_manager.h"

namespace clib {

unsigned point_class::gen_pid() {
    static std::mutex* id_mutex = new std::mutex;
    static unsigned counter = 0;
    std::lock_guard<std::mutex> lock(*id_mutex);
    return ++counter;
}

void* object::operator new(std::size_t size) noexcept {
    if (size > memory_manager::max_request) return nullptr;
    return memory_manager::shared().get_memory(unsigned(size));
}

void object::operator delete(void* p) noexcept {
    memory_manager::shared().release_memory(p);
}

}  // namespace clib

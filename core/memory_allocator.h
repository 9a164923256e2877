// clib::memory_allocator<T>: the standard allocator over the shared memory manager, and the core string
// and container types built on it. clib::map is Boost's unordered map with Boost's hash, so iterating it
// visits entries in hash order (which the encodings of maps depend on).
#pragma once

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <new>
#include <queue>
#include <string>
#include <vector>

#include "core/memory_manager.h"

namespace clib {

template <class T>
class memory_allocator {
public:
    using value_type = T;

    memory_allocator() noexcept = default;
    template <class U>
    memory_allocator(const memory_allocator<U>&) noexcept {}

    // A standard container cannot live with a null block, so a refused request (beyond the cap or an
    // exhausted heap) is reported the standard way.
    T* allocate(std::size_t n) {
        if (n > memory_manager::max_request / sizeof(T)) throw std::bad_alloc();
        void* p = memory_manager::shared().get_memory(unsigned(n * sizeof(T)));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { memory_manager::shared().release_memory(p); }

    template <class U>
    bool operator==(const memory_allocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const memory_allocator<U>&) const noexcept {
        return false;
    }
};

// The core string: every stored text of the program.
using string = std::basic_string<char, std::char_traits<char>, memory_allocator<char>>;

template <class T>
using vector = std::vector<T, memory_allocator<T>>;
template <class T>
using list = std::list<T, memory_allocator<T>>;
template <class T>
using deque = std::deque<T, memory_allocator<T>>;
template <class T>
using queue = std::queue<T, deque<T>>;
template <class K, class V, class H = boost::hash<K>, class E = std::equal_to<K>>
using map = boost::unordered_map<K, V, H, E, memory_allocator<std::pair<const K, V>>>;
template <class K, class H = boost::hash<K>, class E = std::equal_to<K>>
using set = boost::unordered_set<K, H, E, memory_allocator<K>>;

}  // namespace clib

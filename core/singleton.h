// clib::singleton<T>: the process-wide instance of T, built on first use (thread-safe static
// initialisation) in static storage and never destroyed, so that code running during process exit
// (other static destructors, threads still finishing) can still reach it.
#pragma once

#include <new>

namespace clib {

template <class T>
class singleton {
public:
    static T& get_instance() {
        alignas(T) static unsigned char storage[sizeof(T)];
        static T* instance = new (storage) T();
        return *instance;
    }
};

}  // namespace clib

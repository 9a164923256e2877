/*
 * Runs create, timed updates and close in order on the calling thread; an update's own duration
 * and the sleep both count in the next elapsed value.
 */
#include "core/base_app.h"

#include <chrono>
#include <thread>

#include "core/time_ex.h"

namespace clib {

bool base_app::run(bool) {
    if (!create()) return false;
    unsigned long long last = time_ex::get_tick();
    while (!exit_.load()) {
        unsigned long long now = time_ex::get_tick();
        update(unsigned(now - last));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        last = now;
    }
    return close();
}

}  // namespace clib

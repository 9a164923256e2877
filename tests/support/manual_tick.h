// A hand-driven clib::time_ex::get_tick for tests: while an object lives, get_tick returns the value it
// was set to, so timers and budgets are tested without sleeping. One at a time per process; the value
// may be read from any thread.
#pragma once

#include <atomic>

#include "core/time_ex.h"

namespace test_support {

class manual_tick {
public:
    explicit manual_tick(unsigned long long start = 1000) {
        value().store(start);
        clib::time_ex::set_tick_source(&read);
    }
    ~manual_tick() { clib::time_ex::set_tick_source(nullptr); }
    manual_tick(const manual_tick&) = delete;
    manual_tick& operator=(const manual_tick&) = delete;

    void set(unsigned long long tick) { value().store(tick); }
    void advance(unsigned long long ms) { value().fetch_add(ms); }
    unsigned long long get() const { return value().load(); }

private:
    static std::atomic<unsigned long long>& value() {
        static std::atomic<unsigned long long> now{0};
        return now;
    }
    static unsigned long long read() { return value().load(); }
};

}  // namespace test_support

// clib::base_app: the base of a stand-alone program that owns its main loop. A subclass supplies its
// start-up (create), per-iteration (update) and shutdown (close) work; run drives them on the calling
// thread, pacing iterations with a 1 ms sleep, until exit is requested.
//
// Threading: run blocks the calling thread; exit may be called from update or from any other thread.
#pragma once

#include <atomic>

namespace clib {

class base_app {
public:
    base_app() = default;
    virtual ~base_app() = default;
    base_app(const base_app&) = delete;
    base_app& operator=(const base_app&) = delete;

    // run returns after the current iteration.
    virtual void exit() { exit_.store(true); }
    // Start-up work; false ends run at once (close is not called). The base returns true.
    virtual bool create() { return true; }
    // One iteration; elapsed_ms is the time since the previous iteration began (clib::time_ex ticks).
    virtual void update(unsigned int elapsed_ms) = 0;
    // Shutdown work, whose result run returns. The base returns true.
    virtual bool close() { return true; }

    // create, then update until exit, then close. The argument does not change the behaviour.
    bool run(bool wait = true);

private:
    std::atomic<bool> exit_{false};
};

}  // namespace clib

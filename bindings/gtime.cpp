/*
 * Forwards script timer calls to the one script_timer_manager. create returns a number, and start,
 * stop and pause take such a number and turn the manager's answer into a boolean. Nothing is
 * stored here, so that number is the script's only hold on a timer.
 */
#include "bindings/gtime.h"

#include <cstdint>

#include "app/script_timer.h"
#include "bindings/swrap.h"
#include "core/singleton.h"

namespace {

using swrap::bound_function;
using swrap::function_op;

script_timer_manager& timers() {
    return clib::singleton<script_timer_manager>::get_instance();
}

// The id's low 32 bits, unsigned; 0 when no timer was made. The interval reaches the registry as an
// unsigned 32-bit number of milliseconds, so -1 becomes 4294967295.
unsigned int create(const char* run, int interval, int times, const char* complete) {
    return static_cast<std::uint32_t>(timers().create(run, static_cast<unsigned>(interval), times, complete));
}
unsigned int create_without_complete(const char* run, int interval, int times) {
    // The three-argument form: a null complete means no completion function is named.
    return create(run, interval, times, nullptr);
}
bool start(long long id) {
    return timers().start(id) != 0;
}
bool stop(long long id) {
    return timers().stop(id) != 0;
}
bool pause(long long id) {
    return timers().pause(id) != 0;
}

swrap::module_decl gtime_module() {
    swrap::module_decl m;
    // Both forms of create share one script name. No types or classes are declared, since timers
    // are plain numbers to scripts.
    m.functions = {
        {"create", &swrap::overloaded<swrap::overload<"create", function_op<&create, "create">,
                                                      function_op<&create_without_complete, "create">>>},
        {"start", bound_function<&start, "start">},
        {"stop", bound_function<&stop, "stop">},
        {"pause", bound_function<&pause, "pause">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(gtime, gtime_module, "")

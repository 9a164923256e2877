#include "bindings/gtime.h"

#include <cstdint>

#include "app/script_timer.h"
#include "bindings/swrap.h"
#include "core/singleton.h"

namespace {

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
    m.name = "gtime";
    m.functions = {
        {"create", &swrap::overloaded<swrap::overload<"create", function_op<&create, "create">,
                                                      function_op<&create_without_complete, "create">>>},
        {"start", &swrap::generated<function_op<&start, "start">>},
        {"stop", &swrap::generated<function_op<&stop, "stop">>},
        {"pause", &swrap::generated<function_op<&pause, "pause">>},
    };
    m.user_hook = &luaopen_gtime_user;
    return m;
}

}  // namespace

int luaopen_gtime(lua_State* L) {
    static const swrap::module_decl m = gtime_module();
    return swrap::open_module(L, m);
}

int luaopen_gtime_user(lua_State* L) {
    swrap::run_luacode(L, luaopen_gtime_luacode());
    return 0;
}

const char* luaopen_gtime_luacode() {
    return "";
}

/*
 * Sends animation events to scripts as plain numbers instead of tables. script_ani_call carries
 * both the loaded and the loop-end event.
 */
#include "sui/sui_script_ani.h"

#include "core/script_engine_callback.h"
#include "sui/sanimation.h"

namespace sui {

namespace {

// Endings of the three failure messages ("blank" is one space).
constexpr clib::script_callback_endings endings_file_cached{" ", " ", "\n"};
constexpr clib::script_callback_endings endings_ani_call{" ", "", ""};

}  // namespace

bool script_ani_file_cached(const char* fn, int n) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, n);
            return 1;
        },
        clib::script_result_boolean, endings_file_cached);
}

bool script_ani_call(const char* fn, sanimation* a, int n) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, a ? double(a->get_pid()) : 0);
            lua_pushnumber(L, n);
            // Must match the number of pushes: the id is the script function's first argument, n
            // its second.
            return 2;
        },
        clib::script_result_boolean, endings_ani_call);
}

// Only the number differs from a loop end, so a function used for both cannot tell loaded from a
// loop end of value 0.
bool script_ani_loaded(const char* fn, sanimation* a) {
    return script_ani_call(fn, a, 0);
}

bool script_ani_loop_end(const char* fn, sanimation* a, unsigned short value) {
    return script_ani_call(fn, a, value);
}

}  // namespace sui

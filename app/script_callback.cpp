/*
 * Carries platform events, share results and network changes to a named script function, each
 * through clib::call_script_callback with a lambda that pushes the arguments onto the Lua stack.
 * The wrappers differ in those arguments, in how the script's result is read and in the endings
 * mode they pass.
 */
#include "app/script_callback.h"

#include "core/script_engine_callback.h"

bool script_platform_call(const char* fn, int a, int b, const char* s1, const char* s2, const char* s3) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, a);
            lua_pushnumber(L, b);
            lua_pushstring(L, s1);
            lua_pushstring(L, s2);
            lua_pushstring(L, s3);
            // Must equal the number of values pushed above, two numbers and three texts.
            return 5;
        },
        clib::script_result_boolean, clib::script_endings_host);
}

bool script_share_result(const char* fn, int code) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, code);
            return 1;
        },
        clib::script_result_success, clib::script_endings_host);
}

bool script_reachability_modify(const char* fn, int status) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, status);
            return 1;
        },
        clib::script_result_boolean, clib::script_endings_plain);
}

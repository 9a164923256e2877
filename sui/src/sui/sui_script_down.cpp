// The download events of UI libraries: the progress of a library file and the element that arrived.
#include <lua.hpp>

#include "core/script_engine_callback.h"
#include "sui/sbase.h"
#include "sui/sui_script.h"

namespace sui {

namespace {

// "call failed" ends with a blank; the other two messages have no ending.
constexpr clib::script_callback_endings endings_down{"", " ", ""};

push_sbase_fn g_push_sbase = nullptr;

}  // namespace

void set_push_sbase(push_sbase_fn push) {
    g_push_sbase = push;
}

bool script_process(const char* name, unsigned allsize, unsigned cursize, const char* fn) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            lua_pushstring(L, "prpcess");
            lua_setfield(L, -2, "type");
            if (name) {
                lua_pushstring(L, name);
                lua_setfield(L, -2, "name");
            }
            lua_pushnumber(L, allsize);
            lua_setfield(L, -2, "allsize");
            lua_pushnumber(L, cursize);
            lua_setfield(L, -2, "cursize");
            return 1;
        },
        clib::script_result_success, endings_down);
}

bool script_read(sbase* w, const char* fn) {
    return clib::call_script_callback(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            lua_pushstring(L, "read");
            lua_setfield(L, -2, "type");
            const int pushed = g_push_sbase && w ? g_push_sbase(L, w) : 0;
            if (pushed <= 0) lua_pushnil(L);
            if (pushed > 1) lua_pop(L, pushed - 1);
            lua_setfield(L, -2, "handle");
            return 1;
        },
        clib::script_result_success, endings_down);
}

}  // namespace sui

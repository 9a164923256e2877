#include "core/script_engine_boundary.h"

#include <cstdarg>
#include <cstdio>
#include <exception>

namespace clib {
namespace {

// The text of the exception in flight, copied into a plain buffer so that nothing with a destructor is
// alive when the caller goes on to push it (which may raise).
void copy_exception_text(char* out, std::size_t size) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::snprintf(out, size, "native exception: %s", e.what());
    } catch (...) {
        std::snprintf(out, size, "native exception");
    }
}

struct protected_context {
    int (*f)(lua_State*, void*);
    void* context;
};

int run_protected(lua_State* L) {
    auto* call = static_cast<protected_context*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    char text[512];
    bool failed = false;
    try {
        call->f(L, call->context);
    } catch (...) {
        copy_exception_text(text, sizeof text);
        failed = true;
    }
    if (failed) {
        lua_pushstring(L, text);
        return lua_error(L);
    }
    return 0;
}

// Stack: the value, the key. Leaves value[key].
int get_field_raising(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

int script_raise(lua_State* L, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) text[0] = '\0';
    lua_pushstring(L, text);
    return script_raise_error;
}

int script_run_native(lua_State* L, int (*f)(lua_State*)) noexcept {
    char text[512];
    try {
        return f(L);
    } catch (...) {
        copy_exception_text(text, sizeof text);
    }
    lua_pushstring(L, text);
    return script_raise_error;
}

int script_protected_call(lua_State* L, int (*f)(lua_State*, void*), void* context) noexcept {
    protected_context call{f, context};
    return lua_cpcall(L, run_protected, &call);
}

int script_get_field(lua_State* L, int index, const char* key, std::size_t length) noexcept {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_pushlstring(L, key, length);
    return script_get_field(L, index);
}

int script_get_field(lua_State* L, int index) noexcept {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (lua_type(L, index) == LUA_TTABLE && !lua_getmetatable(L, index)) {
        lua_rawget(L, index);
        return 0;
    }
    if (lua_type(L, index) == LUA_TTABLE) lua_pop(L, 1);  // the metatable lua_getmetatable pushed
    lua_pushcfunction(L, get_field_raising);
    lua_insert(L, -2);
    lua_pushvalue(L, index);
    lua_insert(L, -2);
    int status = script_pcall(L, 2, 1);
    if (status != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return status;
}

int script_pcall(lua_State* L, int arguments, int results, bool* thrown) noexcept {
    return script_pcall_above(L, lua_gettop(L) - arguments - 1, arguments, results, thrown);
}

int script_pcall_above(lua_State* L, int height, int arguments, int results, bool* thrown) noexcept {
    char text[512];
    if (thrown) *thrown = false;
    try {
        return lua_pcall(L, arguments, results, 0);
    } catch (...) {
        copy_exception_text(text, sizeof text);
    }
    // The exception skipped Lua's own unwinding, so the state still stands in the frame of the native
    // function that threw: the height can be cut back but the caller's values are out of reach. The
    // stack is only ever shortened here (growing it past that frame's room is not safe).
    if (thrown) *thrown = true;
    if (height >= 0 && lua_gettop(L) > height) lua_settop(L, height);
    lua_pushstring(L, text);
    return LUA_ERRRUN;
}

const char* script_error_text(lua_State* L, int index) {
    int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return "";
    return lua_tostring(L, index);
}

}  // namespace clib

// Reads the input as the bytes of a script buffer through gbuff's read_sio, as a script reading a
// downloaded or saved file would, then writes what came back with write_sio and reads that again.
#include <cstddef>
#include <cstdint>
#include <lua.hpp>

#include "bindings/gbuff.h"
#include "core/sbuff.h"

namespace {

lua_State* state() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        luaopen_gbuff(s);
        return s;
    }();
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lua_State* L = state();
    auto* in = new clib::sbuff(data, size);
    auto* out = new clib::sbuff();
    lua_getglobal(L, "gbuff");
    int module = lua_gettop(L);

    lua_getfield(L, module, "read_sio");
    swrap::push(L, in);
    lua_pushnumber(L, 64);
    if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0) __builtin_trap();
    int read = lua_gettop(L) - module;

    lua_getfield(L, module, "write_sio");
    lua_insert(L, module + 1);
    swrap::push(L, out);
    lua_insert(L, module + 2);
    if (lua_pcall(L, read + 1, 1, 0) != 0) __builtin_trap();
    lua_pop(L, 1);

    lua_getfield(L, module, "read_sio");
    swrap::push(L, out);
    lua_pushnumber(L, 64);
    if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0) __builtin_trap();

    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    in->del_ref();
    out->del_ref();
    return 0;
}

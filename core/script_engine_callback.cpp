#include "core/script_engine_callback.h"

#include <cstring>

#include "core/log.h"
#include "core/script_engine.h"
#include "core/script_engine_boundary.h"
#include "core/singleton.h"

namespace clib {
namespace {

// Pushes the value the dotted name leads to, holding one value at a time whatever the number of parts
// (each table is replaced by the field read from it). False, with the miss logged, when a part is absent
// or an intermediate value is not a table.
bool resolve(lua_State* L, const char* name) {
    if (!lua_checkstack(L, 8)) {
        log::print_error("LUA FEILD, NOT FIND FUNCTION: %s", name);
        return false;
    }
    int table = LUA_GLOBALSINDEX;
    const char* part = name;
    for (;;) {
        const char* dot = part;
        while (*dot && *dot != '.') ++dot;
        const std::size_t length = std::size_t(dot - part);
        if (!*dot) dot = nullptr;
        bool found = length > 0;
        if (found) {
            script_get_field(L, table, part, length);
            if (table != LUA_GLOBALSINDEX) lua_remove(L, table);
            found = !lua_isnil(L, -1) && (!dot || lua_istable(L, -1));
        }
        if (!found) {
            log::print_error("LUA FEILD, NOT FIND FUNCTION: %s", name);
            return false;
        }
        if (!dot) return true;
        table = lua_gettop(L);
        part = dot + 1;
    }
}

}  // namespace

bool call_script_callback(const char* name, script_arguments arguments, script_result_mode mode,
                          const script_callback_endings& endings, bool* reached) {
    if (reached) *reached = false;
    if (!name) return false;
    lua_State* L = singleton<script_engine_manager>::get_instance().app_engine()->get_vm();
    if (!L) return false;
    int height = lua_gettop(L);
    if (!resolve(L, name)) {
        lua_settop(L, height);
        return false;
    }
    if (!lua_isfunction(L, -1)) {
        if (endings.not_function)
            log::print_error("[DAT ERROR]:%s function is not exits%s", name, endings.not_function);
        lua_settop(L, height);
        return false;
    }
    if (reached) *reached = true;
    int count = arguments.push(L);
    int results = mode == script_result_success ? 0 : 1;
    if (script_pcall(L, count, results) != 0) {
        if (endings.call_failed)
            log::print_error("[DAT ERROR]:CALL DAT M FUNCTION %s error%s", name, endings.call_failed);
        if (endings.error_text)
            log::print_error("[DAT ERROR]:%s%s", script_error_text(L, -1), endings.error_text);
        lua_settop(L, height);
        return mode == script_result_unless_false;
    }
    bool result = true;
    if (mode == script_result_boolean) result = lua_isboolean(L, -1) && lua_toboolean(L, -1);
    if (mode == script_result_unless_false) result = !lua_isboolean(L, -1) || lua_toboolean(L, -1);
    lua_settop(L, height);
    return result;
}

}  // namespace clib

namespace supdate {
namespace {

bool has_name(const char* fn) {
    return fn && *fn;
}

bool call(const char* fn, clib::script_arguments arguments) {
    return clib::call_script_callback(fn, arguments, clib::script_result_boolean, clib::script_endings_host);
}

}  // namespace

bool script_error(const char* fn, const char* a, const char* b) {
    if (!has_name(fn)) return false;
    return call(fn, [&](lua_State* L) {
        lua_pushstring(L, a);
        lua_pushstring(L, b);
        return 2;
    });
}

bool script_op_return(const char* fn, unsigned x, unsigned y, unsigned z) {
    if (!has_name(fn)) return false;
    return call(fn, [&](lua_State* L) {
        lua_pushnumber(L, x);
        lua_pushnumber(L, y);
        lua_pushnumber(L, z);
        return 3;
    });
}

bool script_file_complete(const char* fn, const char* file, unsigned x, unsigned y, unsigned z, bool ok) {
    if (!ok) clib::log::print_error("[DOWN] FILE DOWN ERROR:%s sciprt:%s", file ? file : "", fn ? fn : "");
    if (!has_name(fn)) return false;
    return call(fn, [&](lua_State* L) {
        lua_pushstring(L, file);
        lua_pushboolean(L, ok);
        lua_pushnumber(L, x);
        lua_pushnumber(L, y);
        lua_pushnumber(L, z);
        return 5;
    });
}

bool script_file_progress(const char* fn, const char* file, unsigned x, unsigned y) {
    if (!has_name(fn)) return false;
    return call(fn, [&](lua_State* L) {
        lua_pushstring(L, file);
        lua_pushnumber(L, x);
        lua_pushnumber(L, y);
        return 3;
    });
}

bool script_file_net_state(const char* fn, unsigned char state) {
    if (!has_name(fn)) return false;
    return call(fn, [&](lua_State* L) {
        lua_pushnumber(L, state);
        return 1;
    });
}

}  // namespace supdate

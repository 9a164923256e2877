#include "core/script_engine_callback.h"

#include <cstring>

#include "core/log.h"
#include "core/script_engine.h"
#include "core/script_engine_boundary.h"
#include "core/singleton.h"

namespace clib {
namespace {

// Pushes the value the dotted name leads to, holding one value at a time whatever the number of parts
// (each table is replaced by the field read from it), for the names the cache does not keep. False when
// a part is empty or absent or an intermediate value is not a table.
bool resolve_text(lua_State* L, const char* name) {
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
        if (!found) return false;
        if (!dot) return true;
        table = lua_gettop(L);
        part = dot + 1;
    }
}

// Room the walk and the call take above the caller's values: the tables kept on the way, a key, a
// metatable or a protected read's three values, and the function with a few arguments.
constexpr int walk_room = int(script_name_cache::max_parts) + 6;

// Whether walk_room more values fit on the stack. Callbacks are raised from native code only: the
// host's own frame (the state's base level) or a native function that Lua called. Lua gives each of
// them LUA_MINSTACK slots above its first value, so a caller with few values on the stack has the room
// already and only a taller one asks Lua for it.
bool has_walk_room(lua_State* L, int height) {
    return height + walk_room <= LUA_MINSTACK || lua_checkstack(L, walk_room);
}

// The same walk with the parts' interned keys (registry references): each table found stays on the
// stack above height (at most script_name_cache::max_parts of them). The type of the value reached, or
// LUA_TNONE for a miss.
int resolve_keys(lua_State* L, script_name_cache& names, int height, const int* keys, int count) {
    int table = LUA_GLOBALSINDEX;
    for (int i = 0;;) {
        // Globals and every intermediate value are tables here. A field present in the table is what a
        // script reads too (__index is consulted only for an absent key), so the raw read comes first
        // and only a nil in a table with a metatable takes the protected read. That read may run
        // callbacks of its own: the cache is held meanwhile, so that keys stays valid.
        lua_rawgeti(L, LUA_REGISTRYINDEX, keys[i]);
        lua_rawget(L, table);
        int type = lua_type(L, -1);
        if (type == LUA_TNIL && lua_getmetatable(L, table)) {
            lua_pop(L, 2);
            lua_rawgeti(L, LUA_REGISTRYINDEX, keys[i]);
            names.hold();
            script_get_field(L, table);
            names.unhold();
            type = lua_type(L, -1);
        }
        if (++i == count) return type == LUA_TNIL ? LUA_TNONE : type;
        if (type != LUA_TTABLE) return LUA_TNONE;
        table = height + i;
    }
}

// Pushes the value the name leads to and gives its type, or LUA_TNONE with the miss logged. The value
// is left at stack index `at`.
int resolve(lua_State* L, script_engine& engine, int height, const char* name, int& at) {
    int type = LUA_TNONE;
    if (has_walk_room(L, height)) {
        script_name_cache& names = engine.callback_names();
        int count = 0;
        if (const int* keys = names.parts(L, name, count)) {
            type = resolve_keys(L, names, height, keys, count);
            at = height + count;
        } else if (resolve_text(L, name)) {
            type = lua_type(L, -1);
            at = height + 1;
        }
    }
    if (type == LUA_TNONE) log::print_error("LUA FEILD, NOT FIND FUNCTION: %s", name);
    return type;
}

}  // namespace

bool call_script_callback(const char* name, script_arguments arguments, script_result_mode mode,
                          const script_callback_endings& endings, bool* reached) {
    if (reached) *reached = false;
    if (!name) return false;
    script_engine* engine = singleton<script_engine_manager>::get_instance().app_engine();
    lua_State* L = engine->get_vm();
    if (!L) return false;
    const int height = lua_gettop(L);
    int at = 0;
    const int type = resolve(L, *engine, height, name, at);
    if (type == LUA_TNONE) {
        lua_settop(L, height);
        return false;
    }
    if (type != LUA_TFUNCTION) {
        if (endings.not_function)
            log::print_error("[DAT ERROR]:%s function is not exits%s", name, endings.not_function);
        lua_settop(L, height);
        return false;
    }
    if (reached) *reached = true;
    const int count = arguments.push(L);
    const int results = mode == script_result_success ? 0 : 1;
    if (script_pcall_above(L, at - 1, count, results) != 0) {
        if (endings.call_failed)
            log::print_error("[DAT ERROR]:CALL DAT M FUNCTION %s error%s", name, endings.call_failed);
        if (endings.error_text)
            log::print_error("[DAT ERROR]:%s%s", script_error_text(L, -1), endings.error_text);
        lua_settop(L, height);
        return mode == script_result_unless_false;
    }
    // lua_toboolean settles most results alone; the type is asked only where it decides (a true value
    // in boolean mode must be the boolean true, a false one in the other mode must be the boolean false).
    bool result = true;
    if (mode == script_result_boolean) result = lua_toboolean(L, -1) && lua_type(L, -1) == LUA_TBOOLEAN;
    if (mode == script_result_unless_false) result = lua_toboolean(L, -1) || lua_type(L, -1) != LUA_TBOOLEAN;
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

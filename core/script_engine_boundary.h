// The crossing between C++ and the Lua state. Debian's Lua is a C build: a script error unwinds with
// longjmp, which skips C++ destructors, and a C++ exception must never travel through Lua's C frames.
//
// - script_boundary<F> turns a C++ function F into a lua_CFunction: F runs inside a try block; an
//   exception becomes a script error with its text. F raises a script error by returning
//   script_raise(L, ...): the message is pushed and the error is raised by script_boundary after F
//   has returned, so F's locals are destroyed first. F itself must not call an API that raises (lua_error,
//   luaL_check*, lua_call) while an object with a destructor is alive in its frame.
// - script_protected_call runs a C++ callable inside the state's protection (lua_cpcall) with the same
//   rule, for work that may raise (the module openers).
// - script_get_field reads a field the way a script would (metamethods included) without a script error
//   ever escaping: a table with a metatable is read inside a protected call.
//
// Threading: the thread that owns the state.
#pragma once

#include <cstddef>
#include <cstring>
#include <lua.hpp>

namespace clib {

// What a native function returns to have script_boundary raise the message it pushed.
inline constexpr int script_raise_error = -1;

// Formats the message (printf-style, cut at 512 bytes), pushes it and returns script_raise_error.
int script_raise(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Runs f(L) and catches what it throws: the exception's text is then pushed and script_raise_error is
// the result. Otherwise f's result.
int script_run_native(lua_State* L, int (*f)(lua_State*)) noexcept;

template <int (*F)(lua_State*)>
int script_boundary(lua_State* L) {
    int results = script_run_native(L, F);
    if (results == script_raise_error) return lua_error(L);
    return results;
}

// Calls f(L, context) inside lua_cpcall. An exception of f becomes a script error. Returns the Lua
// status (0 success); on failure the error value is left on top of the stack. f may push values, but
// they are dropped when it returns (lua_cpcall keeps no results).
int script_protected_call(lua_State* L, int (*f)(lua_State*, void*), void* context) noexcept;

// Pushes t[key] for the value t at stack index `index` (a plain table is read raw and at once; a value
// with a metatable goes through its metamethods under protection). Always pushes one value: the field,
// or nil when the lookup raised an error. Returns 0, or the Lua status of the failed lookup.
int script_get_field(lua_State* L, int index, const char* key, std::size_t length) noexcept;
inline int script_get_field(lua_State* L, int index, const char* key) noexcept {
    return script_get_field(L, index, key, std::strlen(key));
}
// The same with the key already pushed: the key on top of the stack is replaced by t[key].
int script_get_field(lua_State* L, int index) noexcept;

// lua_pcall without a message handler that also stops a C++ exception which a native function let
// escape: that is reported as LUA_ERRRUN with the exception's text as the error value, and `thrown`
// (when given) is set. On a script error the stack holds, in place of the function and its arguments,
// the error value alone. An escaped exception is a fault of the native that threw (every native must go
// through script_boundary): Lua's C frames were skipped, so the state's call bookkeeping stays in that
// native's frame and the values below the call are no longer reachable; the state should be restarted.
int script_pcall(lua_State* L, int arguments, int results, bool* thrown = nullptr) noexcept;
// The same for a caller that knows the stack height below the function (the function at height + 1,
// its arguments above it), which spares asking the state for it.
int script_pcall_above(lua_State* L, int height, int arguments, int results, bool* thrown = nullptr) noexcept;

// The text of an error value: a string or a number as Lua shows it, anything else the empty text.
const char* script_error_text(lua_State* L, int index);

}  // namespace clib

// call_script_callback: the one routine through which native events call a script function named by a
// script callback name in the engine "appclient_script". The name is a dotted path: the part before the
// first "." is looked up in the globals, each further part in the table found so far. The routine checks
// that the value is a function, pushes the event's arguments, calls it in protected mode, logs failures
// with the fixed messages and leaves the script stack as high as it found it on every path. Nothing is
// thrown.
//
// The updater's events (namespace supdate) are plain functions of names and numbers over the routine.
//
// Threading: the GL thread only (the thread that owns the script state).
#pragma once

#include <lua.hpp>
#include <type_traits>

namespace clib {

// What the event hands back.
enum script_result_mode {
    script_result_success,  // no result is expected; true when the call succeeded
    script_result_boolean,  // one result; true only when the call succeeded and returned the boolean true
    // one result; false when the name is no function or the function returned the boolean false, else
    // true (a failed call included)
    script_result_unless_false,
    // false
};

// The ending each event writes after three of its failure messages: "[DAT ERROR]:%s function is not
// exits", "[DAT ERROR]:CALL DAT M FUNCTION %s error" and "[DAT ERROR]:%s" (the error text). A null
// ending means that the message is not written. "LUA FEILD, NOT FIND FUNCTION: %s" has no ending.
struct script_callback_endings {
    const char* not_function;
    const char* call_failed;
    const char* error_text;
};

// The platform event, the share result and the updater events.
inline constexpr script_callback_endings script_endings_host{nullptr, " \n", "\n"};
// The script timers.
inline constexpr script_callback_endings script_endings_timer{" \n", " \n", "\n"};
// The reachability change.
inline constexpr script_callback_endings script_endings_plain{"", "", ""};

// A borrowed callable object int(lua_State*) (a lambda, say) that pushes the event's arguments and returns
// how many it pushed. It runs outside any protected call, so it pushes values and builds plain tables only.
class script_arguments {
public:
    script_arguments() = default;
    template <class F>
    requires(std::is_class_v<F> && !std::is_same_v<F, script_arguments> &&
             std::is_invocable_r_v<int, const F&, lua_State*>) script_arguments(const F& push)
        : context_(&push), call_(&invoke<F>) {}  // NOLINT: implicit by design

    int push(lua_State* L) const { return call_ ? call_(context_, L) : 0; }

private:
    template <class F>
    static int invoke(const void* context, lua_State* L) {
        return (*static_cast<const F*>(context))(L);
    }
    const void* context_ = nullptr;
    int (*call_)(const void*, lua_State*) = nullptr;
};

// Calls the function `name` with the pushed arguments. False for a null name, without a state, for a
// name that does not resolve to a function and for a failed call (each logged as above). When given,
// reached tells whether the function was found and called (so a failed call can be told from a miss).
bool call_script_callback(const char* name, script_arguments arguments, script_result_mode mode,
                          const script_callback_endings& endings, bool* reached = nullptr);

}  // namespace clib

// The updater's reports to the scripts (the numbers are the updater's). Each skips a null or empty name
// with false. The updater offers file completion and progress to the UI library downloader first and
// calls these only when the downloader did not take the event.
namespace supdate {

bool script_error(const char* fn, const char* a, const char* b);
bool script_op_return(const char* fn, unsigned x, unsigned y, unsigned z);
// Logs "[DOWN] FILE DOWN ERROR:%s sciprt:%s" when ok is false (whatever the name), then calls
// fn(file, ok, x, y, z).
bool script_file_complete(const char* fn, const char* file, unsigned x, unsigned y, unsigned z, bool ok);
bool script_file_progress(const char* fn, const char* file, unsigned x, unsigned y);
bool script_file_net_state(const char* fn, unsigned char state);

}  // namespace supdate

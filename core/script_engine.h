// clib::script_engine: one named Lua 5.1 state with its set-up (the base, table, string, math and os
// libraries, os.execute removed, then the registered module openers), loading and running chunks from
// memory and files, and protected calls of global functions with uniform "[dat]" logging.
// clib::script_engine_manager keeps the engines by name; the game uses the one named "appclient_script".
//
// Results: loads and runs give 1 or 0; call operations give 0 on success, -1 without a state, or a Lua
// status. Stack discipline: every operation leaves the stack as high as it found it, except a successful
// load (the compiled chunk stays on top) and a successful call (its results stay until clear_call).
//
// Threading: the GL thread only. The state allocates from memory_manager::lua_private(), which has no
// lock for that reason.
#pragma once

#include <lua.hpp>
#include <map>
#include <memory>
#include <set>
#include <type_traits>

#include "core/memory_allocator.h"
#include "core/script_engine_names.h"

namespace clib {

// The kind of a list of script functions kept by the script manager (script constants of the same names).
enum SCRIPT_FUNCTION_TYPE_ {
    FUNCTION_UPDATE = 0,
    FUNCTION_ONCREATE = 1,
    FUNCTION_ONEXIT = 2,
    FUNCTION_EVENT = 3
};

class script_engine {
public:
    using opener = int (*)(lua_State*);

    script_engine() = default;
    ~script_engine();
    script_engine(const script_engine&) = delete;
    script_engine& operator=(const script_engine&) = delete;

    // Appends an opener, first removing it when it is already listed; openers run in list order at init.
    void add_init(opener fn);
    // 1 at once when a state exists. Otherwise creates the state, opens the libraries and runs the
    // openers, each under protection; any failure is logged, the half-made state is closed and 0 is
    // the result, so that a later init starts afresh.
    int init();
    // Closes the state when there is one; 1.
    int close();
    // close() then init().
    int re_start();
    lua_State* get_vm() const { return state_; }

    // Compiles a buffer under the chunk name "line"; 1 with the chunk left on the stack, else 0.
    int load_data(const char* name, const char* buffer, int length);
    // Compiles and runs a buffer without arguments or results; 1 on success.
    int run_data(const char* name, const char* buffer, int length);
    // Resolves the logical name through the file layer and compiles that file; 1 with the chunk on the
    // stack, 0 when it is absent (not logged) or fails to compile (logged).
    int load_file(const char* path);
    // load_file and run the chunk; its results are dropped. 1 on success.
    int run_file(const char* path);

    // Keyed forms: once a key has been loaded or run successfully, a later call with the same key does
    // nothing and gives 0 unless force is true. For the file forms a null key means the path.
    int load_data(const char* buffer, int length, const char* key, bool force);
    int run_data(const char* buffer, int length, const char* key, bool force);
    int load_file(const char* path, const char* key, bool force);
    int run_file(const char* path, const char* key, bool force);
    bool check_key(const char* key) const;

    // Calls the global function `name` (a plain global: a dot is part of the name) with no arguments,
    // expecting `results` results; the bool is not used. 0 and the results on the stack on success,
    // -1 without a state, else the Lua status (logged, nothing left on the stack).
    int call_func(const char* name, int results, bool unused = false);
    // The same with one number argument.
    template <class T>
    int call_func(const char* name, int results, T x, bool unused = false) {
        static_assert(std::is_arithmetic_v<T>, "call_func passes one number");
        (void)unused;
        return call_with_number(name, results, lua_Number(x));
    }
    // Ends a call: removes the results that the last successful call left (1; 0 when a positive count was
    // expected but the call left none) and, when keep is false, one value more.
    int clear_call(bool keep);
    // Stack index of the i-th result (from 1) of the last call, 0 when there is none.
    int check_index(int i);
    int get_int(int i, int& out);
    int get_double(int i, double& out);
    int get_bool(int i, bool& out);
    const char* get_string(int i);

    // Whether the global name is a function; whether the global object is a table whose field method is
    // a function. Both leave the stack as they found it.
    bool has_fun(const char* name);
    bool has_method(const char* object, const char* method);

    // Calls object.method (global table object, function field method) with no arguments, expecting
    // `results` results; the table stays below them. -1 without a state, when object is not a table or
    // method not a function (what was pushed stays); else 0 with the results on the stack, or the Lua
    // status of a failed call (logged). Nothing in the game calls it.
    int call_method(const char* object, const char* method, int results, bool unused = false);
    // A method call with the table as first argument, in two steps: call_head_pre pushes the function
    // and the table (0; -1 without a state or when either is missing, leaving the stack as it was), the
    // caller pushes n more arguments, call_tail_end resumes the function with n + 1 arguments (in a
    // thread of its own, so a failure or a yield leaves this state usable) and gives the resume status:
    // the results (or a yield's values) are left on the stack; above 1 is a failure, logged, nothing left.
    int call_head_pre(const char* object, const char* method);
    int call_tail_end(const char* object, const char* method, int n);
    // The protected call of a function already pushed with n arguments above it, no results; the status.
    int CallLuaFunc_TAIL(const char* name, int n);
    // Runs the value on top of the stack with no arguments and no results; an error is logged and its
    // value removed. 0 always.
    int script_call();

    // The text of the last failed call ("invalid lua state" without a state); cleared by each call.
    const char* last_error() const { return last_error_.c_str(); }

    // The interned parts of the callback names called in this engine's state; emptied when it closes.
    script_name_cache& callback_names() { return callback_names_; }

private:
    // Runs op unless the key is known and force is false; a success records the key.
    template <class Op>
    int keyed(const char* key, bool force, Op op);
    int call_with_number(const char* name, int results, lua_Number x);
    int call_head(const char* name, int results);
    int call_tail(const char* name, int arguments, int results, const char* top_message = nullptr);

    using key_set = std::set<clib::string, std::less<>, memory_allocator<clib::string>>;

    lua_State* state_ = nullptr;
    clib::vector<opener> openers_;
    int expected_results_ = 0;
    // Results of the last call that are still on the stack (0 after a failed call or clear_call).
    int pending_results_ = 0;
    clib::string last_error_;
    key_set keys_;
    script_name_cache callback_names_;
};

// Engines by name. Never destroyed (a singleton); GL thread only.
class script_engine_manager {
public:
    // The engine of that name, made (without a state) when absent; never null.
    script_engine* get_engine(const char* name);
    // get_engine(app_script_engine_name), kept at hand until that engine is released.
    script_engine* app_engine() { return app_ ? app_ : make_app_engine(); }
    // Closes and destroys that engine; 0.
    int release(const char* name);
    // Closes and destroys every engine; 1.
    int release_all();
    bool is_exit(const char* name) const;
    std::size_t size() const { return engines_.size(); }

private:
    using engine_map =
        std::map<clib::string, std::unique_ptr<script_engine>, std::less<>,
                 memory_allocator<std::pair<const clib::string, std::unique_ptr<script_engine>>>>;
    script_engine* make_app_engine();

    engine_map engines_;
    script_engine* app_ = nullptr;
};

// The engine the game runs in.
inline constexpr const char* app_script_engine_name = "appclient_script";

}  // namespace clib

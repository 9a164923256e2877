/*
 * Runs named Lua states from set-up to closing: chunks are loaded and run under protection, global
 * functions are called and their results read back by position. A plain call goes through
 * call_head, which pushes the function, and call_tail, which runs it and sets pending_results_.
 * The getters and clear_call find the results through that count, and the next call resets it, so
 * results must be cleared before another call or they stay on the stack out of reach. The keyed
 * loads wrap the plain ones and skip work already done. The manager owns the engines, and
 * destroying one closes its state.
 */
#include "core/script_engine.h"

#include <string_view>

#include "core/file_util.h"
#include "core/log.h"
#include "core/math.h"
#include "core/memory_manager.h"
#include "core/script_engine_boundary.h"

namespace clib {
namespace {

// The state's allocation function over the private pooled manager. Lua expects a shrinking request never
// to fail, so a shrink that finds no fresh block keeps the old one.
void* script_alloc(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
    auto* manager = static_cast<memory_manager*>(ud);
    // Lua frees a block by asking for size 0 and expects null back.
    if (new_size == 0) {
        manager->release_memory(block);
        return nullptr;
    }
    // Tested while the size is still a size_t, because the narrowing to unsigned below could cut a
    // huge request down to a small one.
    if (new_size > memory_manager::max_request) return nullptr;
    void* fresh = manager->realloc_memory(block, unsigned(new_size));
    if (!fresh && block && new_size <= old_size) return block;
    return fresh;
}

// Runs inside the protection of init: the standard libraries, then the openers in list order.
int open_everything(lua_State* L, void* context) {
    static const luaL_Reg libraries[] = {{"", luaopen_base},
                                         {LUA_TABLIBNAME, luaopen_table},
                                         {LUA_STRLIBNAME, luaopen_string},
                                         {LUA_MATHLIBNAME, luaopen_math},
                                         {LUA_OSLIBNAME, luaopen_os}};
    for (const luaL_Reg& lib : libraries) {
        // Lua 5.1 wants its library openers run through lua_call with the library name as
        // argument, not called directly from C. An error raised inside goes up to the protected
        // call in init.
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    // No script may run a shell command.
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "execute");
    lua_pop(L, 1);

    auto* openers = static_cast<const clib::vector<script_engine::opener>*>(context);
    int height = lua_gettop(L);
    for (script_engine::opener fn : *openers) {
        fn(L);
        // Drops whatever the opener pushed or returned, so the next one starts at the same stack
        // height.
        lua_settop(L, height);
    }
    return 0;
}

}  // namespace

script_engine::~script_engine() {
    close();
}

// Adding a listed opener again moves it to the end: with a, b listed, adding a gives b, a. The
// list is read only by init, so an opener added while a state exists takes effect at the next
// re_start.
void script_engine::add_init(opener fn) {
    if (!fn) return;
    std::erase(openers_, fn);
    openers_.push_back(fn);
}

int script_engine::init() {
    if (state_) return 1;
    // The keys stand for chunks loaded into an earlier state, so a new state must start without
    // them. close leaves them alone, and check_key goes on answering for the closed state until
    // this line runs.
    keys_.clear();
    // The manager is passed as the ud that script_alloc receives with every request, so all
    // engines draw on the same pool.
    state_ = lua_newstate(script_alloc, &memory_manager::lua_private());
    if (!state_) return 0;
    if (script_protected_call(state_, open_everything, &openers_) != 0) {
        log::print_error("[dat]Lua Init Faild....");
        log::print_error("[dat]dat error : %s", script_error_text(state_, -1));
        // Comes after the logging because the error text is read from the stack of the state being
        // closed.
        close();
        return 0;
    }
    return 1;
}

// May be called repeatedly: without a state it only resets the bookkeeping, so the destructor can
// run it after an explicit close.
int script_engine::close() {
    callback_names_.forget();
    if (state_) {
        lua_close(state_);
        state_ = nullptr;
    }
    pending_results_ = 0;
    return 1;
}

int script_engine::re_start() {
    close();
    return init();
}

int script_engine::load_data(const char* name, const char* buffer, int length) {
    // The length is tested as an int, since the cast to size_t below would turn a negative one
    // into a huge size.
    if (!state_ || !buffer || length <= 0) return 0;
    if (luaL_loadbuffer(state_, buffer, std::size_t(length), "line") == 0) return 1;
    log::print_error("[dat]Load:%s Data error point:%p length:%d crc:%d", name ? name : "",
                     static_cast<const void*>(buffer), length, int(math::crc(buffer, std::size_t(length))));
    log::print_error("[dat]dat error : %s", script_error_text(state_, -1));
    lua_pop(state_, 1);
    return 0;
}

// The chunk that load_data leaves on top is consumed by the protected call, so success restores
// the old height and failure leaves just the error value to pop.
int script_engine::run_data(const char* name, const char* buffer, int length) {
    if (!load_data(name, buffer, length)) return 0;
    if (script_pcall(state_, 0, 0) == 0) return 1;
    log::print_error("[dat]Error running Data filename=%s point:%p length:%d", name ? name : "",
                     static_cast<const void*>(buffer), length);
    log::print_error("[dat]dat error : %s", script_error_text(state_, -1));
    lua_pop(state_, 1);
    return 0;
}

int script_engine::load_file(const char* path) {
    if (!state_ || !path) return 0;
    clib::string real;
    if (!file_util::fexist(path, real) || real.empty()) return 0;
    // The resolved path is opened, while the log line below names the logical path the caller
    // gave.
    if (luaL_loadfile(state_, real.c_str()) == 0) return 1;
    log::print_error("[dat]load lua %s error : %s", path, script_error_text(state_, -1));
    lua_pop(state_, 1);
    return 0;
}

int script_engine::run_file(const char* path) {
    if (!load_file(path)) return 0;
    if (script_pcall(state_, 0, 0) == 0) return 1;
    log::print_error("[dat]Error running File %s", path);
    log::print_error("[dat]dat error : %s", script_error_text(state_, -1));
    lua_pop(state_, 1);
    return 0;
}

// Records a key only after op succeeds, so a failed chunk can be tried again under the same key.
// For a key "a": the first success gives 1, the next call gives 0 without running op, and a forced
// one runs op again and returns its result.
template <class Op>
int script_engine::keyed(const char* key, bool force, Op op) {
    bool known = check_key(key);
    if (known && !force) return 0;
    int result = op();
    if (result && !known) keys_.emplace(key);
    return result;
}

int script_engine::load_data(const char* buffer, int length, const char* key, bool force) {
    // Without a key nothing is looked up or recorded, so the buffer is loaded on each call.
    if (!key) return load_data(nullptr, buffer, length);
    // The key also serves as the name in the error log.
    return keyed(key, force, [&] { return load_data(key, buffer, length); });
}

int script_engine::run_data(const char* buffer, int length, const char* key, bool force) {
    if (!key) return run_data(nullptr, buffer, length);
    return keyed(key, force, [&] { return run_data(key, buffer, length); });
}

int script_engine::load_file(const char* path, const char* key, bool force) {
    if (!key) key = path;
    if (!key) return 0;
    return keyed(key, force, [&] { return load_file(path); });
}

int script_engine::run_file(const char* path, const char* key, bool force) {
    if (!key) key = path;
    if (!key) return 0;
    return keyed(key, force, [&] { return run_file(path); });
}

bool script_engine::check_key(const char* key) const {
    return key && keys_.find(key) != keys_.end();
}

// Resets the result counts before anything can fail, so after a failed call the getters find no
// results rather than those of an earlier call. On 0 one value has been pushed, whatever its type;
// a name that is not a function fails later, in call_tail.
int script_engine::call_head(const char* name, int results) {
    expected_results_ = results;
    pending_results_ = 0;
    last_error_.clear();
    if (!state_) {
        log::print_error("[dat]func %s, state %p, status %d, top %d", name ? name : "", nullptr, 0, 0);
        last_error_ = "invalid lua state";
        return -1;
    }
    script_get_field(state_, LUA_GLOBALSINDEX, name ? name : "");
    return 0;
}

// Expects the function and its arguments on top of the stack. A top_message is used as a format
// and must take name, state, status and top in that order, as %s, %p, %d, %d.
int script_engine::call_tail(const char* name, int arguments, int results, const char* top_message) {
    lua_State* L = state_;
    bool thrown = false;
    int status = script_pcall(L, arguments, results, &thrown);
    if (thrown) {
        // A native function let an exception escape: a failure, not the success the status 0 would say.
        last_error_ = script_error_text(L, -1);
        log::print_error("[dat]lua pcall error .....");
        log::print_error("[dat]dat error : %s", last_error_.c_str());
        lua_pop(L, 1);
        log::print_error("[dat]lua_pcall exception, func %s, state %p, status %d, top %d", name,
                         static_cast<void*>(L), lua_status(L), lua_gettop(L));
        return status;
    }
    if (status == 0) {
        // Set only here on success; with 0 left by the caller, a failed call exposes no results.
        pending_results_ = results;
        return 0;
    }
    // Copied before the pop below, because the text belongs to the value on the Lua stack.
    last_error_ = script_error_text(L, -1);
    log::print_error("[dat]func %s, err %d, result %s, state %p, status %d, top %d", name, status,
                     last_error_.c_str(), static_cast<void*>(L), lua_status(L), lua_gettop(L));
    lua_pop(L, 1);
    // Anything still here was on the stack before the call, such as results not yet cleared. It is
    // logged but not removed.
    if (lua_gettop(L) != 0)
        log::print_error(
            top_message ? top_message : "[dat]top not zero, function %s, state %p, status %d, top %d", name,
            static_cast<void*>(L), lua_status(L), lua_gettop(L));
    return status;
}

// The table is not passed to the function as an argument. On success it lies just below the
// results, so the getters still count correctly from the top, and clear_call(true) leaves it in
// place.
int script_engine::call_method(const char* object, const char* method, int results, bool) {
    if (results < 0) results = 0;
    expected_results_ = results;
    pending_results_ = 0;
    last_error_.clear();
    if (!state_) {
        log::print_error("[dat]assert %s", "call_method_head");
        return -1;
    }
    if (!object || !method) return -1;
    lua_State* L = state_;
    script_get_field(L, LUA_GLOBALSINDEX, object);
    if (!lua_istable(L, -1)) return -1;
    script_get_field(L, -1, method);
    if (!lua_isfunction(L, -1)) return -1;
    bool thrown = false;
    int status = script_pcall(L, 0, results, &thrown);
    if (thrown) {
        last_error_ = script_error_text(L, -1);
        lua_pop(L, 1);
        log::print_error("[dat]lua_pcall exception,object :%s method %s, state %p, status %d, top %d", object,
                         method, static_cast<void*>(L), lua_status(L), lua_gettop(L));
        return status;
    }
    if (status == 0) {
        pending_results_ = results;
        return 0;
    }
    last_error_ = script_error_text(L, -1);
    log::print_error("[dat]object:%s  method %s, err %d, result %s, state %p, status %d, top %d ", object,
                     method, status, last_error_.c_str(), static_cast<void*>(L), lua_status(L),
                     lua_gettop(L));
    lua_pop(L, 1);
    if (lua_gettop(L) != 0)
        log::print_error("[dat]top not zero , object :%s mthod: %s, state %p, status %d, top %d ", object,
                         method, static_cast<void*>(L), lua_status(L), lua_gettop(L));
    return status;
}

// With a starting height of 3, the table lands at 4 and the function at 5; the insert at the end
// swaps them to function 4, table 5, the order a call needs.
int script_engine::call_head_pre(const char* object, const char* method) {
    last_error_.clear();
    if (!state_) {
        log::print_error("[dat]object %s, method %s, state %p, status %d, top %d", object ? object : "",
                         method ? method : "", nullptr, 0, 0);
        last_error_ = "invalid lua state";
        return -1;
    }
    if (!object || !method) return -1;
    lua_State* L = state_;
    int height = lua_gettop(L);
    script_get_field(L, LUA_GLOBALSINDEX, object);
    if (lua_istable(L, -1)) script_get_field(L, -1, method);
    // When object is not a table only one value was pushed, and the first test catches that by its
    // fixed position. The settop then undoes one push or two alike.
    if (!lua_istable(L, height + 1) || !lua_isfunction(L, -1)) {
        lua_settop(L, height);
        return -1;
    }
    lua_insert(L, height + 1);  // function, then the table as its first argument
    return 0;
}

// Needs the function, the table and n arguments on top, n + 2 values in all. pending_results_ is
// not set here, so the getters and clear_call do not cover the values it leaves; the caller pops
// them.
int script_engine::call_tail_end(const char* object, const char* method, int n) {
    if (!state_) return -1;
    lua_State* L = state_;
    if (n < 0 || lua_gettop(L) < n + 2) return -1;
    // The function runs resumed in a thread of its own, so that a failure (which leaves a resumed
    // state dead where it stopped) or a yield never leaves the engine's own state in that condition.
    int base = lua_gettop(L) - (n + 2);
    // With n = 1 and a height of 5, the call occupies 3 to 5 and base is 2. The new thread is
    // inserted at 3, the three call values move into it, and it is resumed with two arguments, the
    // table and the extra one.
    lua_State* co = lua_newthread(L);
    lua_insert(L, base + 1);  // the thread stays anchored below the call while it runs
    lua_xmove(L, co, n + 2);
    int status = 0;
    bool thrown = false;
    try {
        status = lua_resume(co, n + 1);
    } catch (...) {
        // A native let an exception escape: the thread is left where it was and dropped.
        status = LUA_ERRRUN;
        thrown = true;
    }
    // A status of 0 is a normal return and LUA_YIELD is a yield; both have values to hand back,
    // and anything above is an error.
    if (status > LUA_YIELD) {
        // After a C++ exception no error message was pushed on the thread, so a fixed text stands
        // in for it.
        last_error_ = thrown ? "native exception" : script_error_text(co, -1);
        int thread_status = thrown ? LUA_ERRRUN : lua_status(co);
        // Also removes the thread, after which this stack no longer keeps it from being collected.
        // The error text has already been copied out of it.
        lua_settop(L, base);
        log::print_error("[dat]object %s, method %s, err %d, result %s, state %p, status %d, top %d ",
                         object ? object : "", method ? method : "", status, last_error_.c_str(),
                         static_cast<void*>(L), thread_status, lua_gettop(L));
        return status;
    }
    lua_xmove(co, L, lua_gettop(co));  // the results (or the values of a yield)
    // Taking the thread out from below moves the values down, so they start where the function
    // stood, at base + 1.
    lua_remove(L, base + 1);
    return status;
}

// For a caller that has pushed the function and its n arguments itself. Both result counts go to
// 0, so a later clear_call(true) pops nothing and gives 1.
int script_engine::CallLuaFunc_TAIL(const char* name, int n) {
    if (!state_ || n < 0 || lua_gettop(state_) < n + 1) return -1;
    expected_results_ = 0;
    pending_results_ = 0;
    return call_tail(name ? name : "", n, 0, "[dat]top not zero, function %s, state %p, status %d, top %d ");
}

// The return value does not tell success from failure; an error shows only in the log.
int script_engine::script_call() {
    if (!state_ || lua_gettop(state_) < 1) return 0;
    if (script_pcall(state_, 0, 0) != 0) {
        log::print_error("[dat]Lua Pcall Error.....");
        log::print_error("[dat]dat error : %s", script_error_text(state_, -1));
        lua_pop(state_, 1);
    }
    return 0;
}

// A negative count becomes 0, so LUA_MULTRET cannot be requested and the number of results to
// clear is known in advance.
int script_engine::call_func(const char* name, int results, bool) {
    if (results < 0) results = 0;
    int head = call_head(name, results);
    if (head != 0) return head;
    return call_tail(name ? name : "", 0, results);
}

// All number types of the call_func template end here as a lua_Number. Where that is a double,
// integers beyond 2^53 may lose their low digits.
int script_engine::call_with_number(const char* name, int results, lua_Number x) {
    if (results < 0) results = 0;
    int head = call_head(name, results);
    if (head != 0) return head;
    lua_pushnumber(state_, x);
    return call_tail(name ? name : "", 1, results);
}

int script_engine::clear_call(bool keep) {
    if (!state_) {
        log::print_error("assert %s", "clear_call");
        return 1;
    }
    // With keep false the top value goes first, so it must be one lying above the results; the
    // height check below sees what remains.
    if (!keep && lua_gettop(state_) > 0) lua_pop(state_, 1);
    if (expected_results_ <= 0) return 1;
    int pending = pending_results_;
    // Zeroed before the height check, so the results count as gone even when 0 is returned. After
    // a successful call for 2 results, clear_call(true) pops both and gives 1; after a failed one
    // it finds 0 pending and gives 0.
    pending_results_ = 0;
    if (pending <= 0 || lua_gettop(state_) < pending) return 0;
    lua_pop(state_, pending);
    return 1;
}

// Turns a position from the left into an index from the top: with 3 results pending, 1 becomes -3
// and 3 becomes -1. Nothing may be pushed above the results before they are read. 0 is never a
// valid Lua index, so it can mean none.
int script_engine::check_index(int i) {
    if (!state_) {
        log::print_error("assert %s", "check_index");
        return 0;
    }
    if (i < 1 || i > pending_results_ || lua_gettop(state_) < i) return 0;
    return i - pending_results_ - 1;
}

// The type test is strict: a numeric string such as "5" is refused, and out is left unchanged on
// failure.
int script_engine::get_int(int i, int& out) {
    int index = check_index(i);
    if (!index || lua_type(state_, index) != LUA_TNUMBER) return 0;
    out = int(lua_tointeger(state_, index));
    return 1;
}

int script_engine::get_double(int i, double& out) {
    int index = check_index(i);
    if (!index || lua_type(state_, index) != LUA_TNUMBER) return 0;
    out = lua_tonumber(state_, index);
    return 1;
}

int script_engine::get_bool(int i, bool& out) {
    int index = check_index(i);
    if (!index || !lua_isboolean(state_, index)) return 0;
    out = lua_toboolean(state_, index) != 0;
    return 1;
}

// Accepts numbers too, but lua_tostring converts the stack value in place, so a later get_int on
// the same position fails. The characters belong to Lua and are sure to last only while the value
// is on the stack, so copy them before clear_call.
const char* script_engine::get_string(int i) {
    int index = check_index(i);
    if (!index || !lua_isstring(state_, index)) return nullptr;
    return lua_tostring(state_, index);
}

bool script_engine::has_fun(const char* name) {
    if (!state_ || !name) return false;
    script_get_field(state_, LUA_GLOBALSINDEX, name);
    bool found = lua_isfunction(state_, -1);
    lua_pop(state_, 1);
    return found;
}

bool script_engine::has_method(const char* object, const char* method) {
    if (!state_ || !object || !method) return false;
    int height = lua_gettop(state_);
    script_get_field(state_, LUA_GLOBALSINDEX, object);
    bool found = false;
    if (lua_istable(state_, -1)) {
        script_get_field(state_, -1, method);
        found = lua_isfunction(state_, -1);
    }
    // One or two values were pushed, depending on whether object was a table; restoring the height
    // covers both cases.
    lua_settop(state_, height);
    return found;
}

// A null name shares the engine of the empty name. The map holds each engine through a unique_ptr,
// so the pointer returned stays valid while other engines come and go, until this one is released.
// The caller must still run init on a new engine.
script_engine* script_engine_manager::get_engine(const char* name) {
    const char* key = name ? name : "";
    auto found = engines_.find(std::string_view(key));
    if (found != engines_.end()) return found->second.get();
    auto made = engines_.emplace(clib::string(key), std::make_unique<script_engine>());
    return made.first->second.get();
}

script_engine* script_engine_manager::make_app_engine() {
    return app_ = get_engine(app_script_engine_name);
}

int script_engine_manager::release(const char* name) {
    auto found = engines_.find(std::string_view(name ? name : ""));
    if (found != engines_.end()) {
        // Dropped before the erase destroys the engine, so that app_engine makes a new one instead
        // of returning a dangling pointer.
        if (found->second.get() == app_) app_ = nullptr;
        engines_.erase(found);
    }
    return 0;
}

int script_engine_manager::release_all() {
    app_ = nullptr;
    engines_.clear();
    return 1;
}

// True when an engine of that name is held, even one without a state; unlike get_engine, it
// creates nothing.
bool script_engine_manager::is_exit(const char* name) const {
    return engines_.find(std::string_view(name ? name : "")) != engines_.end();
}

}  // namespace clib

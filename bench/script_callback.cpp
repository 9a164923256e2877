// call_script_callback of a dotted name with a small table argument, against a bare lua_pcall of the same
// function (already on hand, with the same table). The ratio line is the routine's time over the bare
// call's: what the name lookup, the checks and the stack restoring cost per event.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/ratio.h"
#include "core/script_engine.h"
#include "core/script_engine_callback.h"
#include "core/singleton.h"

namespace {

lua_State* game_state() {
    static lua_State* L = [] {
        clib::script_engine* engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        engine->init();
        const char* code = "ui = {main = {on_touch = function(t) return t.id > 0 and t.type == 'begin' end}}";
        engine->run_data("bench", code, int(std::strlen(code)));
        return engine->get_vm();
    }();
    return L;
}

int push_event(lua_State* L) {
    lua_createtable(L, 0, 2);
    lua_pushstring(L, "begin");
    lua_setfield(L, -2, "type");
    lua_pushnumber(L, 7);
    lua_setfield(L, -2, "id");
    return 1;
}

void bm_call_script_callback(benchmark::State& state) {
    lua_State* L = game_state();
    for (auto _ : state) {
        bool handled = clib::call_script_callback(
            "ui.main.on_touch", [](lua_State* L) { return push_event(L); }, clib::script_result_boolean,
            clib::script_endings_plain);
        benchmark::DoNotOptimize(handled);
    }
    if (lua_gettop(L) != 0) state.SkipWithError("stack not restored");
}

void bm_bare_pcall(benchmark::State& state) {
    lua_State* L = game_state();
    lua_getglobal(L, "ui");
    lua_getfield(L, -1, "main");
    lua_getfield(L, -1, "on_touch");
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        push_event(L);
        bool handled = lua_pcall(L, 1, 1, 0) == 0 && lua_toboolean(L, -1);
        lua_settop(L, 0);
        benchmark::DoNotOptimize(handled);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, fn);
}

BENCHMARK(bm_call_script_callback);
BENCHMARK(bm_bare_pcall);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"bm_call_script_callback", "bm_bare_pcall"}});
}

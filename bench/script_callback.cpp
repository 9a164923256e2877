// call_script_callback of a dotted name with a small table argument, against a bare lua_pcall of the same
// function (already on hand, with the same table). The ratio line is the routine's time over the bare
// call's: what the name lookup, the checks and the stack restoring cost per event. The name has
// BENCH_CALLBACK_PARTS parts (3, "ui.main.on_touch"; more repeat "main", one is the global "on_touch").
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/ratio.h"
#include "core/script_engine.h"
#include "core/script_engine_callback.h"
#include "core/singleton.h"

namespace {

const std::size_t parts = bench::env_size("BENCH_CALLBACK_PARTS", 3);

// The callback's name and the chunk that defines it.
const std::string& callback_name() {
    static const std::string name = [] {
        std::string n = parts > 1 ? "ui." : "";
        for (std::size_t i = 2; i < parts; ++i) n += "main.";
        return n + "on_touch";
    }();
    return name;
}

lua_State* game_state() {
    static lua_State* L = [] {
        clib::script_engine* engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        engine->init();
        const std::string code =
            "local f = function(t) return t.id > 0 and t.type == 'begin' end "
            "local path, t = {}, _G for part in ('" +
            callback_name() +
            "'):gmatch('[^.]+') do path[#path + 1] = part end "
            "for i = 1, #path - 1 do t[path[i]] = t[path[i]] or {} t = t[path[i]] end "
            "t[path[#path]] = f";
        engine->run_data("bench", code.c_str(), int(code.size()));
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
    const char* name = callback_name().c_str();
    for (auto _ : state) {
        bool handled = clib::call_script_callback(
            name, [](lua_State* L) { return push_event(L); }, clib::script_result_boolean,
            clib::script_endings_plain);
        benchmark::DoNotOptimize(handled);
    }
    if (lua_gettop(L) != 0) state.SkipWithError("stack not restored");
    if (!clib::call_script_callback(
            name, [](lua_State* L) { return push_event(L); }, clib::script_result_boolean,
            clib::script_endings_plain))
        state.SkipWithError("the callback was not reached");
}

void bm_bare_pcall(benchmark::State& state) {
    lua_State* L = game_state();
    const std::string& name = callback_name();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (std::size_t start = 0, dot; start <= name.size(); start = dot + 1) {
        dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        lua_getfield(L, -1, name.substr(start, dot - start).c_str());
        lua_remove(L, -2);  // the table walked through: the stack holds one value however long the name
    }
    if (!lua_isfunction(L, -1)) state.SkipWithError("the callback was not found");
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

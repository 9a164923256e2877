// A bound method call from Lua (one object, two numbers) through the binding layer's generated function,
// against a bare lua_CFunction that checks and converts the same arguments by hand and does the same work,
// called as a method too: the baseline object's metatable has a plain __index table holding it. Both run
// the same Lua loop (BENCH_BOUND_CALLS calls per iteration, 1,000).
#include <benchmark/benchmark.h>

#include "bench/ratio.h"
#include "bindings/swrap.h"

namespace benchcall {

struct counter : clib::refobject {
    int add(int a, int b) {
        total += a + b;
        return total;
    }
    int total = 0;
};

}  // namespace benchcall

SWRAP_TYPE(benchcall::counter, "benchcall::counter *");

namespace {

using namespace swrap;

class_record counter_class{
    "counter",
    &type_of<benchcall::counter>(),
    nullptr,
    nullptr,
    {
        {"add", bound_method<&benchcall::counter::add, "benchcall::counter::add", "counter_add">},
        {"__gc", &release_collector<benchcall::counter, "benchcall::counter::__gc">},
    },
    {},
    {},
};

// The bare function: the object and two numbers taken straight from the stack.
int bare_add(lua_State* L) {
    auto* b = static_cast<bound_object*>(lua_touserdata(L, 1));
    if (!b || !b->object || !lua_isnumber(L, 2) || !lua_isnumber(L, 3)) return luaL_error(L, "bad call");
    auto* c = static_cast<benchcall::counter*>(b->object);
    lua_pushnumber(L, c->add(to_int32(lua_tonumber(L, 2)), to_int32(lua_tonumber(L, 3))));
    return 1;
}

// Both calls go through a method lookup on the object's metatable, as scripts call methods.
const char call_loop[] = "local o, n = ... for i = 1, n do o:add(i, 2) end";
const int calls = int(bench::env_size("BENCH_BOUND_CALLS", 1000));

void run_loop(benchmark::State& state, bool bound) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    static module_decl m = [] {
        module_decl d;
        d.name = "benchcall";
        d.types = {&type_of<benchcall::counter>()};
        d.classes = {&counter_class};
        return d;
    }();
    open_module(L, m);
    auto* c = new benchcall::counter;
    push_adopt(L, c);
    if (!bound) {
        // The same object under a plain metatable: { __index = { add = bare_add } }.
        auto* b = static_cast<bound_object*>(lua_newuserdata(L, sizeof(bound_object)));
        *b = *static_cast<bound_object*>(lua_touserdata(L, -2));
        lua_newtable(L);
        lua_newtable(L);
        lua_pushcfunction(L, &bare_add);
        lua_setfield(L, -2, "add");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
    }
    int object = lua_gettop(L);
    luaL_loadstring(L, call_loop);
    int chunk = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, chunk);
        lua_pushvalue(L, object);
        lua_pushinteger(L, calls);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    benchmark::DoNotOptimize(c->total);
    state.SetItemsProcessed(state.iterations() * calls);
    lua_close(L);
}

void bound_method(benchmark::State& state) {
    run_loop(state, true);
}
void bare_function(benchmark::State& state) {
    run_loop(state, false);
}

BENCHMARK(bound_method);
BENCHMARK(bare_function);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"bound_method", "bare_function"}});
}

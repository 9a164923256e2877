// A bound method call from Lua (one object, two numbers) through the binding layer's generated function,
// against a bare lua_CFunction that checks and converts the same arguments by hand and does the same work.
// Both run the same Lua loop of 1,000 calls per iteration.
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

// The bound call goes through the method lookup of the class metatable, as scripts call methods.
const char bound_loop[] = "local o = ... for i = 1, 1000 do o:add(i, 2) end";
const char bare_loop[] = "local o, f = ... for i = 1, 1000 do f(o, i, 2) end";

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
    int object = lua_gettop(L);
    luaL_loadstring(L, bound ? bound_loop : bare_loop);
    int chunk = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, chunk);
        lua_pushvalue(L, object);
        lua_pushcfunction(L, &bare_add);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    benchmark::DoNotOptimize(c->total);
    state.SetItemsProcessed(state.iterations() * 1000);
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

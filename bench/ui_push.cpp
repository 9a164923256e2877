// A widget handed to Lua through the UI bindings against a bare userdata doing the same work:
// - find: sbase.find(root, "a.b") from a Lua loop (the path split, the two child lookups, the kind's
//   class and checked cast, the bound object and its reference), against a bare lua_CFunction that runs
//   the same native find and pushes a plain userdata whose __gc gives the reference back;
// - push: lua_push_sbase from C++ and the full collection that releases the objects, against the same
//   number of plain userdata with the same __gc.
// BENCH_UI_PUSHES objects per iteration (1,000).
#include <benchmark/benchmark.h>

#include "bench/ratio.h"
#include "bindings/sbase.h"
#include "bindings/sui.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "tests/sui/test_widgets.h"

namespace {

const int pushes = int(bench::env_size("BENCH_UI_PUSHES", 1000));

int bare_gc(lua_State* L) {
    auto** p = static_cast<sui::sbase**>(lua_touserdata(L, 1));
    if (p && *p) (*p)->del_ref();
    return 0;
}

// A plain userdata holding w and one reference, under the bare metatable in the registry.
void push_bare(lua_State* L, sui::sbase* w) {
    auto** p = static_cast<sui::sbase**>(lua_newuserdata(L, sizeof(sui::sbase*)));
    *p = w;
    w->add_ref();
    lua_getfield(L, LUA_REGISTRYINDEX, "bench_bare");
    lua_setmetatable(L, -2);
}

int bare_find(lua_State* L) {
    auto** root = static_cast<sui::sbase**>(lua_touserdata(L, 1));
    const char* path = lua_tostring(L, 2);
    if (!root || !*root || !path) return 0;
    sui::sbase* found = (*root)->find(path);
    if (!found) return 0;
    push_bare(L, found);
    return 1;
}

struct tree {
    test_widgets::container* root = new test_widgets::container(nullptr, sui::sui_type_custom);
    tree() {
        auto* a = new test_widgets::container(nullptr, sui::sui_type_custom);
        auto* b = new sui::slabel();
        a->set_name("a");
        b->set_name("b");
        root->add(a);
        a->add(b);
        a->del_ref();
        b->del_ref();
    }
    ~tree() { root->del_ref(); }
};

lua_State* open_state() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    swrap::luaopen_sui(L);
    lua_newtable(L);
    lua_pushcfunction(L, &bare_gc);
    lua_setfield(L, -2, "__gc");
    lua_setfield(L, LUA_REGISTRYINDEX, "bench_bare");
    lua_register(L, "bare_find", &bare_find);
    return L;
}

void run_find(benchmark::State& state, bool bound) {
    lua_State* L = open_state();
    tree t;
    luaL_loadstring(
        L,
        bound ? "local root, n = ... local find = sbase.find for i = 1, n do local f = find(root, 'a.b') end"
              : "local root, n = ... local find = bare_find for i = 1, n do local f = find(root, 'a.b') end");
    int chunk = lua_gettop(L);
    if (bound)
        swrap::lua_push_sbase(L, t.root);
    else
        push_bare(L, t.root);
    int root = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, chunk);
        lua_pushvalue(L, root);
        lua_pushinteger(L, pushes);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    state.SetItemsProcessed(state.iterations() * pushes);
    lua_close(L);
}

void run_push(benchmark::State& state, bool bound) {
    lua_State* L = open_state();
    tree t;
    sui::sbase* w = t.root->find("a.b");
    for (auto _ : state) {
        for (int i = 0; i < pushes; ++i) {
            if (bound)
                swrap::lua_push_sbase(L, w);
            else
                push_bare(L, w);
            lua_pop(L, 1);
        }
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    benchmark::DoNotOptimize(w->get_ref());
    state.SetItemsProcessed(state.iterations() * pushes);
    lua_close(L);
}

void find_widget(benchmark::State& state) {
    run_find(state, true);
}
void find_bare(benchmark::State& state) {
    run_find(state, false);
}
void push_widget(benchmark::State& state) {
    run_push(state, true);
}
void push_bare_userdata(benchmark::State& state) {
    run_push(state, false);
}

BENCHMARK(find_widget);
BENCHMARK(find_bare);
BENCHMARK(push_widget);
BENCHMARK(push_bare_userdata);

}  // namespace

int main(int argc, char** argv) {
    int rc = bench::run_with_ratios(argc, argv,
                                    {{"find_widget", "find_bare"}, {"push_widget", "push_bare_userdata"}});
    sui::smanager::get_instance().clear();
    return rc;
}

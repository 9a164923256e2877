#include "bindings/sani_mgr.h"

#include "core/memory_allocator.h"
#include "core/script_engine_boundary.h"
#include "sui/ani_cache_manager.h"
#include "sui/animated_resource.h"

namespace {

using swrap::bound_function;

sui::animated_resource_manager& cache() {
    return sui::animated_resource_manager::get_instance();
}

void set_lazy_release(bool on) {
    cache().set_lazy_release(on);
}
void set_ani_lazy_destroy_time(unsigned ms) {
    cache().set_default_keep_time(ms);
}
void del_unused_res() {
    cache().del_unused_res();
}
// In the background, without a completion and without a ready sign: with nobody to tell, there is no
// sign to silence (a sign of this frame would be left behind in the cache's pending list).
bool cache_ani_file(const char* file) {
    return file && cache().load(file, nullptr, nullptr, true, -1) != nullptr;
}

// cache_ani_lst(id, name, files): the string values of files (any other argument is an empty list), in
// traversal order; the named function gets the id once all of them are done.
int cache_ani_lst(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 3) swrap::raise_count(L, "cache_ani_lst", 3, 3, got);
    if (!lua_isnumber(L, 1)) swrap::raise_kind(L, "cache_ani_lst", 1, "int", 1);
    if (!lua_isstring(L, 2)) swrap::raise_kind(L, "cache_ani_lst", 2, "string", 2);
    int id = swrap::to_int32(lua_tonumber(L, 1));
    const char* name = lua_tostring(L, 2);
    clib::list<clib::string> files;
    if (lua_istable(L, 3)) {
        lua_pushnil(L);
        while (lua_next(L, 3) != 0) {
            if (lua_type(L, -1) == LUA_TSTRING) {
                std::size_t n = 0;
                const char* s = lua_tolstring(L, -1, &n);
                files.emplace_back(s, n);
            }
            lua_pop(L, 1);
        }
    }
    // The name stays on the stack (argument 2) while the callbacks may run.
    sui::ani_cache_manager::get_instance().cache_ani_lst(id, name, files);
    return 0;
}

swrap::module_decl sani_mgr_module() {
    swrap::module_decl m;
    m.functions = {
        {"set_lazy_release", bound_function<&set_lazy_release, "set_lazy_release">},
        {"set_ani_lazy_destroy_time",
         bound_function<&set_ani_lazy_destroy_time, "set_ani_lazy_destroy_time">},
        {"del_unused_res", bound_function<&del_unused_res, "del_unused_res">},
        {"cache_ani_file", bound_function<&cache_ani_file, "cache_ani_file">},
    };
    m.natives = {
        {"cache_ani_lst", &clib::script_boundary<&cache_ani_lst>},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sani_mgr, sani_mgr_module, "")

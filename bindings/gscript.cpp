#include "bindings/gscript.h"

#include "app/script_host.h"
#include "core/singleton.h"

namespace {

// The kind of a list as scripts pass it: any number (one outside the four kinds selects the update
// list), so it has a fixed underlying type that holds every int.
enum script_kind : int {};

}  // namespace

SWRAP_ENUM(script_kind, "clib::SCRIPT_FUNCTION_TYPE");

namespace {

using swrap::function_op;

clib::script_manager& scripts() {
    return clib::singleton<clib::script_manager>::get_instance();
}

// The results are booleans. The list kind is passed on as the number the script gave, so that a kind
// outside the four (the update list) never becomes a value of the enumeration.
bool run_file(const char* path) {
    return run(path) != 0;
}
bool set_engine_name(const char* name) {
    return set_engine_name_script(name) != 0;
}
bool add_name(script_kind kind, const char* name) {
    return scripts().add(kind, name) != 0;
}
bool remove_name(script_kind kind, const char* name) {
    return scripts().remove(kind, name) != 0;
}

// A create-list function that calls create_script again would call the list again without end; while
// the list is being called, a nested call calls nothing.
bool create_running = false;

bool call_create_list() {
    if (create_running) return true;
    create_running = true;
    create_script();
    create_running = false;
    return true;
}

swrap::class_record script_manager_class{
    "script_manager", &swrap::type_of<clib::script_manager>(), nullptr, nullptr, {}, {}, {}};

swrap::module_decl gscript_module() {
    swrap::module_decl m;
    m.name = "gscript";
    m.types = {&swrap::type_of<clib::script_manager>()};
    m.classes = {&script_manager_class};
    m.functions = {
        {"run", &swrap::generated<function_op<&run_file, "run">>},
        {"set_engine_name_script",
         &swrap::generated<function_op<&set_engine_name, "set_engine_name_script">>},
        {"add_script", &swrap::generated<function_op<&add_name, "add_script">>},
        {"remove_script", &swrap::generated<function_op<&remove_name, "remove_script">>},
        {"create_script", &swrap::generated<function_op<&call_create_list, "create_script">>},
    };
    m.constants = {
        {"FUNCTION_UPDATE", clib::FUNCTION_UPDATE},
        {"FUNCTION_ONCREATE", clib::FUNCTION_ONCREATE},
        {"FUNCTION_ONEXIT", clib::FUNCTION_ONEXIT},
        {"FUNCTION_EVENT", clib::FUNCTION_EVENT},
    };
    m.user_hook = &luaopen_gscript_user;
    return m;
}

}  // namespace

int luaopen_gscript(lua_State* L) {
    static const swrap::module_decl m = gscript_module();
    return swrap::open_module(L, m);
}

int luaopen_gscript_user(lua_State* L) {
    swrap::run_luacode(L, luaopen_gscript_luacode());
    return 0;
}

const char* luaopen_gscript_luacode() {
    return "";
}

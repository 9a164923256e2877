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

using swrap::bound_function;

clib::script_manager& scripts() {
    return clib::singleton<clib::script_manager>::get_instance();
}

// The results are booleans. The list kind is passed on as the number the script gave, so that a kind
// outside the four (the update list) never becomes a value of the enumeration.
bool run(const char* path) {
    return run_script_file(path) != 0;
}
bool set_engine_name_script(const char* name) {
    return scripts().set_engine_name(name) != 0;
}
bool add_script(script_kind kind, const char* name) {
    return scripts().add(kind, name) != 0;
}
bool remove_script(script_kind kind, const char* name) {
    return scripts().remove(kind, name) != 0;
}

// A create-list function that calls create_script again would call the list again without end; while
// the list is being called, a nested call calls nothing.
bool create_running = false;

bool create_script() {
    if (create_running) return true;
    create_running = true;
    scripts().create();
    create_running = false;
    return true;
}

swrap::class_record script_manager_class{
    "script_manager", &swrap::type_of<clib::script_manager>(), nullptr, nullptr, {}, {}, {}};

swrap::module_decl gscript_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<clib::script_manager>()};
    m.classes = {&script_manager_class};
    m.functions = {
        {"run", bound_function<&run, "run">},
        {"set_engine_name_script", bound_function<&set_engine_name_script, "set_engine_name_script">},
        {"add_script", bound_function<&add_script, "add_script">},
        {"remove_script", bound_function<&remove_script, "remove_script">},
        {"create_script", bound_function<&create_script, "create_script">},
    };
    m.constants = {
        {"FUNCTION_UPDATE", clib::FUNCTION_UPDATE},
        {"FUNCTION_ONCREATE", clib::FUNCTION_ONCREATE},
        {"FUNCTION_ONEXIT", clib::FUNCTION_ONEXIT},
        {"FUNCTION_EVENT", clib::FUNCTION_EVENT},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(gscript, gscript_module, "")

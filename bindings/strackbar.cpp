/*
 * Binds the slider to Lua as a class with no members of its own: its base entry lets registration
 * copy in those of sprogress, and create_strackbar is the module's one function.
 */
#include "bindings/strackbar.h"

namespace {

using swrap::adopted;
using swrap::bound_function;

// The new slider's first reference goes to the script's object.
adopted<sui::strackbar> create_strackbar() {
    return {new sui::strackbar()};
}

// The cast restores the strackbar pointer first, since a void pointer carries no type from which
// to find the base part.
swrap::class_record strackbar_class{
    "strackbar",
    &swrap::type_of<sui::strackbar>(),
    nullptr,
    nullptr,
    {},
    {},
    {{&swrap::type_of<sui::sprogress>(),
      [](void* p) -> void* { return static_cast<sui::sprogress*>(static_cast<sui::strackbar*>(p)); }}},
};

swrap::module_decl strackbar_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sui::strackbar>(), &swrap::type_of<sui::sprogress>()};
    m.classes = {&strackbar_class};
    m.functions = {
        {"create_strackbar", bound_function<&create_strackbar, "create_strackbar">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(strackbar, strackbar_module, "")

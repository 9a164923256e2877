/*
 * Gives scripts a check box class and the function that makes one. The class record has an empty
 * method list and names scomponent as its base, and the module function gathers record and factory
 * into the declaration used by the closing macro.
 */
#include "bindings/scheckbox.h"

namespace {

using swrap::adopted;
using swrap::bound_function;

// The new widget's first reference goes to the script's object.
adopted<sui::scheckbox> create_scheckbox() {
    return {new sui::scheckbox(sui::sui_type_checkbox)};
}

swrap::class_record scheckbox_class{
    "scheckbox", &swrap::type_of<sui::scheckbox>(),          nullptr, nullptr, {},
    {},          {swrap::scomponent_base<sui::scheckbox>()},
};

swrap::module_decl scheckbox_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sui::scheckbox>(), &swrap::type_of<sui::scomponent>()};
    m.classes = {&scheckbox_class};
    m.functions = {
        {"create_scheckbox", bound_function<&create_scheckbox, "create_scheckbox">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(scheckbox, scheckbox_module, "")

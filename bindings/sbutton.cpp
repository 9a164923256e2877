/*
 * Publishes the button class to scripts together with a single factory function. The class record
 * holds no methods, only a base entry that converts the button pointer to sui::scomponent; the
 * module function returns that record along with the factory.
 */
#include "bindings/sbutton.h"

namespace {

using swrap::adopted;
using swrap::bound_function;

// The new widget's first reference goes to the script's object.
adopted<sui::sbutton> create_sbutton() {
    return {new sui::sbutton()};
}

swrap::class_record sbutton_class{
    "sbutton", &swrap::type_of<sui::sbutton>(),          nullptr, nullptr, {},
    {},        {swrap::scomponent_base<sui::sbutton>()},
};

swrap::module_decl sbutton_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sui::sbutton>(), &swrap::type_of<sui::scomponent>()};
    m.classes = {&sbutton_class};
    m.functions = {
        {"create_sbutton", bound_function<&create_sbutton, "create_sbutton">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sbutton, sbutton_module, "")

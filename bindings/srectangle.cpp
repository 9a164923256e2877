#include "bindings/srectangle.h"

namespace {

using sui::srectangle;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;

// The new rectangle's first reference goes to the script's object.
adopted<srectangle> create_srectangle() {
    return {new srectangle()};
}

#define SRECTANGLE_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::srectangle::" #name, "srectangle_" #name> }

// Colours are "unsigned int": a negative number is refused.
swrap::class_record srectangle_class{
    "srectangle",
    &swrap::type_of<srectangle>(),
    nullptr,
    nullptr,
    {
        SRECTANGLE_METHOD(set_border_width, &srectangle::set_border_width),
        SRECTANGLE_METHOD(set_border_color, &srectangle::set_border_color),
        SRECTANGLE_METHOD(set_fill_color, &srectangle::set_fill_color),
        SRECTANGLE_METHOD(get_border_width, &srectangle::get_border_width),
        SRECTANGLE_METHOD(get_border_color, &srectangle::get_border_color),
        SRECTANGLE_METHOD(get_fill_color, &srectangle::get_fill_color),
    },
    {},
    {swrap::sbase_base<srectangle>()},
};

#undef SRECTANGLE_METHOD

swrap::module_decl srectangle_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<srectangle>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&srectangle_class};
    m.functions = {
        {"create_srectangle", bound_function<&create_srectangle, "create_srectangle">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(srectangle, srectangle_module, "")

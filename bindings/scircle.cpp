#include "bindings/scircle.h"

namespace {

using sui::scircle;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;

// The new circle's first reference goes to the script's object.
adopted<scircle> create_scircle() {
    return {new scircle()};
}

#define SCIRCLE_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::scircle::" #name, "scircle_" #name> }

// Colours and the radius are "unsigned int": a negative number is refused.
swrap::class_record scircle_class{
    "scircle",
    &swrap::type_of<scircle>(),
    nullptr,
    nullptr,
    {
        SCIRCLE_METHOD(set_border_color, &scircle::set_border_color),
        SCIRCLE_METHOD(get_border_color, &scircle::get_border_color),
        SCIRCLE_METHOD(set_border_width, &scircle::set_border_width),
        SCIRCLE_METHOD(get_border_width, &scircle::get_border_width),
        SCIRCLE_METHOD(set_fill_color, &scircle::set_fill_color),
        SCIRCLE_METHOD(get_fill_color, &scircle::get_fill_color),
        SCIRCLE_METHOD(set_segment, &scircle::set_segment),
        SCIRCLE_METHOD(get_segment, &scircle::get_segment),
        SCIRCLE_METHOD(set_radius, &scircle::set_radius),
        SCIRCLE_METHOD(get_radius, &scircle::get_radius),
    },
    {},
    {swrap::sbase_base<scircle>()},
};

#undef SCIRCLE_METHOD

swrap::module_decl scircle_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<scircle>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&scircle_class};
    m.functions = {
        {"create_scircle", bound_function<&create_scircle, "create_scircle">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(scircle, scircle_module, "")

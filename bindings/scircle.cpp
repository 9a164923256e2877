/*
 * Exposes the circle widget to scripts as one class record and one factory. The methods are bound
 * straight to the members of sui::scircle, with no wrapper functions between, and the base entry
 * converts a circle pointer to sui::sbase.
 */
#include "bindings/scircle.h"

namespace {

using sui::scircle;
using swrap::adopted;
using swrap::bound_function;

// The new circle's first reference goes to the script's object.
adopted<scircle> create_scircle() {
    return {new scircle()};
}

// Colours and the radius are "unsigned int": a negative number is refused.
swrap::class_record scircle_class{
    "scircle",
    &swrap::type_of<scircle>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::scircle, set_border_color),
        SWRAP_METHOD(sui::scircle, get_border_color),
        SWRAP_METHOD(sui::scircle, set_border_width),
        SWRAP_METHOD(sui::scircle, get_border_width),
        SWRAP_METHOD(sui::scircle, set_fill_color),
        SWRAP_METHOD(sui::scircle, get_fill_color),
        SWRAP_METHOD(sui::scircle, set_segment),
        SWRAP_METHOD(sui::scircle, get_segment),
        SWRAP_METHOD(sui::scircle, set_radius),
        SWRAP_METHOD(sui::scircle, get_radius),
    },
    {},
    {swrap::sbase_base<scircle>()},
};

swrap::module_decl scircle_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<scircle>(), &swrap::type_of<sui::sbase>()};
    // The record is listed by address, not copied, so it must have static storage to outlive the
    // declaration returned here.
    m.classes = {&scircle_class};
    m.functions = {
        {"create_scircle", bound_function<&create_scircle, "create_scircle">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(scircle, scircle_module, "")

/*
 * Binds the rectangle for script: a creating function and a record whose rows are direct members
 * of sui::srectangle, with a setter and a getter each for border width, border colour and fill
 * colour.
 */
#include "bindings/srectangle.h"

namespace {

using sui::srectangle;
using swrap::adopted;
using swrap::bound_function;

// The new rectangle's first reference goes to the script's object.
adopted<srectangle> create_srectangle() {
    // The constructor takes no type value, unlike those of the list, the progress bar and the rich
    // box.
    return {new srectangle()};
}

// Colours are "unsigned int": a negative number is refused.
swrap::class_record srectangle_class{
    "srectangle",
    &swrap::type_of<srectangle>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::srectangle, set_border_width),
        SWRAP_METHOD(sui::srectangle, set_border_color),
        SWRAP_METHOD(sui::srectangle, set_fill_color),
        SWRAP_METHOD(sui::srectangle, get_border_width),
        SWRAP_METHOD(sui::srectangle, get_border_color),
        SWRAP_METHOD(sui::srectangle, get_fill_color),
    },
    {},
    {swrap::sbase_base<srectangle>()},
};

swrap::module_decl srectangle_module() {
    swrap::module_decl m;
    // The record links straight to sbase, so no scomponent type is listed and a rectangle is not
    // offered to script as one.
    m.types = {&swrap::type_of<srectangle>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&srectangle_class};
    m.functions = {
        {"create_srectangle", bound_function<&create_srectangle, "create_srectangle">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(srectangle, srectangle_module, "")

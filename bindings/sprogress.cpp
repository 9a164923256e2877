/*
 * Binds the progress bar for script. Every method row points directly at a member of
 * sui::sprogress, so values and ranges pass through without any handling here, and the only
 * function of the module creates a bar. The methods of the base class are reached through the
 * scomponent link at the end of the record.
 */
#include "bindings/sprogress.h"

namespace {

using sui::sprogress;
using swrap::adopted;
using swrap::bound_function;

// The new bar's first reference goes to the script's object.
adopted<sprogress> create_sprogress() {
    return {new sprogress(sui::sui_type_progress)};
}

swrap::class_record sprogress_class{
    "sprogress",
    &swrap::type_of<sprogress>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::sprogress, change_value),
        SWRAP_METHOD(sui::sprogress, add_value),
        SWRAP_METHOD(sui::sprogress, set_track),
        SWRAP_METHOD(sui::sprogress, set_offset),
        SWRAP_METHOD(sui::sprogress, set_min_max),
        SWRAP_METHOD(sui::sprogress, get_cur_value),
        SWRAP_METHOD(sui::sprogress, get_min),
        SWRAP_METHOD(sui::sprogress, get_max),
        SWRAP_METHOD(sui::sprogress, set_show_mirror),
    },
    {},
    {swrap::scomponent_base<sprogress>()},
};

swrap::module_decl sprogress_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sprogress>(), &swrap::type_of<sui::scomponent>(),
               &swrap::type_of<sui::sbase>()};
    // The module keeps the address of the record, which therefore has to be a static object and
    // not a local of this function.
    m.classes = {&sprogress_class};
    m.functions = {
        {"create_sprogress", bound_function<&create_sprogress, "create_sprogress">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sprogress, sprogress_module, "")

#include "bindings/sprogress.h"

namespace {

using sui::sprogress;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;

// The new bar's first reference goes to the script's object.
adopted<sprogress> create_sprogress() {
    return {new sprogress(sui::sui_type_progress)};
}

// Through the virtual table: a track bar places its track too.
void change_value(sprogress* p, int v) {
    p->change_value(v);
}

#define SPROGRESS_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::sprogress::" #name, "sprogress_" #name> }

swrap::class_record sprogress_class{
    "sprogress",
    &swrap::type_of<sprogress>(),
    nullptr,
    nullptr,
    {
        SPROGRESS_METHOD(change_value, &change_value),
        SPROGRESS_METHOD(add_value, &sprogress::add_value),
        SPROGRESS_METHOD(set_track, &sprogress::set_track),
        SPROGRESS_METHOD(set_offset, &sprogress::set_offset),
        SPROGRESS_METHOD(set_min_max, &sprogress::set_min_max),
        SPROGRESS_METHOD(get_cur_value, &sprogress::get_cur_value),
        SPROGRESS_METHOD(get_min, &sprogress::get_min),
        SPROGRESS_METHOD(get_max, &sprogress::get_max),
        SPROGRESS_METHOD(set_show_mirror, &sprogress::set_show_mirror),
    },
    {},
    {swrap::scomponent_base<sprogress>()},
};

#undef SPROGRESS_METHOD

swrap::module_decl sprogress_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sprogress>(), &swrap::type_of<sui::scomponent>(),
               &swrap::type_of<sui::sbase>()};
    m.classes = {&sprogress_class};
    m.functions = {
        {"create_sprogress", bound_function<&create_sprogress, "create_sprogress">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sprogress, sprogress_module, "")

#include "bindings/sflop.h"

namespace {

using sui::sbase;
using sui::sflop;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;
using swrap::method_op;
using swrap::overload;
using swrap::overloaded;

// The new flop's first reference goes to the script's object.
adopted<sflop> create_sflop() {
    return {new sflop(sui::sui_type_flop)};
}

// Through the flop's virtual table.
bool insert(sflop* f, sbase* item) {
    return f->insert(item);
}
bool insert_at(sflop* f, sbase* item, unsigned position) {
    return f->insert(item, position);
}
bool remove_item(sflop* f, sbase* item) {
    return f->remove(item);
}
bool remove_at(sflop* f, unsigned position) {
    return f->remove(position);
}
bool remove_all(sflop* f) {
    return f->remove_all();
}

#define SFLOP_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::sflop::" #name, "sflop_" #name> }
#define SFLOP_VARIANT(name, fn) method_op<&fn, "sui::sflop::" #name, "sflop_" #name>

swrap::class_record sflop_class{
    "sflop",
    &swrap::type_of<sflop>(),
    nullptr,
    nullptr,
    {
        {"insert",
         &overloaded<
             overload<"sflop_insert", SFLOP_VARIANT(insert, insert), SFLOP_VARIANT(insert, insert_at)>>},
        {"remove",
         &overloaded<
             overload<"sflop_remove", SFLOP_VARIANT(remove, remove_item), SFLOP_VARIANT(remove, remove_at)>>},
        SFLOP_METHOD(remove_all, &remove_all),
        SFLOP_METHOD(get_interval_x, &sflop::get_interval_x),
        SFLOP_METHOD(get_interval_y, &sflop::get_interval_y),
        SFLOP_METHOD(set_interval_x, &sflop::set_interval_x),
        SFLOP_METHOD(set_interval_y, &sflop::set_interval_y),
        SFLOP_METHOD(get_interval_scale_x, &sflop::get_interval_scale_x),
        SFLOP_METHOD(get_interval_scale_y, &sflop::get_interval_scale_y),
        SFLOP_METHOD(set_interval_scale_x, &sflop::set_interval_scale_x),
        SFLOP_METHOD(set_interval_scale_y, &sflop::set_interval_scale_y),
        SFLOP_METHOD(set_interval_scale, &sflop::set_interval_scale),
    },
    {},
    {swrap::scomponent_base<sflop>()},
};

#undef SFLOP_VARIANT
#undef SFLOP_METHOD

swrap::module_decl sflop_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sflop>(), &swrap::type_of<sui::scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&sflop_class};
    m.functions = {
        {"create_sflop", bound_function<&create_sflop, "create_sflop">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sflop, sflop_module, "")

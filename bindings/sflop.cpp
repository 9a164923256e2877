/*
 * Makes the flop available to scripts, with its item list, intervals and scale steps. Insert and
 * remove each come in two overloads, which typed member pointers separate before the class record
 * joins them again under one script name. The base entry leads to scomponent, whose own record
 * leads on to sbase.
 */
#include "bindings/sflop.h"

namespace {

using sui::sbase;
using sui::sflop;
using swrap::adopted;
using swrap::bound_function;
using swrap::overloaded;

// The new flop's first reference goes to the script's object.
adopted<sflop> create_sflop() {
    return {new sflop(sui::sui_type_flop)};
}

// The variants of the overloaded operations, called through the flop's virtual table.
constexpr bool (sflop::*insert_end)(sbase*) = &sflop::insert;
constexpr bool (sflop::*insert_at)(sbase*, unsigned) = &sflop::insert;
// Both forms of remove take one argument, so its type selects the overload: a widget goes to
// remove_item, a number to remove_at. The two forms of insert already differ in their argument
// count.
constexpr bool (sflop::*remove_item)(sbase*) = &sflop::remove;
constexpr bool (sflop::*remove_at)(unsigned) = &sflop::remove;

swrap::class_record sflop_class{
    "sflop",
    &swrap::type_of<sflop>(),
    nullptr,
    nullptr,
    {
        SWRAP_OVERLOAD(sui::sflop, insert, SWRAP_VARIANT(sui::sflop, insert, insert_end),
                       SWRAP_VARIANT(sui::sflop, insert, insert_at)),
        SWRAP_OVERLOAD(sui::sflop, remove, SWRAP_VARIANT(sui::sflop, remove, remove_item),
                       SWRAP_VARIANT(sui::sflop, remove, remove_at)),
        SWRAP_METHOD(sui::sflop, remove_all),
        SWRAP_METHOD(sui::sflop, get_interval_x),
        SWRAP_METHOD(sui::sflop, get_interval_y),
        SWRAP_METHOD(sui::sflop, set_interval_x),
        SWRAP_METHOD(sui::sflop, set_interval_y),
        SWRAP_METHOD(sui::sflop, get_interval_scale_x),
        SWRAP_METHOD(sui::sflop, get_interval_scale_y),
        SWRAP_METHOD(sui::sflop, set_interval_scale_x),
        SWRAP_METHOD(sui::sflop, set_interval_scale_y),
        SWRAP_METHOD(sui::sflop, set_interval_scale),
    },
    {},
    {swrap::scomponent_base<sflop>()},
};

swrap::module_decl sflop_module() {
    swrap::module_decl m;
    // sbase is listed as well, though the class record names only scomponent as its direct base.
    m.types = {&swrap::type_of<sflop>(), &swrap::type_of<sui::scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&sflop_class};
    m.functions = {
        {"create_sflop", bound_function<&create_sflop, "create_sflop">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sflop, sflop_module, "")

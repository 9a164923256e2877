/*
 * Binds the scrolling list for script, mostly by putting the member functions of sui::slist
 * straight into a table. The small free functions in front of it cover the members that do not fit
 * a row as they are: an overload must be picked, an enum passed as a number, an argument filled in
 * or a result converted. slist_class() gathers all of them into one class record, and
 * slist_module() hands that record and create_slist to the module definition at the end.
 */
#include "bindings/slist.h"

namespace {

using sui::sbase;
using sui::slist;
using swrap::adopted;
using swrap::bound_function;

// The new list's first reference goes to the script's object; its scroll axis is the horizontal one.
adopted<slist> create_slist() {
    return {new slist(sui::sui_type_list)};
}

// The variants of the overloaded operations.
constexpr bool (slist::*add_at_end)(sbase*) = &slist::add;
// Both forms of slist::remove take one argument, so its type, not the count, has to tell them
// apart: a widget here, a number below. The declared pointer type also settles which overload is
// meant, where a bare &slist::remove would be ambiguous.
constexpr bool (slist::*remove_item)(sbase*) = &slist::remove;
constexpr bool (slist::*remove_id)(unsigned) = &slist::remove;

// Script reads the direction as a plain int but writes it as sui_direction_style, which the setter
// turns into the unsigned that the member takes.
int get_direction_style(slist* l) {
    return static_cast<int>(l->get_direction_style());
}
void set_direction_style(slist* l, sui::sui_direction_style style) {
    l->set_direction_style(static_cast<unsigned>(style));
}
int get_cur_page(slist* l) {
    return static_cast<int>(l->get_cur_page());
}
// The form without a speed: speed 0.
void move_effect_at_rest(slist* l, int from, int to, unsigned ms) {
    // A call with 0, 300, 500 is passed on as 0, 300, 500, 0.0f.
    l->move_effect(from, to, ms, 0.0f);
}
// Only a component (or a class derived from it) is pushed, as scomponent.
sui::scomponent* get_component(slist* l, unsigned position) {
    // dynamic_cast gives null both for an item that is no scomponent and for a null from get_at.
    return dynamic_cast<sui::scomponent*>(l->get_at(position));
}

}  // namespace

namespace swrap {

// The record is a local static, built on the first call and the same object on every later one.
// Code in other source files can therefore use it whatever the order of static initialisation, and
// the pointer that slist_module() stores stays valid.
class_record& slist_class() {
    static class_record record{
        "slist",
        &type_of<slist>(),
        nullptr,
        nullptr,
        {
            SWRAP_METHOD(sui::slist, get_count),
            SWRAP_METHOD(sui::slist, add_at),
            SWRAP_OVERLOAD(sui::slist, remove, SWRAP_VARIANT(sui::slist, remove, remove_item),
                           SWRAP_VARIANT(sui::slist, remove, remove_id)),
            SWRAP_METHOD(sui::slist, remove_at),
            SWRAP_METHOD(sui::slist, remove_all),
            SWRAP_METHOD(sui::slist, set_offset),
            SWRAP_METHOD(sui::slist, get_offsetx),
            SWRAP_METHOD(sui::slist, get_offsety),
            SWRAP_METHOD(sui::slist, set_width_height),
            SWRAP_METHOD_AS(sui::slist, get_direction_style, &get_direction_style),
            SWRAP_METHOD_AS(sui::slist, set_direction_style, &set_direction_style),
            SWRAP_OVERLOAD(sui::slist, move_effect,
                           SWRAP_VARIANT(sui::slist, move_effect, &slist::move_effect),
                           SWRAP_VARIANT(sui::slist, move_effect, &move_effect_at_rest)),
            SWRAP_METHOD(sui::slist, move_svt),
            SWRAP_METHOD(sui::slist, move_sat),
            SWRAP_METHOD(sui::slist, move_sva),
            SWRAP_METHOD(sui::slist, move_vat),
            SWRAP_METHOD(sui::slist, move_vvt),
            SWRAP_METHOD(sui::slist, move_vva),
            SWRAP_METHOD(sui::slist, set_need_boundary),
            SWRAP_METHOD(sui::slist, need_boundary_detection),
            SWRAP_METHOD(sui::slist, stop_move),
            SWRAP_METHOD(sui::slist, is_move),
            SWRAP_METHOD(sui::slist, get_real_distance),
            SWRAP_METHOD(sui::slist, set_real_distance),
            SWRAP_METHOD(sui::slist, get_action_boundary),
            SWRAP_METHOD(sui::slist, get_all_element_w),
            SWRAP_METHOD(sui::slist, get_all_element_h),
            SWRAP_METHOD(sui::slist, set_move_end_script),
            SWRAP_METHOD_AS(sui::slist, get_cur_page, &get_cur_page),
            SWRAP_METHOD(sui::slist, set_cur_page),
            SWRAP_METHOD(sui::slist, child_layout),
            SWRAP_METHOD(sui::slist, move_page_effect),
            SWRAP_METHOD(sui::slist, move_page_svt),
            SWRAP_METHOD(sui::slist, move_page_sva),
            SWRAP_METHOD(sui::slist, move_page_sat),
            SWRAP_METHOD(sui::slist, set_move_action_length),
            SWRAP_METHOD(sui::slist, get_move_return_time),
            SWRAP_METHOD(sui::slist, get_at),
            SWRAP_METHOD_AS(sui::slist, get_component, &get_component),
            SWRAP_METHOD_AS(sui::slist, add_at_end, add_at_end),
        },
        {},
        {scomponent_base<slist>()},
    };
    return record;
}

}  // namespace swrap

namespace {

swrap::module_decl slist_module() {
    swrap::module_decl m;
    // sbase is listed as the argument type of add_at_end and of one form of remove.
    m.types = {&swrap::type_of<slist>(), &swrap::type_of<sui::scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&swrap::slist_class()};
    m.functions = {
        {"create_slist", bound_function<&create_slist, "create_slist">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(slist, slist_module, "")

#include "bindings/slist.h"

#include "bindings/motion.h"

namespace {

using sui::sbase;
using sui::slist;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;
using swrap::method_op;
using swrap::overload;
using swrap::overloaded;

// The new list's first reference goes to the script's object; its scroll axis is the horizontal one.
adopted<slist> create_slist() {
    return {new slist(sui::sui_type_list)};
}

unsigned get_count(slist* l) {
    return l->get_count();
}
bool add_at(slist* l, sbase* item, unsigned position) {
    return l->add_at(item, position);
}
bool add_at_end(slist* l, sbase* item) {
    return l->add(item);
}
bool remove_item(slist* l, sbase* item) {
    return l->remove(item);
}
bool remove_id(slist* l, unsigned id) {
    return l->remove(id);
}
bool remove_at(slist* l, unsigned position) {
    return l->remove_at(position);
}
bool remove_all(slist* l) {
    return l->remove_all();
}
void set_offset(slist* l, int x, int y) {
    l->set_offset(x, y);
}
int get_offsetx(slist* l) {
    return l->get_offsetx();
}
int get_offsety(slist* l) {
    return l->get_offsety();
}
void set_width_height(slist* l, int w, int h) {
    l->set_width_height(w, h);
}
int get_direction_style(slist* l) {
    return static_cast<int>(l->get_direction_style());
}
void set_direction_style(slist* l, sui::sui_direction_style style) {
    l->set_direction_style(static_cast<unsigned>(style));
}
bool need_boundary_detection(slist* l) {
    return l->need_boundary_detection();
}
int get_action_boundary(slist* l) {
    return l->get_action_boundary();
}
int get_all_element_w(slist* l) {
    return l->get_all_element_w();
}
int get_all_element_h(slist* l) {
    return l->get_all_element_h();
}
int get_cur_page(slist* l) {
    return static_cast<int>(l->get_cur_page());
}
void set_cur_page(slist* l, unsigned page) {
    l->set_cur_page(page);
}
void child_layout(slist* l) {
    l->child_layout();
}
void move_page_effect(slist* l, unsigned page, unsigned ms) {
    l->move_page_effect(page, ms);
}
void move_page_svt(slist* l, unsigned page, float v, unsigned ms) {
    l->move_page_svt(page, v, ms);
}
void move_page_sva(slist* l, unsigned page, float v, float a) {
    l->move_page_sva(page, v, a);
}
void move_page_sat(slist* l, unsigned page, float a, unsigned ms) {
    l->move_page_sat(page, a, ms);
}
// The item pushed as sbase whatever its class, with a reference of its own.
sbase* get_at(slist* l, unsigned position) {
    return l->get_at(position);
}
// Only a component (or a class derived from it) is pushed, as scomponent.
sui::scomponent* get_component(slist* l, unsigned position) {
    return dynamic_cast<sui::scomponent*>(l->get_at(position));
}

}  // namespace

namespace swrap {

#define SLIST_METHOD(name) \
    { #name, bound_method < &name, "sui::slist::" #name, "slist_" #name> }
// clang-format off
#define SLIST_MOTION(name) \
    { #name, bound_method<&motion::name<slist>, "sui::slist::" #name, "slist_" #name> }
// clang-format on
#define SLIST_VARIANT(name, fn) method_op<&fn, "sui::slist::" #name, "slist_" #name>

class_record& slist_class() {
    static class_record record{
        "slist",
        &type_of<slist>(),
        nullptr,
        nullptr,
        {
            SLIST_METHOD(get_count),
            SLIST_METHOD(add_at),
            {"remove", &overloaded<overload<"slist_remove", SLIST_VARIANT(remove, remove_item),
                                            SLIST_VARIANT(remove, remove_id)>>},
            SLIST_METHOD(remove_at),
            SLIST_METHOD(remove_all),
            SLIST_METHOD(set_offset),
            SLIST_METHOD(get_offsetx),
            SLIST_METHOD(get_offsety),
            SLIST_METHOD(set_width_height),
            SLIST_METHOD(get_direction_style),
            SLIST_METHOD(set_direction_style),
            {"move_effect",
             &overloaded<
                 overload<"slist_move_effect", SLIST_VARIANT(move_effect, motion::move_effect_speed<slist>),
                          SLIST_VARIANT(move_effect, motion::move_effect<slist>)>>},
            SLIST_MOTION(move_svt),
            SLIST_MOTION(move_sat),
            SLIST_MOTION(move_sva),
            SLIST_MOTION(move_vat),
            SLIST_MOTION(move_vvt),
            SLIST_MOTION(move_vva),
            SLIST_MOTION(set_need_boundary),
            SLIST_METHOD(need_boundary_detection),
            SLIST_MOTION(stop_move),
            SLIST_MOTION(is_move),
            SLIST_MOTION(get_real_distance),
            SLIST_MOTION(set_real_distance),
            SLIST_METHOD(get_action_boundary),
            SLIST_METHOD(get_all_element_w),
            SLIST_METHOD(get_all_element_h),
            SLIST_MOTION(set_move_end_script),
            SLIST_METHOD(get_cur_page),
            SLIST_METHOD(set_cur_page),
            SLIST_METHOD(child_layout),
            SLIST_METHOD(move_page_effect),
            SLIST_METHOD(move_page_svt),
            SLIST_METHOD(move_page_sva),
            SLIST_METHOD(move_page_sat),
            SLIST_MOTION(set_move_action_length),
            SLIST_MOTION(get_move_return_time),
            SLIST_METHOD(get_at),
            SLIST_METHOD(get_component),
            SLIST_METHOD(add_at_end),
        },
        {},
        {scomponent_base<slist>()},
    };
    return record;
}

#undef SLIST_VARIANT
#undef SLIST_MOTION
#undef SLIST_METHOD

}  // namespace swrap

namespace {

swrap::module_decl slist_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<slist>(), &swrap::type_of<sui::scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&swrap::slist_class()};
    m.functions = {
        {"create_slist", bound_function<&create_slist, "create_slist">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(slist, slist_module, "")

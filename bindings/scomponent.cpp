#include "bindings/scomponent.h"

namespace {

using sui::sbase;
using sui::scomponent;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;
using swrap::method_op;
using swrap::overload;
using swrap::overloaded;

// The new component's first reference goes to the script's object.
adopted<scomponent> create_scomponent() {
    return {new scomponent(sui::sui_type_component)};
}

// The ten forms of add, as scripts call them; those without a download flag download, those without
// a replacement have none.
bool add_element(scomponent* c, unsigned frame, sbase* element) {
    return c->add(frame, element);
}
bool add_element_at(scomponent* c, unsigned frame, unsigned position, sbase* element) {
    return c->add(frame, position, element);
}
bool add_path_full(scomponent* c, unsigned frame, const char* path, sbase* replacement, bool download) {
    return c->add(frame, path, replacement, download);
}
bool add_path_replacement(scomponent* c, unsigned frame, const char* path, sbase* replacement) {
    return c->add(frame, path, replacement, true);
}
bool add_path(scomponent* c, unsigned frame, const char* path) {
    return c->add(frame, path, static_cast<sbase*>(nullptr), true);
}
bool add_path_path(scomponent* c, unsigned frame, const char* path, const char* replacement) {
    return c->add(frame, path, replacement);
}
bool add_path_full_at(scomponent* c, unsigned frame, unsigned position, const char* path, sbase* replacement,
                      bool download) {
    return c->add(frame, position, path, replacement, download);
}
bool add_path_replacement_at(scomponent* c, unsigned frame, unsigned position, const char* path,
                             sbase* replacement) {
    return c->add(frame, position, path, replacement, true);
}
bool add_path_at(scomponent* c, unsigned frame, unsigned position, const char* path) {
    return c->add(frame, position, path, static_cast<sbase*>(nullptr), true);
}
bool add_path_path_at(scomponent* c, unsigned frame, unsigned position, const char* path,
                      const char* replacement) {
    return c->add(frame, position, path, replacement);
}

// The current frame and the repeat limit as unsigned numbers: no frame chosen reads 4294967295, an
// endless repeat the same.
unsigned get_cur_frame(scomponent* c) {
    return static_cast<unsigned>(c->get_cur_frame());
}
unsigned get_rep_count(scomponent* c) {
    return static_cast<unsigned>(c->get_rep_count());
}

constexpr void (scomponent::*remove_element)(sbase*) = &scomponent::remove_child;
constexpr bool (scomponent::*remove_at)(unsigned, unsigned) = &scomponent::remove_child;
constexpr bool (scomponent::*next_frame_one)() = &scomponent::next_frame;
constexpr bool (scomponent::*next_frame_many)(unsigned) = &scomponent::next_frame;

#define ADD_VARIANT(fn) method_op<&fn, "sui::scomponent::add", "scomponent_add">

// Declared in the order the refusal lists them; the dispatcher tries, per count, objects before
// numbers before strings, position by position (a numeric string in third place is a position).
using add_overload =
    overload<"scomponent_add", ADD_VARIANT(add_element), ADD_VARIANT(add_element_at),
             ADD_VARIANT(add_path_full), ADD_VARIANT(add_path_replacement), ADD_VARIANT(add_path),
             ADD_VARIANT(add_path_path), ADD_VARIANT(add_path_full_at), ADD_VARIANT(add_path_replacement_at),
             ADD_VARIANT(add_path_at), ADD_VARIANT(add_path_path_at)>;

#undef ADD_VARIANT

}  // namespace

namespace swrap {

#define SCOMPONENT_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::scomponent::" #name, "scomponent_" #name> }

class_record& scomponent_class() {
    static class_record record{
        "scomponent",
        &type_of<scomponent>(),
        nullptr,
        nullptr,
        {
            {"add", &overloaded<add_overload>},
            {"remove_child",
             &overloaded<overload<
                 "scomponent_remove_child",
                 method_op<remove_at, "sui::scomponent::remove_child", "scomponent_remove_child">,
                 method_op<remove_element, "sui::scomponent::remove_child", "scomponent_remove_child">>>},
            SCOMPONENT_METHOD(get_frame_element, &scomponent::get_frame_element),
            SCOMPONENT_METHOD(clear_frame, &scomponent::clear_frame),
            SCOMPONENT_METHOD(get_delay, &scomponent::get_delay),
            SCOMPONENT_METHOD(set_delay, &scomponent::set_delay),
            SCOMPONENT_METHOD(get_frame_count, &scomponent::get_frame_count),
            SCOMPONENT_METHOD(get_cur_frame, &get_cur_frame),
            SCOMPONENT_METHOD(get_rep_count, &get_rep_count),
            SCOMPONENT_METHOD(is_run, &scomponent::is_run),
            {"next_frame",
             &overloaded<overload<
                 "scomponent_next_frame",
                 method_op<next_frame_one, "sui::scomponent::next_frame", "scomponent_next_frame">,
                 method_op<next_frame_many, "sui::scomponent::next_frame", "scomponent_next_frame">>>},
            SCOMPONENT_METHOD(frame, &scomponent::frame),
            SCOMPONENT_METHOD(start_run, &scomponent::start_run),
            SCOMPONENT_METHOD(stop_run, &scomponent::stop_run),
            SCOMPONENT_METHOD(set_loop, &scomponent::set_loop),
        },
        {},
        {sbase_base<scomponent>()},
    };
    return record;
}

#undef SCOMPONENT_METHOD

}  // namespace swrap

namespace {

swrap::module_decl scomponent_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&swrap::scomponent_class()};
    m.functions = {
        {"create_scomponent", bound_function<&create_scomponent, "create_scomponent">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(scomponent, scomponent_module, "")

/*
 * Binds the frame container to scripts and supplies the class record that modules of derived
 * widgets can use. Small free functions and typed member pointers give each overload of add,
 * remove_child and next_frame its own target, and the record groups them under one script name for
 * the dispatcher to choose from. The module function fetches the record through
 * swrap::scomponent_class and adds the factory.
 */
#include "bindings/scomponent.h"

namespace {

using sui::sbase;
using sui::scomponent;
using swrap::adopted;
using swrap::bound_function;

// The new component's first reference goes to the script's object.
adopted<scomponent> create_scomponent() {
    return {new scomponent(sui::sui_type_component)};
}

// The ten forms of add, as scripts call them; those without a download flag download, those without
// a replacement have none.
bool add_element(scomponent* c, unsigned frame, sbase* element) {
    return c->add(frame, element);
}
// Three arguments after the component can mean this form, add_path_replacement, add_path_path or
// add_path_at, so their types decide: (2, 5, widget) comes here, while (2, 5, text) goes to
// add_path_at.
bool add_element_at(scomponent* c, unsigned frame, unsigned position, sbase* element) {
    return c->add(frame, position, element);
}
// Of the forms without a position, only this one lets the script choose the download flag itself.
bool add_path_full(scomponent* c, unsigned frame, const char* path, sbase* replacement, bool download) {
    return c->add(frame, path, replacement, download);
}
bool add_path_replacement(scomponent* c, unsigned frame, const char* path, sbase* replacement) {
    return c->add(frame, path, replacement, true);
}
bool add_path(scomponent* c, unsigned frame, const char* path) {
    // The cast gives the null the type sbase*, because a replacement can also be a const char*
    // path and a bare nullptr converts to either.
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
    // The conversion works modulo 2^32: a signed -1 becomes 4294967295, while values from 0 upward
    // stay as they are.
    return static_cast<unsigned>(c->get_cur_frame());
}
unsigned get_rep_count(scomponent* c) {
    return static_cast<unsigned>(c->get_rep_count());
}

// The declared pointer types pick one overload each; the bare name &scomponent::remove_child
// stands for the whole set and could not be passed on without a target type. A new overload needs
// its own pointer here and its own variant in the record.
constexpr void (scomponent::*remove_element)(sbase*) = &scomponent::remove_child;
constexpr bool (scomponent::*remove_at)(unsigned, unsigned) = &scomponent::remove_child;
constexpr bool (scomponent::*next_frame_one)() = &scomponent::next_frame;
constexpr bool (scomponent::*next_frame_many)(unsigned) = &scomponent::next_frame;

}  // namespace

namespace swrap {

// A function-local static is built on the first call, so code in another source file can ask for
// the record during its own static initialisation, whatever the order of the files. Callers share
// one object by reference, so a change made through it is seen by all of them.
class_record& scomponent_class() {
    static class_record record{
        "scomponent",
        &type_of<scomponent>(),
        nullptr,
        nullptr,
        {
            // Declared in the order the refusal lists them; the dispatcher tries, per count, objects before
            // numbers before strings, position by position (a numeric string in third place is a position).
            SWRAP_OVERLOAD(sui::scomponent, add, SWRAP_VARIANT(sui::scomponent, add, &add_element),
                           SWRAP_VARIANT(sui::scomponent, add, &add_element_at),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_full),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_replacement),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_path),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_full_at),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_replacement_at),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_at),
                           SWRAP_VARIANT(sui::scomponent, add, &add_path_path_at)),
            SWRAP_OVERLOAD(sui::scomponent, remove_child,
                           SWRAP_VARIANT(sui::scomponent, remove_child, remove_at),
                           SWRAP_VARIANT(sui::scomponent, remove_child, remove_element)),
            SWRAP_METHOD(sui::scomponent, get_frame_element),
            SWRAP_METHOD(sui::scomponent, clear_frame),
            SWRAP_METHOD(sui::scomponent, get_delay),
            SWRAP_METHOD(sui::scomponent, set_delay),
            SWRAP_METHOD(sui::scomponent, get_frame_count),
            SWRAP_METHOD_AS(sui::scomponent, get_cur_frame, &get_cur_frame),
            SWRAP_METHOD_AS(sui::scomponent, get_rep_count, &get_rep_count),
            SWRAP_METHOD(sui::scomponent, is_run),
            SWRAP_OVERLOAD(sui::scomponent, next_frame,
                           SWRAP_VARIANT(sui::scomponent, next_frame, next_frame_one),
                           SWRAP_VARIANT(sui::scomponent, next_frame, next_frame_many)),
            SWRAP_METHOD(sui::scomponent, frame),
            SWRAP_METHOD(sui::scomponent, start_run),
            SWRAP_METHOD(sui::scomponent, stop_run),
            SWRAP_METHOD(sui::scomponent, set_loop),
        },
        {},
        {sbase_base<scomponent>()},
    };
    return record;
}

}  // namespace swrap

namespace {

swrap::module_decl scomponent_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<scomponent>(), &swrap::type_of<sbase>()};
    // If no other caller has asked for the record yet, this call builds it.
    m.classes = {&swrap::scomponent_class()};
    m.functions = {
        {"create_scomponent", bound_function<&create_scomponent, "create_scomponent">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(scomponent, scomponent_module, "")

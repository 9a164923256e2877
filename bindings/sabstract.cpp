/*
 * Describes the scripting surface of sui::sabstract in one class record and wraps that record in a
 * module. The constants at the top choose among C++ overloads, the small functions adapt single
 * calls, and the record ties script names to both. Derived classes and this module reach the
 * record through sabstract_class, so they all share one instance.
 */
#include "bindings/sabstract.h"

namespace {

using sui::sabstract;

// The name show alone is ambiguous in C++; the declared pointer type selects the overload at
// compile time. The three forms take 0, 2 and 4 arguments, so the argument count is enough to tell
// them apart. hide follows the same pattern with 0 and 2.
constexpr void (sabstract::*show_now)() = &sabstract::show;
constexpr long (sabstract::*show_after)(long, int) = &sabstract::show;
constexpr long (sabstract::*show_at)(long, int, int, int) = &sabstract::show;
constexpr void (sabstract::*hide_now)() = &sabstract::hide;
constexpr long (sabstract::*hide_after)(long, int) = &sabstract::hide;
// A pointer to member carries no default arguments, so this form has all six parameters.
constexpr long (sabstract::*scale_to)(long, float, float, float, float, int) = &sabstract::scale;

// The stored alpha: above 255 is 255, below 0 stays as given (drawing clamps what it derives).
void set_alpha(sabstract* o, int a) {
    o->set_alpha(a);
}
// The engine reads rotation and scale through the widget's own overrides.
void set_rotation(sabstract* o, float degrees) {
    o->set_rotation(degrees);
}
float get_rotation(sabstract* o) {
    return o->get_rotation();
}

}  // namespace

namespace swrap {

// The record is built on the first call and the same object is returned afterwards. This also
// makes it usable from another file's static initialisation, whatever order the files are
// initialised in.
class_record& sabstract_class() {
    static class_record record{
        "sabstract",
        &type_of<sabstract>(),
        nullptr,
        nullptr,
        {
            SWRAP_METHOD(sui::sabstract, set_scale),
            SWRAP_METHOD_AS(sui::sabstract, set_alpha, &set_alpha),
            SWRAP_METHOD(sui::sabstract, get_alpha),
            SWRAP_METHOD(sui::sabstract, get_filter_by_screen),
            SWRAP_METHOD(sui::sabstract, set_filter_by_screen),
            SWRAP_METHOD(sui::sabstract, get_filter_by_scene),
            SWRAP_METHOD(sui::sabstract, set_filter_by_scene),
            SWRAP_METHOD(sui::sabstract, set_enable_gray),
            SWRAP_METHOD(sui::sabstract, get_enable_gray),
            SWRAP_METHOD_AS(sui::sabstract, set_rotation, &set_rotation),
            SWRAP_METHOD_AS(sui::sabstract, get_rotation, &get_rotation),
            SWRAP_METHOD(sui::sabstract, move_to),
            SWRAP_OVERLOAD(sui::sabstract, show, SWRAP_VARIANT(sui::sabstract, show, show_now),
                           SWRAP_VARIANT(sui::sabstract, show, show_at),
                           SWRAP_VARIANT(sui::sabstract, show, show_after)),
            SWRAP_OVERLOAD(sui::sabstract, hide, SWRAP_VARIANT(sui::sabstract, hide, hide_now),
                           SWRAP_VARIANT(sui::sabstract, hide, hide_after)),
            SWRAP_METHOD(sui::sabstract, alpha),
            SWRAP_METHOD(sui::sabstract, pause),
            SWRAP_METHOD_AS(sui::sabstract, scale, scale_to),
            SWRAP_METHOD(sui::sabstract, execute),
            SWRAP_METHOD(sui::sabstract, start_effect),
            SWRAP_METHOD(sui::sabstract, stop_effect),
            SWRAP_METHOD(sui::sabstract, clear_effect),
            SWRAP_METHOD(sui::sabstract, get_scale_x),
            SWRAP_METHOD(sui::sabstract, get_scale_y),
            {"__gc", &release_collector<sabstract, "sui::sabstract::__gc">},
        },
        {},
        {},
    };
    return record;
}

}  // namespace swrap

namespace {

// Holds only addresses of the type and the class record; both must outlive the declaration, which
// the record's static storage ensures.
swrap::module_decl sabstract_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sabstract>()};
    m.classes = {&swrap::sabstract_class()};
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sabstract, sabstract_module, "")

#include "bindings/sabstract.h"

namespace {

using sui::sabstract;
using swrap::bound_method;
using swrap::method_op;
using swrap::overload;
using swrap::overloaded;

constexpr void (sabstract::*show_now)() = &sabstract::show;
constexpr long (sabstract::*show_after)(long, int) = &sabstract::show;
constexpr long (sabstract::*show_at)(long, int, int, int) = &sabstract::show;
constexpr void (sabstract::*hide_now)() = &sabstract::hide;
constexpr long (sabstract::*hide_after)(long, int) = &sabstract::hide;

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

class_record& sabstract_class() {
    static class_record record{
        "sabstract",
        &type_of<sabstract>(),
        nullptr,
        nullptr,
        {
            {"set_scale",
             bound_method<&sabstract::set_scale, "sui::sabstract::set_scale", "sabstract_set_scale">},
            {"set_alpha", bound_method<&set_alpha, "sui::sabstract::set_alpha", "sabstract_set_alpha">},
            {"get_alpha",
             bound_method<&sabstract::get_alpha, "sui::sabstract::get_alpha", "sabstract_get_alpha">},
            {"get_filter_by_screen",
             bound_method<&sabstract::get_filter_by_screen, "sui::sabstract::get_filter_by_screen",
                          "sabstract_get_filter_by_screen">},
            {"set_filter_by_screen",
             bound_method<&sabstract::set_filter_by_screen, "sui::sabstract::set_filter_by_screen",
                          "sabstract_set_filter_by_screen">},
            {"get_filter_by_scene",
             bound_method<&sabstract::get_filter_by_scene, "sui::sabstract::get_filter_by_scene",
                          "sabstract_get_filter_by_scene">},
            {"set_filter_by_scene",
             bound_method<&sabstract::set_filter_by_scene, "sui::sabstract::set_filter_by_scene",
                          "sabstract_set_filter_by_scene">},
            {"set_enable_gray", bound_method<&sabstract::set_enable_gray, "sui::sabstract::set_enable_gray",
                                             "sabstract_set_enable_gray">},
            {"get_enable_gray", bound_method<&sabstract::get_enable_gray, "sui::sabstract::get_enable_gray",
                                             "sabstract_get_enable_gray">},
            {"set_rotation",
             bound_method<&set_rotation, "sui::sabstract::set_rotation", "sabstract_set_rotation">},
            {"get_rotation",
             bound_method<&get_rotation, "sui::sabstract::get_rotation", "sabstract_get_rotation">},
            {"move_to", bound_method<&sabstract::move_to, "sui::sabstract::move_to", "sabstract_move_to">},
            {"show",
             &overloaded<
                 overload<"sabstract_show", method_op<show_now, "sui::sabstract::show", "sabstract_show">,
                          method_op<show_at, "sui::sabstract::show", "sabstract_show">,
                          method_op<show_after, "sui::sabstract::show", "sabstract_show">>>},
            {"hide",
             &overloaded<
                 overload<"sabstract_hide", method_op<hide_now, "sui::sabstract::hide", "sabstract_hide">,
                          method_op<hide_after, "sui::sabstract::hide", "sabstract_hide">>>},
            {"alpha", bound_method<&sabstract::alpha, "sui::sabstract::alpha", "sabstract_alpha">},
            {"pause", bound_method<&sabstract::pause, "sui::sabstract::pause", "sabstract_pause">},
            {"scale", bound_method<static_cast<long (sabstract::*)(long, float, float, float, float, int)>(
                                       &sabstract::scale),
                                   "sui::sabstract::scale", "sabstract_scale">},
            {"execute", bound_method<&sabstract::execute, "sui::sabstract::execute", "sabstract_execute">},
            {"start_effect", bound_method<&sabstract::start_effect, "sui::sabstract::start_effect",
                                          "sabstract_start_effect">},
            {"stop_effect",
             bound_method<&sabstract::stop_effect, "sui::sabstract::stop_effect", "sabstract_stop_effect">},
            {"clear_effect", bound_method<&sabstract::clear_effect, "sui::sabstract::clear_effect",
                                          "sabstract_clear_effect">},
            {"get_scale_x",
             bound_method<&sabstract::get_scale_x, "sui::sabstract::get_scale_x", "sabstract_get_scale_x">},
            {"get_scale_y",
             bound_method<&sabstract::get_scale_y, "sui::sabstract::get_scale_y", "sabstract_get_scale_y">},
            {"__gc", &release_collector<sabstract, "sui::sabstract::__gc">},
        },
        {},
        {},
    };
    return record;
}

}  // namespace swrap

namespace {

swrap::module_decl sabstract_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sabstract>()};
    m.classes = {&swrap::sabstract_class()};
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sabstract, sabstract_module, "")

#include "bindings/empty_modules.h"

namespace {

// The two enumerations pass as "int" wherever a module takes them; these records only name them.
swrap::type_record convey_model_record{"sui_convey_model", "sui_convey_model", nullptr};
swrap::type_record direction_style_record{"sui_direction_style", "sui_direction_style", nullptr};

swrap::module_decl no_members() {
    return {};
}

swrap::module_decl enumerations_only() {
    swrap::module_decl m;
    m.types = {&convey_model_record, &direction_style_record};
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(ani_ctrl, no_members, "")
SWRAP_DEFINE_MODULE(char_mgr, no_members, "")
SWRAP_DEFINE_MODULE(map_actor_ctrl, enumerations_only, "")
SWRAP_DEFINE_MODULE(map_mgr, enumerations_only, "")

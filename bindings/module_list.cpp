#include "bindings/module_list.h"

#include "bindings/gbuff.h"
#include "bindings/gfile.h"
#include "bindings/gnet.h"
#include "bindings/gscript.h"
#include "bindings/gtime.h"
#include "bindings/guntil.h"
#include "bindings/s_system.h"
#include "bindings/sapp.h"

namespace swrap {

// Registration order of start-up: the UI modules first, then the service modules.
const app::script_module* module_list(std::size_t& count) {
    static const app::script_module list[] = {
        {"sui", nullptr},
        {"sapp", &luaopen_sapp},
        {"guntil", &luaopen_guntil},
        {"gnet", &luaopen_gnet},
        {"gtime", &luaopen_gtime},
        {"gscript", &luaopen_gscript},
        {"sound", nullptr},
        {"gupdate", nullptr},
        {"s_system", &luaopen_s_system},
        {"gbuff", &luaopen_gbuff},
        {"gfile", &luaopen_gfile},
    };
    count = sizeof list / sizeof list[0];
    return list;
}

}  // namespace swrap

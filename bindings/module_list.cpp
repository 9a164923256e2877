/*
 * Tells the application shell which script modules exist and plugs the network bindings into it.
 * install_shell_bindings only registers callbacks, so it can run before the objects they reach for
 * exist. The shell later calls module_list for the table and the hook for the wiring.
 */
#include "bindings/module_list.h"

#include "app/application.h"
#include "app/device_info.h"
#include "bindings/gbuff.h"
#include "bindings/gfile.h"
#include "bindings/gnet.h"
#include "bindings/gscript.h"
#include "bindings/gtime.h"
#include "bindings/guntil.h"
#include "bindings/gupdate.h"
#include "bindings/s_system.h"
#include "bindings/sapp.h"
#include "bindings/sound.h"
#include "bindings/sui.h"

namespace swrap {

// Registration order of start-up: the UI modules first, then the service modules.
const app::script_module* module_list(std::size_t& count) {
    // Static, so the returned pointer stays valid after the call.
    static const app::script_module list[] = {
        {"sui", &luaopen_sui},     {"sapp", &luaopen_sapp},       {"guntil", &luaopen_guntil},
        {"gnet", &luaopen_gnet},   {"gtime", &luaopen_gtime},     {"gscript", &luaopen_gscript},
        {"sound", &luaopen_sound}, {"gupdate", &luaopen_gupdate}, {"s_system", &luaopen_s_system},
        {"gbuff", &luaopen_gbuff}, {"gfile", &luaopen_gfile},
    };
    // Derived from the table, 11 rows now: adding a module means adding one row.
    count = sizeof list / sizeof list[0];
    return list;
}

void install_shell_bindings() {
    app::set_script_modules(&module_list);
    app::hooks().init_net_process = [] {
        gnet_install_net_process();
        gnet_set_net_manager(application::get_instance().get_net_manager());
        gupdate_set_net_manager(application::get_instance().get_net_manager());
    };
    gnet_set_mac_source(&get_mac);
}

}  // namespace swrap

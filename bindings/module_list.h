// The list of script modules start-up opens, in registration order (app::set_script_modules takes it).
#pragma once

#include "app/script_modules.h"

namespace swrap {

const app::script_module* module_list(std::size_t& count);

// Plugs the bindings into the application shell: the module list for start-up, the script bridge on the
// remote-call registry and the application's net manager for gnet and gupdate once start-up made them,
// and the MAC text for gnet.get_mac. Whoever assembles the program (the shared library, a test) calls
// it once before start-up.
void install_shell_bindings();

}  // namespace swrap

// The script module gupdate: the scripts' door to the resource updater (supdate::update_manager):
// connect it to the update server, ask for the operations after the last applied one, queue files in
// download groups, set levels, cancel, set the device and channel ids, read the speed, and name the
// script functions that hear of progress, completion, the operation list, device errors and the
// connection state. The names "__sui__" belong to the UI library downloader and are refused here.
//
// Start-up hands over the application's net manager with gupdate_set_net_manager
// (swrap::install_shell_bindings); tests hand over their own.
//
// Threading: the GL thread only, inside script calls.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"

namespace clib {
class net_manager;
}

// The user hook stores the hand-written natives add_down_group and http_add_group; the embedded chunk
// is empty.
SWRAP_DECLARE_MODULE(gupdate);

// The net manager on which create connects (not owned; null: none).
void gupdate_set_net_manager(clib::net_manager* manager);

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

namespace clib {
class net_manager;
}

int luaopen_gupdate(lua_State* L);
// Stores the hand-written natives add_down_group and http_add_group; runs the embedded chunk.
int luaopen_gupdate_user(lua_State* L);
// The embedded chunk (empty).
const char* luaopen_gupdate_luacode();

// The net manager on which create connects (not owned; null: none).
void gupdate_set_net_manager(clib::net_manager* manager);

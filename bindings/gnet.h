// The script module gnet: the scripts' door to the game's network sessions. Through it a script opens a
// TCP session (blocking or asynchronous) whose handler is the remote-call registry, sends remote calls
// through the bridge (clib::netprocess), names the script functions of the session events, loads the
// protocol description and closes sessions. The bound class "session" is a collecting class: every
// session object holds one reference of its session.
//
// Start-up hands over the application's net manager and the MAC text with gnet_set_net_manager and
// gnet_set_mac_source (swrap::install_shell_bindings); tests hand over their own.
//
// Threading: the GL thread only, inside script calls.
#pragma once

#include <lua.hpp>

#include "bindings/swrap.h"
#include "net/session.h"

namespace clib {
class net_manager;
}

SWRAP_TYPE(clib::session, "clib::session *");

// The user hook stores the hand-written natives send and url_to_ip; the embedded chunk is empty.
SWRAP_DECLARE_MODULE(gnet);

// The net manager that connect and async_connect ask for sessions (not owned; null: none).
void gnet_set_net_manager(clib::net_manager* manager);
// The function that answers get_mac (null: the empty text).
void gnet_set_mac_source(const char* (*source)());
// Pushes a session as a session object holding a reference of its own (nil for null); the bridge's
// session pusher.
void gnet_push_session(lua_State* L, clib::session* s);
// Installs a new script bridge (pushing sessions with gnet_push_session) as the processor of the
// process-wide module registry; what start-up's net-process hook does.
void gnet_install_net_process();

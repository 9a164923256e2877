// The s_system script module: log switches, network reachability, identity texts and the device and
// locale records (as UTF-8, GBK and MD5 digests). GL thread only.
#pragma once

#include <lua.hpp>

void start_debug_error(bool on);
void start_debug_warning(bool on);
void start_debug_log(bool on);
void start_debug_file(bool on);
void set_reach_internet_script(const char* name);
int get_reach_internet();

extern const char luaopen_s_system_luacode[];
int luaopen_s_system_user(lua_State* L);
int luaopen_s_system(lua_State* L);

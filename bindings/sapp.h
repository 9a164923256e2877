// The sapp script module: the application and its platform (display, platform identity, client
// version, quitting, handler names, set_base_config, the calls into the Java side). GL thread only.
#pragma once

#include <lua.hpp>

enum resolution_model { resolution_exact_fit = 0, resolution_no_border = 1, resolution_show_all = 2 };

int get_platform();
int get_platform_ext();
void set_content_scale_factory(float factor);
void set_design_resolution_size(float width, float height, resolution_model policy);
void set_scene_size(float width, float height);
void set_scene_scale(float x, float y);
void open_url(const char* url);
void set_fps(int count);
void set_app_script_function(const char* background, const char* foreground);
void set_app_script_function_ex(const char* restart, const char* back_key, const char* menu_key);
void quit();
void assert_quit(const char* message);
void open_other_login();
void open_platform_login(const char* text);
void other_login_result(int code, int unused);
void open_agreements();
void open_other_paymentview(int a, const char* b, int c, const char* d, const char* e, int f, int g);
void showPayment(int a, int b, const char* c, const char* d, const char* e, const char* f, const char* g);
void exec_java_event(int code, const char* text);
void wxShareText(int kind, const char* a, const char* b);
void wxShareUrl(int kind, const char* a, const char* b, const char* c);
void hide_all();
int get_client_version();
void set_script_platform_call(const char* name);
void set_script_function_wx_share_result(const char* name);

extern const char luaopen_sapp_luacode[];
int luaopen_sapp_user(lua_State* L);
int luaopen_sapp(lua_State* L);

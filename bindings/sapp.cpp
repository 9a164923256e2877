// The sapp module: the application and its platform for the scripts: display settings, the platform's
// identity, the client version, quitting, the application's script handler names, engine tuning values
// in one call (set_base_config) and the calls into the Java side.
#include "bindings/sapp.h"

#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/java_bridge.h"
#include "bindings/swrap.h"
#include "core/log.h"
#include "platform/engine/application.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/scene.h"
#include "sui/animated_resource.h"
#include "sui/font_resources_manager.h"
#include "sui/smanager.h"
#include "sui/stexture_manager.h"
#include "sui/texture_factory.h"

namespace {

// The numbers reach the engine by a plain cast in set_design_resolution_size and reach the scripts
// through the module's constants, so the three places have to agree when a value is added or
// changed.
enum resolution_model : int { resolution_exact_fit = 0, resolution_no_border = 1, resolution_show_all = 2 };

}  // namespace

SWRAP_ENUM(resolution_model, "resolution_model");

namespace {

using namespace swrap;

// Codes 0 to 6 pass through and match the platform constants registered by sapp_module; any other
// code becomes 7, platform_other. A code of 9 or of -1 is therefore reported as 7, and scripts can
// rely on a result within 0 to 7.
int get_platform() {
    engine::application* a = engine::application::shared_application();
    // Without an application object the Android code is assumed, and it still goes through the
    // range check below.
    int code = a ? int(a->get_target_platform()) : int(engine::target_platform_android);
    return code >= 0 && code <= 6 ? code : 7;
}

// Despite the name, the result is the texture compression value of the application, and 0 when
// there is no application object. It can't be compared with the platform constants.
int get_platform_ext() {
    engine::application* a = engine::application::shared_application();
    return a ? a->get_texture_compression() : 0;
}

void set_content_scale_factory(float factor) {
    engine::director::get_instance().set_content_scale_factor(factor);
}

// The policy is converted by its number, not by its name: resolution_show_all is 2 here and
// arrives as the engine's policy 2.
void set_design_resolution_size(float width, float height, resolution_model policy) {
    engine::gl_view::shared_open_gl_view().set_design_resolution_size(width, height,
                                                                      engine::resolution_policy(policy));
}

void set_scene_size(float width, float height) {
    application::get_instance().set_scene_size(width, height);
}
void set_scene_scale(float x, float y) {
    application::get_instance().set_scene_scale(x, y);
}

// The application object handles the address when there is one; otherwise the call goes straight
// to the Java bridge, so scripts can use it before the application object exists.
void open_url(const char* url) {
    if (engine::application* a = engine::application::shared_application())
        a->open_url(url);
    else
        openUrl(url);
}

// A count of 0 or less is ignored (1 / 0 would be an infinite interval).
void set_fps(int count) {
    if (count <= 0) return;
    // The interval is in seconds, and the count is made a float first because an integer division
    // would give 0 for any count above 1. For 60 the interval is about 0.0167.
    engine::director::get_instance().set_animation_interval(1.0f / float(count));
}

void set_app_script_function(const char* background, const char* foreground) {
    application::get_instance().set_script_function(background, foreground);
}

void set_app_script_function_ex(const char* restart, const char* back_key, const char* menu_key) {
    application::get_instance().set_script_function_ex(restart, back_key, menu_key);
}

void quit() {
    application::get_instance().quit();
}

// No condition is tested here: the call logs the message and then quits, so the script has to make
// the test itself.
void assert_quit(const char* message) {
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands. Null is logged as an empty text.
    clib::log::print_error("%s", message ? message : "");
    quit();
}

// Shares openLogin with open_platform_login; the one difference is that the text is fixed here and
// comes from the script there.
void open_other_login() {
    openLogin("0");
}
void open_platform_login(const char* text) {
    openLogin(text);
}
// The second number is accepted but has no effect. It stays in the signature so that calls with
// two arguments still match; calls with one argument come in through other_login_result_one.
void other_login_result(int code, int) {
    loginResult(code);
}
void open_agreements() {
    open_agreement();
}

// This goes to showPaymentView, while showPayment below goes to showPaymentUI. Both take seven
// arguments but mix numbers and texts in a different order, so the two calls can't be exchanged.
void open_other_paymentview(int a, const char* b, int c, const char* d, const char* e, int f, int g) {
    showPaymentView(a, b, c, d, e, f, g);
}

void showPayment(int a, int b, const char* c, const char* d, const char* e, const char* f, const char* g) {
    showPaymentUI(a, b, c, d, e, f, g);
}

void exec_java_event(int code, const char* text) {
    execEvent(code, text);
}
void wxShareText(int kind, const char* a, const char* b) {
    wxShareTextInterface(kind, a, b);
}
void wxShareUrl(int kind, const char* a, const char* b, const char* c) {
    wxShareUrlInterface(kind, a, b, c);
}
void hide_all() {
    sui::smanager::get_instance().hide_all();
}
// The number is compiled in, so scripts see a new one only after a rebuild.
int get_client_version() {
    return 326;
}

// A null name is stored as an empty text, so it replaces the earlier name. The callback setters in
// sbase.cpp differ: there null keeps what was stored.
void set_script_platform_call(const char* name) {
    application::get_instance().platform_call_script_ = name ? name : "";
}

void set_script_function_wx_share_result(const char* name) {
    application::get_instance().share_result_script_ = name ? name : "";
}

void other_login_result_one(int code) {
    other_login_result(code, 0);
}

// Callers ignore the returned 0 and go on as if the count were right, so the guard depends on
// raise_count leaving the native by a Lua error.
int check_none(lua_State* L, const char* name) {
    int got = lua_gettop(L);
    if (got != 0) raise_count(L, name, 0, 0, got);
    return 0;
}

// Gives two results, width then height, taken from the view's frame size and not from the design
// resolution or the scene.
int get_screen_size(lua_State* L) {
    check_none(L, "sapp.get_screen_size");
    const engine::size& s = engine::gl_view::shared_open_gl_view().get_frame_size();
    lua_pushnumber(L, s.width);
    lua_pushnumber(L, s.height);
    return 2;
}

// Without a scene both results are 0, so a script receives two numbers in either case and needs no
// nil test.
int get_scene_size(lua_State* L) {
    check_none(L, "sapp.get_scene_size");
    engine::scene* s = application::get_instance().get_scene();
    lua_pushnumber(L, s ? s->get_content_size().width : 0);
    lua_pushnumber(L, s ? s->get_content_size().height : 0);
    return 2;
}

// Without a scene the scale is reported as 0 and not as 1, so a script that divides by it has to
// test for 0 first.
int get_scene_scale(lua_State* L) {
    check_none(L, "sapp.get_scene_scale");
    engine::scene* s = application::get_instance().get_scene();
    lua_pushnumber(L, s ? s->get_scale_x() : 0);
    lua_pushnumber(L, s ? s->get_scale_y() : 0);
    return 2;
}

int get_supports_info(lua_State* L) {
    check_none(L, "sapp.get_supports_info");
    // The flags read at the last creation of the GL context (read now only when none was read yet).
    engine::configuration& c = engine::configuration::get_instance();
    if (!c.is_gathered()) c.gather_gpu_info();
    lua_newtable(L);
    lua_pushboolean(L, c.supports_pvrtc());
    // With the flag pushed on top, the table lies at -2. lua_setfield pops the flag, which puts
    // the table back on top for the next pair.
    lua_setfield(L, -2, "supports_pvrtc");
    lua_pushboolean(L, c.supports_atitc());
    lua_setfield(L, -2, "supports_atitc");
    lua_pushboolean(L, c.supports_s3tc());
    lua_setfield(L, -2, "supports_s3tc");
    lua_pushboolean(L, c.supports_etc());
    lua_setfield(L, -2, "supports_etc");
    return 1;
}

// The table's field as "int" when it is a number (or numeric string).
bool app_get_int_field(lua_State* L, const char* key, int& out) {
    lua_getfield(L, 1, key);
    bool ok = lua_isnumber(L, -1) != 0;
    // The output is written only on success, so a caller's earlier value survives a missing or
    // unsuitable field.
    if (ok) out = to_int32(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return ok;
}

// Stricter than the number helper: only a real boolean counts. A field holding 1 or the text
// "true" is treated as missing.
bool app_get_bool_field(lua_State* L, const char* key, bool& out) {
    lua_getfield(L, 1, key);
    bool ok = lua_isboolean(L, -1);
    if (ok) out = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return ok;
}

// A text value is copied into the stack buffer before the value is popped; a text that does not fit
// is skipped with a log line rather than cut.
bool app_get_string_field(lua_State* L, const char* key, char* out, std::size_t size) {
    lua_getfield(L, 1, key);
    bool ok = lua_isstring(L, -1) != 0;
    std::size_t length = 0;
    const char* value = ok ? lua_tolstring(L, -1, &length) : nullptr;
    // The terminating zero needs a byte too, so a length equal to the size is already too long.
    // The 1024-byte buffer of set_base_config takes texts of up to 1023 bytes.
    if (ok && length >= size) {
        clib::log::print_error("[sapp] set_base_config: %s is longer than %zu bytes, skipped", key, size - 1);
        ok = false;
    }
    // Lua ends its strings with a zero byte, and the extra byte copies it along: a text of 5 bytes
    // copies 6.
    if (ok) std::memcpy(out, value, length + 1);
    lua_pop(L, 1);
    return ok;
}

// Applies the settings found in the table one by one. A field that is missing or has the wrong
// type leaves its setting alone, so scripts may pass just the values they want to change.
int set_base_config(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) raise_count(L, "set_base_config", 1, 1, got);
    if (!lua_istable(L, 1)) raise_message(L, "set_base_config: argument is not table");
    // These variables are shared by the fields below. That works because a helper reports true
    // only after writing its output, and a value is used only after such a report.
    int n = 0;
    bool b = false;
    char text[1024];
    // Scripts have to use exactly this spelling of the key; under another spelling the field isn't
    // found and the setting stays as it is.
    if (app_get_int_field(L, "texure_factory_work_time", n))
        sui::texture_factory::get_instance().set_work_time(n);
    // Goes through set_fps, so an fps of 0 or less is ignored here as well.
    if (app_get_int_field(L, "fps", n)) set_fps(n);
    // The switch and its time budget are applied together or not at all: a table with only one of
    // the two fields changes neither.
    if (app_get_bool_field(L, "stexture_lazy_load", b) &&
        app_get_int_field(L, "stexture_lazy_work_time", n)) {
        sui::stexture_manager::get_instance().set_lazy(b);
        sui::stexture_manager::get_instance().set_lazy_budget(n);
    }
    if (app_get_int_field(L, "sfont_texture_lazy_destroy_time", n))
        sui::font_resources_manager::get_instance().keep_time = unsigned(n);
    if (app_get_string_field(L, "sfont_default_font_name", text, sizeof text))
        sui::font_resources_manager::get_instance().default_font_name = text;
    if (app_get_int_field(L, "sani_resource_lazy_destroy_time", n))
        sui::animated_resource_manager::get_instance().set_default_keep_time(unsigned(n));
    if (app_get_bool_field(L, "sui_filter_by_scene", b)) sui::smanager::get_instance().set_filter_by_scene(b);
    if (app_get_bool_field(L, "sui_filter_by_screen", b))
        sui::smanager::get_instance().set_filter_by_screen(b);
    if (app_get_string_field(L, "sui_default_ui_path", text, sizeof text))
        sui::smanager::get_instance().set_default_ui_path(text);
    app_get_bool_field(L, "sui_is_show_status_info", b);
    app_get_bool_field(L, "sui_is_show_director_status_info", b);
    // Drops whatever lies above the argument, so the table that was passed in becomes the single
    // result.
    lua_settop(L, 1);
    return 1;
}

module_decl sapp_module() {
    module_decl d;
    d.functions = {
        {"get_platform", bound_function<&get_platform, "get_platform">},
        {"get_platform_ext", bound_function<&get_platform_ext, "get_platform_ext">},
        {"set_content_scale_factory",
         bound_function<&set_content_scale_factory, "set_content_scale_factory">},
        {"set_design_resolution_size",
         bound_function<&set_design_resolution_size, "set_design_resolution_size">},
        {"set_scene_size", bound_function<&set_scene_size, "set_scene_size">},
        {"set_scene_scale", bound_function<&set_scene_scale, "set_scene_scale">},
        {"open_url", bound_function<&open_url, "open_url">},
        {"set_fps", bound_function<&set_fps, "set_fps">},
        {"set_app_script_function", bound_function<&set_app_script_function, "set_app_script_function">},
        {"set_app_script_function_ex",
         bound_function<&set_app_script_function_ex, "set_app_script_function_ex">},
        {"quit", bound_function<&quit, "quit">},
        {"assert_quit", bound_function<&assert_quit, "assert_quit">},
        {"open_other_login", bound_function<&open_other_login, "open_other_login">},
        {"open_platform_login", bound_function<&open_platform_login, "open_platform_login">},
        {"other_login_result",
         &overloaded<overload<"other_login_result", function_op<&other_login_result, "other_login_result">,
                              function_op<&other_login_result_one, "other_login_result">>>},
        {"open_agreements", bound_function<&open_agreements, "open_agreements">},
        {"open_other_paymentview", bound_function<&open_other_paymentview, "open_other_paymentview">},
        {"showPayment", bound_function<&showPayment, "showPayment">},
        {"exec_java_event", bound_function<&exec_java_event, "exec_java_event">},
        {"wxShareText", bound_function<&wxShareText, "wxShareText">},
        {"wxShareUrl", bound_function<&wxShareUrl, "wxShareUrl">},
        {"hide_all", bound_function<&hide_all, "hide_all">},
        {"get_client_version", bound_function<&get_client_version, "get_client_version">},
        {"set_script_platform_call", bound_function<&set_script_platform_call, "set_script_platform_call">},
        {"set_script_function_wx_share_result",
         bound_function<&set_script_function_wx_share_result, "set_script_function_wx_share_result">},
    };
    // The platform numbers mirror what get_platform returns, including 7 as its fallback, and the
    // resolution numbers mirror resolution_model. A change on one side has to be made on the
    // other.
    d.constants = {{"platform_windows", 0},     {"platform_linux", 1},     {"platform_maxos", 2},
                   {"platform_android", 3},     {"platform_iphone", 4},    {"platform_ipad", 5},
                   {"platform_black_berry", 6}, {"platform_other", 7},     {"resolution_exact_fit", 0},
                   {"resolution_no_border", 1}, {"resolution_show_all", 2}};
    // These functions work on the Lua stack directly, so they check their argument count
    // themselves and can give several results.
    d.natives = {
        {"get_screen_size", &get_screen_size},     {"get_scene_size", &get_scene_size},
        {"get_scene_scale", &get_scene_scale},     {"set_base_config", &set_base_config},
        {"get_supports_info", &get_supports_info},
    };
    return d;
}

}  // namespace

SWRAP_DEFINE_MODULE(sapp, sapp_module, "")

#include "bindings/smanager.h"

#include "bindings/sbase.h"
#include "bindings/sui_push.h"
#include "core/log.h"
#include "core/script_engine_boundary.h"
#include "sui/font_resources_manager.h"
#include "sui/font_util.h"
#include "sui/reload_texture_manager.h"
#include "sui/stexture_manager.h"
#include "sui/texture_factory.h"

namespace {

using sui::sbase;
using sui::smanager;
using swrap::bound_function;

smanager* smanager_get_instance() {
    return &smanager::get_instance();
}
unsigned smanager_get_cur_time() {
    return smanager::get_cur_time();
}
void sprint(const char*) {}
// The text in GBK to the log; nil writes nothing.
void sprint_ex(const char* text) {
    if (!text) return;
    clib::string gbk;
    sui::convert(text, gbk, "UTF-8", "GBK");
    clib::log::print_error("%s", gbk.c_str());
}
void set_font_lazy_destroy_time(unsigned ms) {
    sui::font_resources_manager::get_instance().keep_time = ms;
}
void set_default_font_name(const char* name) {
    if (name) sui::font_resources_manager::get_instance().default_font_name = name;
}
void set_stexture_enable_lazy(bool on, int budget_ms) {
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    textures.set_lazy(on);
    textures.set_lazy_budget(budget_ms);
}
void set_tex_factory_time(int ms) {
    sui::texture_factory::get_instance().set_work_time(ms);
}
int get_tex_factory_time() {
    return sui::texture_factory::get_instance().get_work_time();
}
void reload_all_textures() {
    sui::reload_texture_manager::get_instance().reload_all_textures();
}
void smooth_reload_all_textures(int budget_ms, const char* progress, const char* complete) {
    sui::reload_texture_manager::get_instance().smooth_reload_all_textures(budget_ms, progress, complete);
}

// Methods without an effect of their own.
void set_is_show_status(smanager*, bool) {}
void set_is_show_director_status(smanager*, bool) {}
void set_script_name(smanager*, const char*) {}
// Without an index: the end of the normal layer.
bool show_sui_last(smanager* m, sbase* w) {
    return m->show_sui(w, 0xFFFFFFFFu);
}
// Pushes the widget a UI library call handed over (one reference for the caller) and gives that
// reference back: the script's object then holds the widget alone. No value for none.
int push_handed_over(lua_State* L, sbase* w) {
    if (!w) return 0;
    int pushed = swrap::lua_push_sbase(L, w);
    w->del_ref();
    return pushed;
}

// A string argument: a number as its text, anything else (nil, missing) as none.
const char* text_arg(lua_State* L, int index) {
    return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

// load_lib(path): a new widget of the library element, or no value (the manager logs the failure).
int load_lib(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) swrap::raise_count(L, "sui::smanager::load_lib", 1, 1, got);
    const char* path = text_arg(L, 1);
    if (!path) return 0;
    return push_handed_over(L, smanager::get_instance().load_lib(path));
}

// down_lib(path, read [, progress]): the widget when its library is here; else no value, and the
// library is fetched (the read function gets the widget when it has arrived).
int down_lib(lua_State* L) {
    int got = lua_gettop(L);
    if (got < 2 || got > 3) swrap::raise_count(L, "sui::smanager::down_lib", 2, 3, got);
    const char* path = text_arg(L, 1);
    if (!path) return 0;
    sbase* w = smanager::get_instance().down_lib(path, text_arg(L, 2), got == 3 ? text_arg(L, 3) : nullptr);
    return push_handed_over(L, w);
}

// get_stexture_enable_lazy(): the lazy switch and the per-frame budget.
int get_stexture_enable_lazy(lua_State* L) {
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    if (!lua_checkstack(L, 2)) return 0;
    lua_pushboolean(L, textures.get_lazy());
    lua_pushnumber(L, textures.get_lazy_budget());
    return 2;
}

void* smanager_to_sabstract(void* p) {
    return static_cast<sui::sabstract*>(static_cast<smanager*>(p));
}

swrap::class_record smanager_class{
    "smanager",
    &swrap::type_of<smanager>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD_AS(sui::smanager, set_is_show_status, &set_is_show_status),
        SWRAP_METHOD_AS(sui::smanager, set_is_show_director_status, &set_is_show_director_status),
        SWRAP_OVERLOAD(sui::smanager, show_sui, SWRAP_VARIANT(sui::smanager, show_sui, &smanager::show_sui),
                       SWRAP_VARIANT(sui::smanager, show_sui, &show_sui_last)),
        SWRAP_METHOD(sui::smanager, hide_sui),
        SWRAP_METHOD(sui::smanager, unload_lib),
        SWRAP_METHOD(sui::smanager, set_default_ui_path),
        SWRAP_METHOD_AS(sui::smanager, set_script_name, &set_script_name),
        SWRAP_METHOD(sui::smanager, set_event_script),
        SWRAP_METHOD(sui::smanager, drag_start),
        SWRAP_METHOD(sui::smanager, set_script_touch_only),
        SWRAP_METHOD(sui::smanager, clear_script_touch_only),
        SWRAP_METHOD(sui::smanager, clear_all_script_touch_only),
        SWRAP_METHOD(sui::smanager, set_draw_only),
        SWRAP_METHOD(sui::smanager, clear_event),
        SWRAP_METHOD(sui::smanager, get_script_touch_only),
        SWRAP_METHOD(sui::smanager, get_draw_only),
    },
    {},
    {{&swrap::type_of<sui::sabstract>(), &smanager_to_sabstract}},
};

swrap::module_decl smanager_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<smanager>(), &swrap::type_of<sui::sabstract>(), &swrap::type_of<sbase>()};
    m.classes = {&smanager_class};
    m.functions = {
        {"smanager_get_instance", bound_function<&smanager_get_instance, "smanager_get_instance">},
        {"smanager_get_cur_time", bound_function<&smanager_get_cur_time, "smanager_get_cur_time">},
        {"sprint", bound_function<&sprint, "sprint">},
        {"sprint_ex", bound_function<&sprint_ex, "sprint_ex">},
        {"set_font_lazy_destroy_time",
         bound_function<&set_font_lazy_destroy_time, "set_font_lazy_destroy_time">},
        {"set_default_font_name", bound_function<&set_default_font_name, "set_default_font_name">},
        {"set_stexture_enable_lazy", bound_function<&set_stexture_enable_lazy, "set_stexture_enable_lazy">},
        {"set_tex_factory_time", bound_function<&set_tex_factory_time, "set_tex_factory_time">},
        {"get_tex_factory_time", bound_function<&get_tex_factory_time, "get_tex_factory_time">},
        {"reload_all_textures", bound_function<&reload_all_textures, "reload_all_textures">},
        {"smooth_reload_all_textures",
         bound_function<&smooth_reload_all_textures, "smooth_reload_all_textures">},
    };
    m.natives = {
        {"load_lib", &clib::script_boundary<&load_lib>},
        {"down_lib", &clib::script_boundary<&down_lib>},
        {"get_stexture_enable_lazy", &get_stexture_enable_lazy},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(smanager, smanager_module, "")

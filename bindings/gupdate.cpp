#include "bindings/gupdate.h"

#include <cstring>

#include "bindings/swrap.h"
#include "core/log.h"
#include "core/memory_allocator.h"
#include "core/script_engine_boundary.h"
#include "net/supdate/update.h"
#include "net/supdate/update_manager.h"

namespace {

using swrap::bound_function;

// The operation value that the scripts' check_op sends.
constexpr unsigned script_op_value = 129;

clib::net_manager* net_manager_ = nullptr;

supdate::update_manager& um() {
    return supdate::update_manager::instance();
}

bool is_sui(const char* name) {
    return name && std::strcmp(name, supdate::sui_tag) == 0;
}

// The UI library downloader's tag may not come from a script: its files would never reach one.
bool reserved(const char* op, const char* progress, const char* complete) {
    if (!is_sui(progress) && !is_sui(complete)) return false;
    clib::log::print_error("[gupdate] %s: the name %s is reserved", op, supdate::sui_tag);
    return true;
}

void create(const char* host, const char* port, const char* net_state) {
    um().create(net_manager_, host, port, net_state);
}
void reconnect() {
    um().reconnect();
}
void disconnect() {
    um().disconnect();
}
void set_device_id(unsigned int id) {
    um().set_device_id(id);
}
void set_channel_id(unsigned int id) {
    um().set_channel_id(int(id));
}
void check_op(unsigned int last, const char* progress, const char* complete, const char* op_return) {
    if (reserved("check_op", progress, complete)) return;
    um().check_op(script_op_value, last, progress, complete, op_return);
}
void add_down(const char* name, unsigned char level, const char* progress, const char* complete) {
    if (reserved("add_down", progress, complete)) return;
    um().add(name, level, progress, complete);
}
bool change_level(unsigned int id, unsigned int level) {
    return um().change_level(id, level);
}
bool remove_by_groupid(unsigned int id) {
    return um().remove_by_groupid(id);
}
void remove_all() {
    um().remove_all();
}
bool start_auto_update() {
    return um().start_auto_update();
}
unsigned int get_speed() {
    return static_cast<unsigned int>(um().get_speed());
}
void speed_statistics_data(unsigned char count, unsigned int length) {
    um().speed_statistics_data(count, length);
}
void set_error_script(const char* name) {
    um().set_error_script(name);
}
void set_use_http(bool) {}
void set_default_url(const char*) {}

// The checks shared by add_down_group and http_add_group: 3 or 4 arguments, a level that is a
// non-negative number, two names that are strings, numbers or nil. Raises (nothing with a destructor
// is alive here); returns the level cut to 8 bits.
unsigned char check_group_args(lua_State* L, const char* op) {
    int got = lua_gettop(L);
    if (got < 3 || got > 4) swrap::raise_count(L, op, 3, 4, got);
    if (!lua_isnumber(L, 1)) swrap::raise_kind(L, op, 1, "unsigned char", 1);
    for (int i = 2; i <= 3; ++i)
        if (!lua_isstring(L, i) && !lua_isnil(L, i)) swrap::raise_kind(L, op, i, "char const *", i);
    if (!(lua_tonumber(L, 1) >= 0)) swrap::raise_negative(L);
    return static_cast<unsigned char>(swrap::to_uint32(lua_tonumber(L, 1)));
}

// Queues the readable entries of the file list (argument 4) as one group of the level at argument 1
// (checked and cut by add_down_group).
int queue_group(lua_State* L) {
    const auto level = static_cast<unsigned char>(lua_tonumber(L, 1));
    const char* progress = lua_isnil(L, 2) ? nullptr : lua_tostring(L, 2);
    const char* complete = lua_isnil(L, 3) ? nullptr : lua_tostring(L, 3);
    if (reserved("add_down_group", progress, complete)) return 0;
    if (!lua_istable(L, 4)) {
        clib::log::print_error("[gupdate] add_down_group: no file list");
        return 0;
    }
    clib::vector<clib::string> paths;
    lua_pushnil(L);
    while (lua_next(L, 4)) {
        // Entries under number keys whose value is a string or a number; a copy is converted, so that
        // the walk's key stays as it is.
        if (lua_type(L, -2) == LUA_TNUMBER && lua_isstring(L, -1)) {
            lua_pushvalue(L, -1);
            std::size_t n = 0;
            const char* text = lua_tolstring(L, -1, &n);
            paths.emplace_back(text, n);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    um().add(paths, level, progress, complete);
    return 0;
}

int add_down_group(lua_State* L) {
    const unsigned char level = check_group_args(L, "add_down_group");
    lua_pushnumber(L, level);
    lua_replace(L, 1);
    return clib::script_boundary<&queue_group>(L);
}

int http_add_group(lua_State* L) {
    check_group_args(L, "http_add_group");
    return 0;
}

swrap::module_decl gupdate_module() {
    swrap::module_decl m;
    m.functions = {
        {"create", bound_function<&create, "create">},
        {"reconnect", bound_function<&reconnect, "reconnect">},
        {"disconnect", bound_function<&disconnect, "disconnect">},
        {"set_device_id", bound_function<&set_device_id, "set_device_id">},
        {"set_channel_id", bound_function<&set_channel_id, "set_channel_id">},
        {"check_op", bound_function<&check_op, "check_op">},
        {"add_down", bound_function<&add_down, "add_down">},
        {"change_level", bound_function<&change_level, "change_level">},
        {"remove_by_groupid", bound_function<&remove_by_groupid, "remove_by_groupid">},
        {"remove_all", bound_function<&remove_all, "remove_all">},
        {"start_auto_update", bound_function<&start_auto_update, "start_auto_update">},
        {"get_speed", bound_function<&get_speed, "get_speed">},
        {"speed_statistics_data", bound_function<&speed_statistics_data, "speed_statistics_data">},
        {"set_error_script", bound_function<&set_error_script, "set_error_script">},
        {"set_use_http", bound_function<&set_use_http, "set_use_http">},
        {"set_default_url", bound_function<&set_default_url, "set_default_url">},
    };
    m.natives = {
        {"add_down_group", &add_down_group},
        {"http_add_group", &http_add_group},
    };
    return m;
}

}  // namespace

void gupdate_set_net_manager(clib::net_manager* manager) {
    net_manager_ = manager;
}

SWRAP_DEFINE_MODULE(gupdate, gupdate_module, "")

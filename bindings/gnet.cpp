/*
 * Opens network sessions for scripts and passes their remote calls to the bridge installed in the
 * module registry. Connecting needs the net manager from gnet_set_net_manager, while send and
 * set_net_event need the bridge from gnet_install_net_process. Until these are in place the calls
 * answer with a null session or false, not with an error. Both setters and the installer act on
 * process-wide state.
 */
#include "bindings/gnet.h"

#include "core/object.h"
#include "net/client.h"
#include "net/net_manager.h"
#include "net/netprocess.h"
#include "net/snet/nmodule_manager.h"

namespace {

using namespace swrap;

clib::net_manager* net_manager_ = nullptr;
const char* (*mac_source_)() = nullptr;

clib::snet::nmodule_manager& registry() {
    return clib::snet::nmodule_manager::get_instance();
}

clib::netprocess* bridge() {
    // The cast gives null both when no processor is installed and when it is of another kind, so
    // callers have one test for either case.
    return dynamic_cast<clib::netprocess*>(registry().get_process());
}

const char* get_mac() {
    const char* mac = mac_source_ ? mac_source_() : nullptr;
    return mac ? mac : "";
}

adopted<clib::session> open_session(const char* host, const char* port, bool async) {
    if (!host || !*host || !port || !*port || !net_manager_) return {nullptr};
    clib::client* c = net_manager_->create_client(&registry());
    if (!c) return {nullptr};
    // create_client hands over one reference. A failed connect must give it back here, while on
    // success it passes to the script object through adopted, without a del_ref.
    if (!(async ? c->asyc_connect(host, port) : c->connect(host, port))) {
        c->del_ref();
        return {nullptr};
    }
    return {c};
}

adopted<clib::session> async_connect(const char* host, const char* port) {
    return open_session(host, port, true);
}

adopted<clib::session> connect(const char* host, const char* port) {
    return open_session(host, port, false);
}

bool close(clib::session* s) {
    if (!s) return false;
    s->close();
    return true;
}

bool set_net_event(const char* connection, const char* error, const char* close_name, const char* time_out) {
    clib::netprocess* p = bridge();
    if (!p) return false;
    // The script's argument order differs from the bridge's: the names a, b, c, d arrive as a, c,
    // b, d, because set_event takes the close name before the error name.
    p->set_event(connection, close_name, error, time_out);
    return true;
}

bool set_net_event3(const char* connection, const char* error, const char* close_name) {
    return set_net_event(connection, error, close_name, nullptr);
}

bool load_des(const char* path, bool binary) {
    return path && registry().load(path, binary);
}

bool asyc_load_des(const char* path, bool binary) {
    return path && registry().load_asyc(path, binary);
}

int send(lua_State* L) {
    type_record& session_type = type_of<clib::session>();
    // nil is let through beside userdata. The raise calls leave by a Lua error, so keep objects
    // with destructors out of this function.
    if (!lua_isuserdata(L, 1) && !lua_isnil(L, 1)) raise_kind(L, "send", 1, session_type.text, 1);
    if (!lua_isnumber(L, 2)) raise_kind(L, "send", 2, "unsigned int", 2);
    bool ok = true;
    auto* s = static_cast<clib::session*>(to_object(L, 1, session_type, ok));
    if (!ok) raise_kind(L, "send", 1, session_type.text, 1);
    double id = lua_tonumber(L, 2);
    // Written as a negated comparison so that NaN is refused too; id < 0 would let it pass.
    if (!(id >= 0)) raise_negative(L);
    clib::netprocess* p = bridge();
    lua_pushboolean(L, p && p->send(s, to_uint32(id), L));
    return 1;
}

int url_to_ip(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) raise_count(L, "url_to_ip", 1, 1, got);
    if (!lua_isstring(L, 1) && !lua_isnil(L, 1)) raise_kind(L, "url_to_ip", 1, "char const *", 1);
    lua_pushstring(L, "");
    return 1;
}

// The script's get_id runs get_key. No constructor is bound, so scripts obtain sessions from the
// connect functions or from the bridge's pusher.
class_record session_class{
    "session",
    &type_of<clib::session>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD_AS(clib::session, get_id, &clib::session::get_key),
        SWRAP_METHOD(clib::session, set_time_out),
        SWRAP_METHOD(clib::session, get_time_out),
        {"__gc", &release_collector<clib::session, "clib::session::__gc">},
    },
    {},
    {},
};

module_decl gnet_module() {
    module_decl d;
    d.types = {&type_of<clib::session>()};
    d.classes = {&session_class};
    d.functions = {
        {"get_mac", bound_function<&get_mac, "get_mac">},
        {"async_connect", bound_function<&async_connect, "async_connect">},
        {"connect", bound_function<&connect, "connect">},
        {"close", bound_function<&close, "close">},
        {"set_net_event", &overloaded<overload<"set_net_event", function_op<&set_net_event, "set_net_event">,
                                               function_op<&set_net_event3, "set_net_event">>>},
        {"load_des", bound_function<&load_des, "load_des">},
        {"asyc_load_des", bound_function<&asyc_load_des, "asyc_load_des">},
    };
    d.natives = {
        {"send", &send},
        {"url_to_ip", &url_to_ip},
    };
    return d;
}

}  // namespace

SWRAP_DEFINE_MODULE(gnet, gnet_module, "")

void gnet_set_net_manager(clib::net_manager* manager) {
    net_manager_ = manager;
}

void gnet_set_mac_source(const char* (*source)()) {
    mac_source_ = source;
}

void gnet_push_session(lua_State* L, clib::session* s) {
    push(L, s);
}

void gnet_install_net_process() {
    // p drops its reference on return, after the registry has been given the bridge. Event names
    // are stored through the bridge in place at the time, so install it before calling
    // set_net_event.
    auto p = clib::ref_ptr<clib::netprocess>::adopt(new clib::netprocess(&gnet_push_session));
    registry().set_process(p.get());
}

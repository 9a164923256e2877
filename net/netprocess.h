// clib::netprocess: the script remote-call bridge, the one processor of the module registry. A script's
// call is encoded into a package, one tagged value per declared parameter of the call's function; a
// received call is decoded into Lua values and passed to the script function named "module.function"
// in the engine "appclient_script"; the events of the registry's sessions (connection, close, error,
// time-out) call the script functions whose dotted names the scripts set with set_event.
//
// Values cross by the declared parameter on the way out (structs as maps keyed by field index, lists as
// lists) and by the received type on the way in (structs as tables keyed by field name, lists as
// arrays). Nesting is bounded by clib::max_decode_depth both ways and a table that contains itself is
// refused, so no package and no script value can exhaust the stack.
//
// Ownership: reference counted; the registry holds one reference on its processor.
// Threading: main thread only (script calls and the net manager's frame update); the Lua state is not
// locked.
#pragma once

#include <cstdint>
#include <lua.hpp>

#include "core/memory_allocator.h"
#include "core/sio_data.h"
#include "net/snet/niprocess.h"
#include "net/snet/nmodule_manager.h"
#include "net/snet/nparam.h"
#include "net/snet/nstruct.h"

namespace clib {

class netprocess : public snet::niprocess {
public:
    // Pushes a session as the script's session object holding one reference of its own (nil for null).
    using session_pusher = void (*)(lua_State*, session*);

    // A bridge over the given registries; events push sessions with push (nil when null).
    explicit netprocess(session_pusher push,
                        snet::nmodule_manager& modules = snet::nmodule_manager::get_instance(),
                        snet::nstruct_manager& structs = snet::nstruct_manager::get_instance());

    // Encodes the arguments at stack index 3 on as the call of the function with message id and hands
    // the package to the session. False for a null session, an id no module and function carry, a value
    // that cannot be encoded (a table that contains itself, nesting too deep), or when the session
    // refuses the package.
    bool send(session* s, std::uint32_t id, lua_State* L);
    // Each non-null name replaces the corresponding one; an empty name makes that event call nothing.
    void set_event(const char* connection, const char* close, const char* error, const char* time_out);

    bool process(session* s, npackage* p, std::uint32_t id, snet::nmodule* m, snet::nfunction* f) override;
    bool connection(session* s) override;
    bool close(session* s) override;
    bool error(session* s, int bits) override;
    bool time_out(session* s) override;

    const clib::string& connection_name() const { return connection_name_; }
    const clib::string& close_name() const { return close_name_; }
    const clib::string& error_name() const { return error_name_; }
    const clib::string& time_out_name() const { return time_out_name_; }

private:
    // Tables being converted, outermost first, to refuse a table met again inside itself.
    struct table_path;

    bool format_package(npackage* p, const snet::nfunction& f, lua_State* L);
    bool format_data(const snet::nparam& param, lua_State* L, int index, bool top, table_path& path,
                     sio_data& out);
    bool format_map(const snet::nparam& param, lua_State* L, int index, table_path& path, sio_data& out);
    bool format_list(const snet::nparam& param, lua_State* L, int index, table_path& path, sio_data& out);

    // Reads the next value of the body and pushes it; false (pushed) when the body holds no further
    // readable value.
    void push_to_lua(lua_State* L, npackage* p, const snet::nparam& param, bool& more);
    void push_data(lua_State* L, const sio_data_buf& value, const snet::nparam& param, int depth);
    void push_map(lua_State* L, const sio_data_buf& value, const snet::nparam& param, int depth);
    void push_list(lua_State* L, const sio_data_buf& value, const snet::nparam& param, int depth);

    bool call_event(const clib::string& name, session* s, const int* bits);

    session_pusher push_session_;
    snet::nmodule_manager& modules_;
    snet::nstruct_manager& structs_;
    clib::string connection_name_;
    clib::string close_name_;
    clib::string error_name_;
    clib::string time_out_name_;
};

}  // namespace clib

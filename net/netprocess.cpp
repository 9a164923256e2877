/*
 * Translates between Lua values and the tagged values of a package body, guided by the declared
 * parameters of the called function. On the way out, send looks the function up by message id,
 * format_package walks its parameters, and format_data, format_map and format_list recurse through
 * the script's tables while sharing one table_path. On the way in, process builds the script
 * function's name and push_to_lua reads one value per parameter, with push_data, push_map and
 * push_list recursing through received containers. Session events skip the encoding and go through
 * call_event with the names stored by set_event.
 */
#include "net/netprocess.h"

#include <cstring>

#include "core/limits.h"
#include "core/log.h"
#include "core/script_engine.h"
#include "core/script_engine_callback.h"
#include "core/sdata_map.h"
#include "core/singleton.h"
#include "core/sio_list.h"
#include "core/sio_lua.h"
#include "net/npackage.h"
#include "net/session.h"
#include "net/snet/nfunction.h"
#include "net/snet/nmodule.h"

namespace clib {

// Holds the ancestors of the table being converted, not every table seen: leave pops a table once
// it is done, so the same table may appear in two sibling fields but not inside itself. One
// instance serves all parameters of a call, so the byte count keeps growing from one argument to
// the next.
struct netprocess::table_path {
    const void* tables[max_decode_depth];
    int depth = 0;

    // False, logged, when the table is already being converted or the nesting is too deep.
    bool enter(const void* table) {
        for (int i = 0; i < depth; ++i) {
            if (tables[i] == table) {
                log::print_error("[net] send refused: a table contains itself");
                return false;
            }
        }
        if (depth >= max_decode_depth) {
            log::print_error("[net] send refused: tables nested deeper than %d", max_decode_depth);
            return false;
        }
        tables[depth++] = table;
        return true;
    }
    void leave() { --depth; }

    // Bytes the encoding has produced so far, nested containers counted at each level that holds them;
    // false, logged, once they pass clib::max_encode_budget (tables shared many times over).
    std::uint64_t spent = 0;
    // A 40-byte element pushed to a list counts 40 there, and counts again when that list is
    // written into an enclosing map. A table referenced from ten fields is encoded and charged ten
    // times, which is how a small script value with heavy sharing reaches the limit although its
    // nesting is shallow.
    bool charge(std::size_t n) {
        spent += n;
        if (spent <= max_encode_budget) return true;
        log::print_error("[net] send refused: the encoding passes %llu bytes",
                         static_cast<unsigned long long>(max_encode_budget));
        return false;
    }
};

namespace {

// Turns an index relative to the top into a fixed one, since the conversions push keys and values
// that would shift it: with 5 values on the stack, -1 becomes 5 and stays valid after further
// pushes. Meant for ordinary stack slots, not pseudo-indices.
int absolute(lua_State* L, int index) {
    return index < 0 ? lua_gettop(L) + index + 1 : index;
}

const snet::nparam* field_named(const snet::nstruct& s, const char* name) {
    for (const snet::nparam& p : s.params())
        if (p.name == name) return &p;
    return nullptr;
}

const snet::nparam* field_indexed(const snet::nstruct& s, std::int64_t index) {
    for (const snet::nparam& p : s.params())
        if (p.index == index) return &p;
    return nullptr;
}

// A map key as an integer; false for keys that are not integers.
bool integer_key(const sio_data& key, std::int64_t& out) {
    switch (key.type) {
        case SIO_CHAR: {
            char v;
            key.read_payload(v);
            // Plain char is unsigned on some platforms; the cast makes the byte 0xFF read as -1 on
            // all of them.
            out = static_cast<signed char>(v);
            return true;
        }
        case SIO_SHORT: {
            short v;
            key.read_payload(v);
            out = v;
            return true;
        }
        case SIO_INT: {
            int v;
            key.read_payload(v);
            out = v;
            return true;
        }
        case SIO_UCHAR:
        case SIO_USHORT:
        case SIO_UINT:
            out = static_cast<std::int64_t>(key.value);
            return true;
        default:
            return false;
    }
}

}  // namespace

netprocess::netprocess(session_pusher push, snet::nmodule_manager& modules, snet::nstruct_manager& structs)
    : push_session_(push), modules_(modules), structs_(structs) {}

// Attaches the header before encoding, so each write to the body also updates the total length.
// When an argument cannot be encoded, the partly filled package is dropped here and the session
// never sees it.
bool netprocess::send(session* s, std::uint32_t id, lua_State* L) {
    if (!s || !L) return false;
    snet::nmodule* m = modules_.find_module(id);
    if (!m) return false;
    snet::nfunction* f = m->get_function(id);
    if (!f) return false;
    auto p = ref_ptr<npackage>::adopt(s->create_package());
    auto h = ref_ptr<npackage_header>::adopt(s->create_package_header());
    if (!p || !h) return false;
    h->message_id = id;
    p->set_header(h.get());
    if (!format_package(p.get(), *f, L)) return false;
    return s->send(p.get());
}

void netprocess::set_event(const char* connection, const char* close, const char* error,
                           const char* time_out) {
    if (connection) connection_name_ = connection;
    if (close) close_name_ = close;
    if (error) error_name_ = error;
    if (time_out) time_out_name_ = time_out;
}

bool netprocess::format_package(npackage* p, const snet::nfunction& f, lua_State* L) {
    const auto& params = f.params();
    // Makes every argument index up to the last parameter's acceptable (absent ones read as none).
    if (!lua_checkstack(L, static_cast<int>(params.size()) + 8)) {
        log::print_error("[net] send refused: %zu parameters exceed the script stack", params.size());
        return false;
    }
    table_path path;
    // Arguments are matched to parameters by position: a function with two parameters reads stack
    // indices 3 and 4.
    int index = 3;
    for (const snet::nparam& param : params) {
        sio_data value;
        if (!format_data(param, L, index++, true, path, value)) return false;
        if (!value.serializ(p)) return false;
    }
    return true;
}

// The top flag separates a list from its elements, because both are described by the same param.
// With top set, a list parameter goes to format_list; that passes each element back with top
// false, so the element is encoded by its struct or scalar type instead of being taken for another
// list.
bool netprocess::format_data(const snet::nparam& param, lua_State* L, int index, bool top, table_path& path,
                             sio_data& out) {
    if (top && param.is_list()) return format_list(param, L, index, path, out);
    if (param.type == snet::nparam_type_struct) return format_map(param, L, index, path, out);
    // An argument that does not convert is sent as false rather than skipped, so the values after
    // it keep their positions for the receiver.
    if (!sio_scalar_from_lua(L, index, param.type, out)) out = sio_data(false);
    return true;
}

// Walks the table's own entries and looks each key up in the struct, so keys without a matching
// field are left out and fields absent from the table are not written. An argument that is not a
// table, or a struct name that is not registered, gives an empty map and not a failure.
bool netprocess::format_map(const snet::nparam& param, lua_State* L, int index, table_path& path,
                            sio_data& out) {
    auto map = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
    if (!map) return false;
    const snet::nstruct* st = param.is_struct() ? structs_.find(param.type_name) : nullptr;
    if (lua_istable(L, index) && st) {
        index = absolute(L, index);
        if (!path.enter(lua_topointer(L, index))) return false;
        if (!lua_checkstack(L, 4)) return false;
        bool ok = true;
        lua_pushnil(L);
        while (lua_next(L, index)) {
            // The type is tested first because lua_tostring changes a numeric key into a string in
            // place, which would confuse the following lua_next.
            const snet::nparam* field =
                lua_type(L, -2) == LUA_TSTRING ? field_named(*st, lua_tostring(L, -2)) : nullptr;
            if (field) {
                sio_data value;
                const std::size_t before = map->get_data_size();
                ok = format_data(*field, L, lua_gettop(L), true, path, value) &&
                     map->write(sio_data(static_cast<int>(field->index)), value) &&
                     path.charge(map->get_data_size() - before);
                if (!ok) {
                    // Both key and value go, as no further lua_next will consume the key; the
                    // normal path pops only the value and keeps the key for the next step.
                    lua_pop(L, 2);
                    break;
                }
            }
            lua_pop(L, 1);
        }
        path.leave();
        if (!ok) return false;
    }
    out = sio_data(static_cast<sdata_map*>(map.get()));
    return true;
}

// Encodes elements 1 to the table's length without metamethods; other keys are ignored. Anything
// but a table gives an empty list, so the parameter still takes its place in the body.
bool netprocess::format_list(const snet::nparam& param, lua_State* L, int index, table_path& path,
                             sio_data& out) {
    auto list = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
    if (!list) return false;
    if (lua_istable(L, index)) {
        index = absolute(L, index);
        if (!path.enter(lua_topointer(L, index))) return false;
        if (!lua_checkstack(L, 2)) return false;
        bool ok = true;
        std::size_t length = lua_objlen(L, index);
        for (std::size_t i = 1; ok && i <= length; ++i) {
            lua_rawgeti(L, index, static_cast<int>(i));
            sio_data value;
            const std::size_t before = list->get_data_size();
            ok = format_data(param, L, lua_gettop(L), false, path, value) && list->push(value) &&
                 path.charge(list->get_data_size() - before);
            lua_pop(L, 1);
        }
        path.leave();
        if (!ok) return false;
    }
    out = sio_data(static_cast<sio_list*>(list.get()));
    return true;
}

// The result tells whether the script function was reached, as reported by call_script_callback.
// The body is decoded inside the callback, straight onto the Lua stack.
bool netprocess::process(session* s, npackage* p, std::uint32_t, snet::nmodule* m, snet::nfunction* f) {
    if (!f || !s || !m || !p) return false;
    if (!singleton<script_engine_manager>::get_instance().get_engine(app_script_engine_name)->get_vm())
        return false;
    // This call carries scene data the client does not take through the scripts.
    if (m->get_name() == "scene" && f->get_name() == "get_scene_data_info") return true;
    clib::string name = m->get_name();
    name += ".";
    name += f->get_name();
    const auto& params = f->params();
    int count = static_cast<int>(params.size());
    bool reached = false;
    call_script_callback(
        name.c_str(),
        [&](lua_State* L) {
            if (!lua_checkstack(L, count + 8)) {
                log::print_error("[net] %s: %d parameters exceed the script stack", name.c_str(), count);
                return 0;
            }
            bool more = true;
            for (const snet::nparam& param : params) push_to_lua(L, p, param, more);
            // Holds because push_to_lua pushes one value for each parameter, even when the body
            // has run out.
            return count;
        },
        script_result_success, script_endings_plain, &reached);
    return reached;
}

// Once a read fails, more stays false for the rest of the call, so later parameters are not read
// from a stream whose position is no longer known. With three parameters and a body of one value,
// the script gets that value, false, false.
void netprocess::push_to_lua(lua_State* L, npackage* p, const snet::nparam& param, bool& more) {
    sio_data_buf value;
    more = more && p->avaible() > 0 && value.unserializ(p);
    if (!more) {
        lua_pushboolean(L, 0);
        return;
    }
    push_data(L, value, param, 0);
}

// The received type picks the conversion; param only supplies the struct and list information
// needed for containers.
void netprocess::push_data(lua_State* L, const sio_data_buf& value, const snet::nparam& param, int depth) {
    if (push_sio_scalar(L, value)) return;
    switch (value.type) {
        case SIO_BYTES: {
            unsigned length = 0;
            const unsigned char* data = value.get_bytes(length);
            lua_pushlstring(L, data ? reinterpret_cast<const char*>(data) : "", length);
            return;
        }
        case SIO_MAP:
            push_map(L, value, param, depth);
            return;
        case SIO_LIST:
            push_list(L, value, param, depth);
            return;
        default:  // a pointer means nothing in another process
            lua_pushnil(L);
            return;
    }
}

// The table is pushed before any check, so callers find one value on the stack even when the
// struct is unknown or the depth limit is reached; the table is then left empty.
void netprocess::push_map(lua_State* L, const sio_data_buf& value, const snet::nparam& param, int depth) {
    lua_newtable(L);
    const snet::nstruct* st = param.is_struct() ? structs_.find(param.type_name) : nullptr;
    sdata_map_reader* reader = value.get_map_reader();
    if (!st || !reader || depth >= max_decode_depth || !lua_checkstack(L, 4)) return;
    sio_data_buf key;
    sio_data_buf entry;
    while (reader->next(key, entry)) {
        std::int64_t index = 0;
        const snet::nparam* field = integer_key(key, index) ? field_indexed(*st, index) : nullptr;
        // Entries whose key is not an integer or matches no declared field are skipped, and the
        // rest of the map is still read.
        if (!field) continue;
        push_data(L, entry, *field, depth + 1);
        lua_setfield(L, -2, field->name.c_str());
    }
}

// Elements are pushed with the list's own param, so struct elements find their field names through
// it. As in push_map, a refused list becomes an empty table.
void netprocess::push_list(lua_State* L, const sio_data_buf& value, const snet::nparam& param, int depth) {
    lua_newtable(L);
    sio_list_reader* reader = value.get_list_reader();
    if (!param.is_list() || !reader || depth >= max_decode_depth || !lua_checkstack(L, 4)) return;
    sio_data_buf entry;
    int n = 1;
    while (reader->next(entry)) {
        push_data(L, entry, param, depth + 1);
        // The position advances even when the element was pushed as nil, so later elements keep
        // their received positions.
        lua_rawseti(L, -2, n++);
    }
}

// The script function gets the session key and the session object, plus the error bits when bits
// is not null. The return value of the lambda must match the number of values pushed.
bool netprocess::call_event(const clib::string& event_name, session* s, const int* bits) {
    if (!s || event_name.empty()) return false;
    // A copy: the called function may set new names while it runs.
    clib::string name = event_name;
    return call_script_callback(
        name.c_str(),
        [&](lua_State* L) {
            lua_pushnumber(L, s->get_key());
            if (push_session_)
                push_session_(L, s);
            else
                lua_pushnil(L);
            if (!bits) return 2;
            lua_pushnumber(L, *bits);
            return 3;
        },
        script_result_success, script_endings_plain);
}

bool netprocess::connection(session* s) {
    return call_event(connection_name_, s, nullptr);
}

bool netprocess::close(session* s) {
    return call_event(close_name_, s, nullptr);
}

bool netprocess::error(session* s, int bits) {
    return call_event(error_name_, s, &bits);
}

bool netprocess::time_out(session* s) {
    return call_event(time_out_name_, s, nullptr);
}

}  // namespace clib

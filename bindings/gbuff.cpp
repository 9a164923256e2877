#include "bindings/gbuff.h"

#include "bindings/sbuff_ex.h"
#include "core/script_engine_boundary.h"

namespace {

// swrite_long takes a "long long", which the native's 64-bit parameter is on every build.
bool swrite_long(clib::sbuff* buffer, long long v) {
    return buffer->swrite_long(v);
}

swrap::class_record sbuff_class{
    "sbuff",
    &swrap::type_of<clib::sbuff>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(clib::sbuff, sread_bool),
        SWRAP_METHOD(clib::sbuff, sread_char),
        SWRAP_METHOD(clib::sbuff, sread_uchar),
        SWRAP_METHOD(clib::sbuff, sread_short),
        SWRAP_METHOD(clib::sbuff, sread_ushort),
        SWRAP_METHOD(clib::sbuff, sread_int),
        SWRAP_METHOD(clib::sbuff, sread_uint),
        SWRAP_METHOD(clib::sbuff, sread_float),
        SWRAP_METHOD(clib::sbuff, sread_double),
        SWRAP_METHOD(clib::sbuff, sread_long),
        SWRAP_METHOD(clib::sbuff, sread_string),
        SWRAP_METHOD(clib::sbuff, swrite_bool),
        SWRAP_METHOD(clib::sbuff, swrite_char),
        SWRAP_METHOD(clib::sbuff, swrite_uchar),
        SWRAP_METHOD(clib::sbuff, swrite_short),
        SWRAP_METHOD(clib::sbuff, swrite_ushort),
        SWRAP_METHOD(clib::sbuff, swrite_int),
        SWRAP_METHOD(clib::sbuff, swrite_uint),
        SWRAP_METHOD(clib::sbuff, swrite_float),
        SWRAP_METHOD(clib::sbuff, swrite_double),
        SWRAP_METHOD_AS(clib::sbuff, swrite_long, &swrite_long),
        SWRAP_METHOD(clib::sbuff, swrite_string),
        {"__gc", &swrap::release_collector<clib::sbuff, "clib::sbuff::__gc">},
    },
    {},
    {},
};

// The buffer of argument 1, or null when there is none (no arguments, nil, or another value).
clib::sbuff* buffer_argument(lua_State* L) {
    if (lua_gettop(L) < 1) return nullptr;
    bool ok = true;
    void* object = swrap::to_object(L, 1, swrap::type_of<clib::sbuff>(), ok);
    return ok ? static_cast<clib::sbuff*>(object) : nullptr;
}

// create(): a new empty buffer; the bound object holds its one reference.
int create(lua_State* L) {
    swrap::push_adopt(L, new clib::sbuff());
    return 1;
}

// write_sio(buffer, values...): true when every value was written.
int write_sio(lua_State* L) {
    return sbuff_ex::write_buff(buffer_argument(L), L);
}

// read_sio(buffer [, count]): the values read, one result each.
int read_sio(lua_State* L) {
    clib::sbuff* buffer = buffer_argument(L);
    if (!buffer) return 0;
    int top = lua_gettop(L);
    int count = top == 2 && lua_isnumber(L, 2) ? swrap::to_int32(lua_tonumber(L, 2)) : top;
    return sbuff_ex::read_buff(buffer, L, count);
}

swrap::module_decl gbuff_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<clib::sbuff>()};
    m.classes = {&sbuff_class};
    m.natives = {
        {"create", &clib::script_boundary<&create>},
        {"write_sio", &clib::script_boundary<&write_sio>},
        {"read_sio", &clib::script_boundary<&read_sio>},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(gbuff, gbuff_module, "")

#include "bindings/gbuff.h"

#include "bindings/sbuff_ex.h"
#include "core/script_engine_boundary.h"

namespace {

using swrap::bound_method;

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
        {"sread_bool", bound_method<&clib::sbuff::sread_bool, "clib::sbuff::sread_bool", "sbuff_sread_bool">},
        {"sread_char", bound_method<&clib::sbuff::sread_char, "clib::sbuff::sread_char", "sbuff_sread_char">},
        {"sread_uchar",
         bound_method<&clib::sbuff::sread_uchar, "clib::sbuff::sread_uchar", "sbuff_sread_uchar">},
        {"sread_short",
         bound_method<&clib::sbuff::sread_short, "clib::sbuff::sread_short", "sbuff_sread_short">},
        {"sread_ushort",
         bound_method<&clib::sbuff::sread_ushort, "clib::sbuff::sread_ushort", "sbuff_sread_ushort">},
        {"sread_int", bound_method<&clib::sbuff::sread_int, "clib::sbuff::sread_int", "sbuff_sread_int">},
        {"sread_uint", bound_method<&clib::sbuff::sread_uint, "clib::sbuff::sread_uint", "sbuff_sread_uint">},
        {"sread_float",
         bound_method<&clib::sbuff::sread_float, "clib::sbuff::sread_float", "sbuff_sread_float">},
        {"sread_double",
         bound_method<&clib::sbuff::sread_double, "clib::sbuff::sread_double", "sbuff_sread_double">},
        {"sread_long", bound_method<&clib::sbuff::sread_long, "clib::sbuff::sread_long", "sbuff_sread_long">},
        {"sread_string",
         bound_method<&clib::sbuff::sread_string, "clib::sbuff::sread_string", "sbuff_sread_string">},
        {"swrite_bool",
         bound_method<&clib::sbuff::swrite_bool, "clib::sbuff::swrite_bool", "sbuff_swrite_bool">},
        {"swrite_char",
         bound_method<&clib::sbuff::swrite_char, "clib::sbuff::swrite_char", "sbuff_swrite_char">},
        {"swrite_uchar",
         bound_method<&clib::sbuff::swrite_uchar, "clib::sbuff::swrite_uchar", "sbuff_swrite_uchar">},
        {"swrite_short",
         bound_method<&clib::sbuff::swrite_short, "clib::sbuff::swrite_short", "sbuff_swrite_short">},
        {"swrite_ushort",
         bound_method<&clib::sbuff::swrite_ushort, "clib::sbuff::swrite_ushort", "sbuff_swrite_ushort">},
        {"swrite_int", bound_method<&clib::sbuff::swrite_int, "clib::sbuff::swrite_int", "sbuff_swrite_int">},
        {"swrite_uint",
         bound_method<&clib::sbuff::swrite_uint, "clib::sbuff::swrite_uint", "sbuff_swrite_uint">},
        {"swrite_float",
         bound_method<&clib::sbuff::swrite_float, "clib::sbuff::swrite_float", "sbuff_swrite_float">},
        {"swrite_double",
         bound_method<&clib::sbuff::swrite_double, "clib::sbuff::swrite_double", "sbuff_swrite_double">},
        {"swrite_long", bound_method<&swrite_long, "clib::sbuff::swrite_long", "sbuff_swrite_long">},
        {"swrite_string",
         bound_method<&clib::sbuff::swrite_string, "clib::sbuff::swrite_string", "sbuff_swrite_string">},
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

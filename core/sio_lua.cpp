/*
 * Carries single values between a Lua stack and the tagged form. Pushing picks the Lua type from
 * the value's own type code, while reading takes the wanted type from the caller and coerces
 * whatever lies at the index, so a mismatch yields false, 0 or an empty text instead of a failure.
 * Both functions return false only for a type code they have no case for, leaving the stack or the
 * output as it was.
 */
#include "core/sio_lua.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/number_cast.h"

namespace clib {
namespace {

// A number beyond the float range becomes the infinity of its sign instead of an undefined conversion.
float to_float(double d) {
    // 1e39 becomes infinity. A NaN fails both comparisons and passes through the cast as a NaN.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

// The number of an accepted value, 0 for anything but a number or a numeric string.
double number_or_zero(lua_State* L, int index) {
    // The string "12" gives 12; nil, a table or "abc" gives 0.
    return lua_isnumber(L, index) ? lua_tonumber(L, index) : 0;
}

}  // namespace

bool push_sio_scalar(lua_State* L, const sio_data& value) {
    switch (value.type) {
        case SIO_BOOL: {
            bool v;
            value.read_payload(v);
            lua_pushboolean(L, v);
            return true;
        }
        case SIO_CHAR:
            // The signed cast restores the sign that the zero-extended cell lost: a low byte of
            // 0xFF is pushed as -1 here but as 255 for SIO_UCHAR.
            lua_pushnumber(L, static_cast<std::int8_t>(value.value & 0xFF));
            return true;
        case SIO_SHORT:
            lua_pushnumber(L, static_cast<std::int16_t>(value.value & 0xFFFF));
            return true;
        case SIO_INT:
            lua_pushnumber(L, static_cast<std::int32_t>(value.value & 0xFFFFFFFFu));
            return true;
        case SIO_UCHAR:
            lua_pushnumber(L, static_cast<std::uint8_t>(value.value & 0xFF));
            return true;
        case SIO_USHORT:
            lua_pushnumber(L, static_cast<std::uint16_t>(value.value & 0xFFFF));
            return true;
        case SIO_UINT:
            lua_pushnumber(L, static_cast<std::uint32_t>(value.value & 0xFFFFFFFFu));
            return true;
        case SIO_INT64:
            // With a double as lua_Number, integers beyond 2^53 are rounded: 9007199254740993
            // arrives as 9007199254740992.
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int64_t>(value.value)));
            return true;
        case SIO_UINT64:
            lua_pushnumber(L, static_cast<lua_Number>(value.value));
            return true;
        case SIO_FLOAT: {
            float v;
            value.read_payload(v);
            lua_pushnumber(L, v);
            return true;
        }
        case SIO_DOUBLE: {
            double v;
            value.read_payload(v);
            lua_pushnumber(L, v);
            return true;
        }
        case SIO_STRING:
            // Lua makes its own copy, so the value may be released afterwards.
            lua_pushstring(L, value.get_string());
            return true;
        default:
            return false;
    }
}

bool sio_scalar_from_lua(lua_State* L, int index, std::uint32_t type, sio_data& out) {
    switch (type) {
        case SIO_BOOL:
            // Only a real Lua true counts; the number 1 or any string gives false, although Lua
            // treats them as true.
            out = sio_data(lua_isboolean(L, index) && lua_toboolean(L, index));
            return true;
        case SIO_CHAR:
            // Narrowing keeps the low byte and does not clamp: 300 (0x12C) is stored as 0x2C,
            // which is 44.
            out = sio_data(static_cast<char>(static_cast<std::uint8_t>(to_int32(number_or_zero(L, index)))));
            return true;
        case SIO_UCHAR:
            // The cast also selects the constructor and with it the type code SIO_UCHAR.
            out = sio_data(static_cast<unsigned char>(to_uint32(number_or_zero(L, index))));
            return true;
        case SIO_SHORT:
            out =
                sio_data(static_cast<short>(static_cast<std::uint16_t>(to_int32(number_or_zero(L, index)))));
            return true;
        case SIO_USHORT:
            out = sio_data(static_cast<unsigned short>(to_uint32(number_or_zero(L, index))));
            return true;
        case SIO_INT:
            out = sio_data(static_cast<int>(to_int32(number_or_zero(L, index))));
            return true;
        case SIO_UINT:
            out = sio_data(static_cast<unsigned int>(to_uint32(number_or_zero(L, index))));
            return true;
        case SIO_FLOAT:
            out = sio_data(to_float(number_or_zero(L, index)));
            return true;
        case SIO_DOUBLE:
            out = sio_data(number_or_zero(L, index));
            return true;
        case SIO_INT64:
            out = sio_data(static_cast<long long>(to_int64(number_or_zero(L, index))));
            return true;
        case SIO_STRING:
            // Numbers pass lua_isstring too, and lua_tostring then turns the stack slot itself
            // into a string, so do not pass the index of a key during a lua_next walk.
            out = sio_data(lua_isstring(L, index) ? lua_tostring(L, index) : "");
            return true;
        default:
            return false;
    }
}

}  // namespace clib

// The tagged scalars (clib::sio_data of the bool, integer, floating point and string types) as Lua
// values and back: the one conversion under the script bridge's schema walk (clib::netprocess) and the
// script buffers' value walk (gbuff). Each caller walks its own containers and keeps its own rules for
// the types that are not scalars.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "core/sio_data.h"

namespace clib {

// Pushes a scalar (SIO_BOOL, the integers of 8 to 64 bits, SIO_FLOAT, SIO_DOUBLE, SIO_STRING) as its
// Lua value: a boolean, a number (the integers with their sign, 64-bit ones rounded to the nearest
// double) or a string. Pushes nothing and returns false for any other type.
// The caller makes room for one value.
bool push_sio_scalar(lua_State* L, const sio_data& value);

// The scalar of the given type from the Lua value at index: SIO_BOOL is true only for true; the
// integer types up to SIO_INT64 (not SIO_UINT64) take a number or numeric string truncated toward zero
// into 32 bits (saturating; 64 for SIO_INT64) and cut to their width, anything else 0; SIO_FLOAT rounds
// (beyond the float range: the infinity of the sign), SIO_DOUBLE keeps the number, anything else 0;
// SIO_STRING takes a string or a number as its text, anything else "". False (out untouched) for a type that
// is not a scalar.
bool sio_scalar_from_lua(lua_State* L, int index, std::uint32_t type, sio_data& out);

}  // namespace clib

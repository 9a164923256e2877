// sbuff_ex: the converter between script values and tagged values, for the script buffers of gbuff.
// Script booleans, numbers (as doubles), strings and tables (as maps, nested tables as nested maps)
// become tagged values; any other script value becomes the bool false. Tagged values read back from a
// buffer become their script form: numbers, strings, booleans, tables for maps, the empty string for
// a list and nil for byte data and pointers (one script value per tagged value).
//
// Tables are walked with their depth bounded by clib::max_decode_depth, so a table that contains itself
// is refused instead of recursing without end. Texts longer than 65,535 bytes are refused, as the
// streams refuse them. Every push is preceded by lua_checkstack.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "core/sbuff.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"

namespace sbuff_ex {

// Appends the encoding of stack values 2 .. top to the buffer, first to last, and pushes true. A value
// that cannot be encoded (a cyclic or too deep table, a text over 65,535 bytes) stops the writing: the
// values before it stay written and false is pushed instead. Returns 1; 0 (nothing pushed) for a null
// buffer.
int write_buff(clib::sbuff* buffer, lua_State* L);

// Decodes up to `count` values (at least one is attempted) at the buffer's read position, pushing the
// script form of each; stops at the first value that does not decode. Returns the number pushed.
int read_buff(clib::sbuff* buffer, lua_State* L, int count);

// Sets `out` from the script value at `index`. False when the value cannot be encoded.
bool write_lua_to_buff(lua_State* L, int index, clib::sio_data& out);

// Writes every pair of the table at `index` into the map writer (keys and values converted by
// write_lua_to_buff). `depth` is the table's nesting level, 1 for an outermost table. False, with the
// writer holding the pairs before the failing one, when a key or a value cannot be encoded or the
// nesting is deeper than clib::max_decode_depth.
bool write_lua_table(lua_State* L, int index, clib::sdata_map_writer* writer, int depth = 1);

// Pushes the value's script form. Returns the number of values pushed: 1, or 0 when the stack cannot
// grow.
int push_data_to_lua(lua_State* L, const clib::sio_data_buf& value, int depth = 1);

// Pushes a new table with the map's pairs (a pair whose key would be nil or NaN is skipped). Returns 1,
// or 0 (nothing pushed) when the stack cannot grow.
int push_map_to_lua(lua_State* L, clib::sdata_map_reader* reader, int depth = 1);

}  // namespace sbuff_ex

/*
 * Converts Lua values to stream data and back. On the way out, convert and write_table call each
 * other for nested tables, passing along a depth and a byte budget that end oversized or
 * self-referencing input. On the way in, push_data_to_lua and push_map_to_lua do the same with a
 * depth. A failed encoding is reported as false, while a value that can't be decoded mostly
 * becomes nil so that its neighbours keep their places.
 */
#include "bindings/sbuff_ex.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/limits.h"
#include "core/log.h"
#include "core/object.h"
#include "core/sio_lua.h"

namespace sbuff_ex {

namespace {

// The streams' bound on one text: its length travels in 16 bits.
constexpr std::size_t max_text = 65535;

// Pushing values shifts negative indices, so they are fixed beforehand: with 5 values on the
// stack, -1 becomes 5. Pseudo-indices such as the registry stay as they are.
int absolute(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Bytes the encoding of one call has produced so far, against clib::max_encode_budget.
struct budget {
    std::uint64_t spent = 0;
    bool over = false;

    // False, logged once, when n more bytes pass the budget.
    bool charge(std::size_t n) {
        // Refused bytes stay in the sum, so after one refusal later charges fail too.
        spent += n;
        if (spent <= clib::max_encode_budget) return true;
        if (!over)
            clib::log::print_error("[gbuff] encoding refused: more than %llu bytes",
                                   (unsigned long long)clib::max_encode_budget);
        over = true;
        return false;
    }
};

bool write_table(lua_State* L, int index, clib::sdata_map_writer* writer, int depth, budget& spent);

bool convert(lua_State* L, int index, clib::sio_data& out, int depth, budget& spent) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return clib::sio_scalar_from_lua(L, index, clib::SIO_BOOL, out);
        case LUA_TNUMBER:
            return clib::sio_scalar_from_lua(L, index, clib::SIO_DOUBLE, out);
        case LUA_TSTRING:
            // The value is a string already, so reading it converts nothing.
            if (std::strlen(lua_tostring(L, index)) > max_text) return false;
            return clib::sio_scalar_from_lua(L, index, clib::SIO_STRING, out);
        case LUA_TTABLE: {
            if (depth > clib::max_decode_depth) return false;
            auto writer = clib::ref_ptr<clib::sdata_map_writer>::adopt(clib::sdata_map_writer::create());
            if (!writer) return false;
            if (!write_table(L, index, writer.get(), depth, spent)) return false;
            out = clib::sio_data(static_cast<clib::sdata_map*>(writer.get()));
            return true;
        }
        default:
            // nil, functions and other types without a stream form become an empty value and count
            // as success, so an argument isn't lost from the sequence.
            out = clib::sio_data();
            return true;
    }
}

// A key that a Lua table cannot hold.
bool unusable_key(lua_State* L, int index) {
    if (lua_isnil(L, index)) return true;
    return lua_type(L, index) == LUA_TNUMBER && std::isnan(lua_tonumber(L, index));
}

// Writes every pair of the table; each pair's bytes count against the budget (a nested table's bytes
// thus count once per level that holds them).
bool write_table(lua_State* L, int index, clib::sdata_map_writer* writer, int depth, budget& spent) {
    index = absolute(L, index);
    if (!writer || !lua_istable(L, index) || depth > clib::max_decode_depth) return false;
    if (!lua_checkstack(L, 3)) return false;
    int top = lua_gettop(L);
    bool ok = true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        clib::sio_data key;
        clib::sio_data value;
        const std::size_t before = writer->get_data_size();
        // Keys are read by their actual type. This matters because turning a number key into a
        // string in place would confuse lua_next.
        ok = convert(L, -2, key, depth + 1, spent) && convert(L, -1, value, depth + 1, spent) &&
             writer->write(key, value) && spent.charge(writer->get_data_size() - before);
        // Only the value is popped; lua_next needs the key to find the next pair.
        lua_pop(L, 1);
        if (!ok) break;
    }
    lua_settop(L, top);
    return ok;
}

}  // namespace

bool write_lua_to_buff(lua_State* L, int index, clib::sio_data& out) {
    budget spent;
    return convert(L, absolute(L, index), out, 1, spent);
}

bool write_lua_table(lua_State* L, int index, clib::sdata_map_writer* writer, int depth) {
    budget spent;
    return write_table(L, index, writer, depth, spent);
}

int push_data_to_lua(lua_State* L, const clib::sio_data_buf& value, int depth) {
    if (!lua_checkstack(L, 1)) return 0;
    if (clib::push_sio_scalar(L, value)) return 1;
    switch (value.type) {
        case clib::SIO_MAP: {
            clib::sdata_map_reader* reader = value.get_map_reader();
            // A map without a reader, nested too deep or not pushed gives nil.
            if (!reader || depth > clib::max_decode_depth || push_map_to_lua(L, reader, depth + 1) == 0)
                lua_pushnil(L);
            break;
        }
        case clib::SIO_LIST:
            lua_pushstring(L, "");
            break;
        default:
            // Byte data and pointers have no script form; nil keeps the results aligned.
            lua_pushnil(L);
            break;
    }
    return 1;
}

int push_map_to_lua(lua_State* L, clib::sdata_map_reader* reader, int depth) {
    if (!reader || !lua_checkstack(L, 3)) return 0;
    lua_newtable(L);
    int table = lua_gettop(L);
    clib::sio_data_buf key;
    clib::sio_data_buf value;
    while (reader->next(key, value)) {
        if (push_data_to_lua(L, key, depth) == 0) break;
        // lua_rawset raises an error for a nil or NaN key, so such a pair is dropped and reading
        // goes on.
        if (unusable_key(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        if (push_data_to_lua(L, value, depth) == 0) {
            lua_pop(L, 1);
            break;
        }
        lua_rawset(L, table);
    }
    // Leaves just the table on top, holding the pairs read so far.
    lua_settop(L, table);
    return 1;
}

int write_buff(clib::sbuff* buffer, lua_State* L) {
    if (!buffer || !lua_checkstack(L, 1)) return 0;
    int top = lua_gettop(L);
    bool ok = true;
    budget spent;
    // Arguments start at 2, after the buffer. The loop stops at the first failure, and values
    // written before it remain in the buffer.
    for (int i = 2; i <= top && ok; ++i) {
        clib::sio_data value;
        ok = convert(L, i, value, 1, spent) && value.serializ(buffer);
    }
    lua_pushboolean(L, ok);
    return 1;
}

int read_buff(clib::sbuff* buffer, lua_State* L, int count) {
    if (!buffer) return 0;
    int pushed = 0;
    // The test comes last, so a count of 0 still reads one value. If the buffer holds two values
    // and 3 are asked for, the result is 2.
    do {
        clib::sio_data_buf value;
        if (!value.unserializ(buffer)) break;
        if (push_data_to_lua(L, value) == 0) break;
        ++pushed;
    } while (pushed < count);
    return pushed;
}

}  // namespace sbuff_ex

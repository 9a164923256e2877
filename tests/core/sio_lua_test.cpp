// test-labels: unit
// Tagged scalars to Lua values and back: widths, signs, saturation and the values that are not
// scalars (left to each caller).
#include "core/sio_lua.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each test gets a Lua state of its own, with no standard libraries opened; the expressions used
// here need none.
class sio_lua_test : public ::testing::Test {
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }

    // The pushed value as text ("nothing" when the push refused).
    std::string pushed(const clib::sio_data& value) {
        int top = lua_gettop(L);
        // A refused push must leave the stack height as it was, because callers go on to handle
        // the value themselves.
        if (!clib::push_sio_scalar(L, value)) return lua_gettop(L) == top ? "nothing" : "pushed on refusal";
        std::string out;
        // The string test uses lua_type because lua_isstring is also true for numbers, which would
        // then come out in quotes.
        if (lua_isboolean(L, -1))
            out = lua_toboolean(L, -1) ? "true" : "false";
        else if (lua_type(L, -1) == LUA_TSTRING)
            out = "'" + std::string(lua_tostring(L, -1)) + "'";
        else
            out = std::to_string(lua_tonumber(L, -1));
        lua_settop(L, top);
        return out;
    }

    lua_State* L = nullptr;
};

// Formats as pushed does, so 0.5 is expected as 0.500000. Integers beyond the precision of a
// double are rounded alike on both sides.
std::string num(double d) {
    return std::to_string(d);
}

TEST_F(sio_lua_test, scalars_become_lua_values) {
    struct row {
        clib::sio_data value;
        std::string want;
    };
    // The last two rows, a pointer and byte data, are not scalars here and must be refused.
    const row rows[] = {
        {clib::sio_data(true), "true"},
        {clib::sio_data(char(-1)), num(-1.0)},
        {clib::sio_data((unsigned char)255), num(255.0)},
        {clib::sio_data(short(-32768)), num(-32768.0)},
        {clib::sio_data((unsigned short)65535), num(65535.0)},
        {clib::sio_data(int(-7)), num(-7.0)},
        {clib::sio_data(4294967295u), num(4294967295.0)},
        {clib::sio_data(-5000000000LL), num(-5000000000.0)},
        {clib::sio_data(18446744073709551615ULL), num(18446744073709551615.0)},
        {clib::sio_data(0.5f), num(0.5)},
        {clib::sio_data(2.25), num(2.25)},
        {clib::sio_data("text"), "'text'"},
        {clib::sio_data(static_cast<void*>(nullptr)), "nothing"},
        {clib::sio_data(reinterpret_cast<const unsigned char*>("ab"), 2), "nothing"},
    };
    for (const row& r : rows) EXPECT_EQ(pushed(r.value), r.want) << "type " << r.value.type;
}

TEST_F(sio_lua_test, lua_values_become_scalars_of_the_schema_type) {
    struct row {
        const char* lua;  // an expression
        std::uint32_t type;
        clib::sio_data want;
    };
    // Small integer types wrap: 300 - 256 = 44 and 70000 - 65536 = 4464. Wider ones clamp: 1e300
    // gives the largest int and -1 gives 0 for SIO_UINT. Fractions are cut toward zero. A number
    // is not true for SIO_BOOL, and a table or nil gives 0 or empty text.
    const row rows[] = {
        {"true", clib::SIO_BOOL, clib::sio_data(true)},
        {"1", clib::SIO_BOOL, clib::sio_data(false)},
        {"300", clib::SIO_UCHAR, clib::sio_data((unsigned char)44)},
        {"'-1'", clib::SIO_CHAR, clib::sio_data(char(-1))},
        {"70000", clib::SIO_SHORT, clib::sio_data(short(4464))},
        {"-3.9", clib::SIO_INT, clib::sio_data(int(-3))},
        {"1e300", clib::SIO_INT, clib::sio_data(int(2147483647))},
        {"-1", clib::SIO_UINT, clib::sio_data(0u)},
        {"{}", clib::SIO_INT, clib::sio_data(int(0))},
        {"2^40", clib::SIO_INT64, clib::sio_data(1099511627776LL)},
        {"1e300", clib::SIO_FLOAT, clib::sio_data(HUGE_VALF)},
        {"0.1", clib::SIO_DOUBLE, clib::sio_data(0.1)},
        {"3", clib::SIO_STRING, clib::sio_data("3")},
        {"nil", clib::SIO_STRING, clib::sio_data("")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.lua);
        // The chunk returns the expression's value, which leaves it on top of the stack for index
        // -1.
        ASSERT_EQ(luaL_dostring(L, (std::string("return ") + r.lua).c_str()), 0);
        clib::sio_data out;
        ASSERT_TRUE(clib::sio_scalar_from_lua(L, -1, r.type, out));
        EXPECT_EQ(out.type, r.want.type);
        if (r.type == clib::SIO_STRING)
            EXPECT_STREQ(out.get_string(), r.want.get_string());
        else
            EXPECT_EQ(out.value, r.want.value);
        lua_settop(L, 0);
    }
    lua_pushnumber(L, 1);
    clib::sio_data untouched(int(9));
    const std::uint32_t others[] = {clib::SIO_MAP, clib::SIO_LIST, clib::SIO_BYTES, clib::SIO_UINT64,
                                    0x1234u};
    // The Lua value is a valid number, so the type alone causes the refusal, and out must keep its
    // 9. SIO_UINT64 is refused here although pushing such a value works.
    for (std::uint32_t type : others) {
        EXPECT_FALSE(clib::sio_scalar_from_lua(L, 1, type, untouched)) << type;
        EXPECT_EQ(untouched.value, 9u);
    }
}

}  // namespace

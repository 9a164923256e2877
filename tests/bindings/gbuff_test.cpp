// test-labels: unit
// The gbuff module driven from Lua: fixed-width methods, tagged values of script values and back,
// refused tables, and the refusals of bad calls.
#include "bindings/gbuff.h"

#include <cmath>
#include <limits>

#include "core/sdata_map.h"
#include "core/sio_list.h"
#include "platform/android/android_log.h"
#include "tests/bindings/service_script.h"

namespace {

// Opens the gbuff module alone. No widgets are made here, so unlike the UI tests it has no manager
// to clear and the base class's TearDown is enough.
class gbuff_test : public test_support::service_script {
protected:
    void SetUp() override { open({&luaopen_gbuff}); }
};

// Values come out in the order they went in, so the reads must mirror the writes. Narrow writes
// keep what fits: 300 as an unsigned byte is 300 - 256 = 44, and 'xyz' as a char is its first
// letter. 2^40 + 1 needs more than 32 bits, which shows that long is a 64-bit value. A read that
// finds too few bytes gives 0 and takes nothing, so the 2-byte 7 survives an attempt to read a
// 4-byte int. The last uchar read shows that refused texts leave no partial bytes.
TEST_F(gbuff_test, methods_write_and_read_every_width) {
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        eq(b:swrite_bool(true), true, 'bool')
        b:swrite_char('xyz') b:swrite_uchar(300) b:swrite_short(-2) b:swrite_ushort(65535)
        b:swrite_int(-2) b:swrite_uint(4294967295) b:swrite_float(1.5) b:swrite_double(-0.25)
        b:swrite_long(2^40 + 1) b:swrite_long(-3)
        eq(b:swrite_string('hello'), true, 'string') b:swrite_string('') b:swrite_string('again')
        eq(b:sread_bool(), true, 'bool') eq(b:sread_char(), 'x', 'char') eq(b:sread_uchar(), 44, 'uchar')
        eq(b:sread_short(), -2, 'short') eq(b:sread_ushort(), 65535, 'ushort') eq(b:sread_int(), -2, 'int')
        eq(b:sread_uint(), 4294967295, 'uint') eq(b:sread_float(), 1.5, 'float')
        eq(b:sread_double(), -0.25, 'double') eq(b:sread_long(), 2^40 + 1, 'long')
        eq(b:sread_long(), -3, 'negative long')
        eq(b:sread_string(), 'hello', 's1') eq(b:sread_string(), '', 's2') eq(b:sread_string(), 'again', 's3')
        -- exhausted: zeroes, and the buffer stays as it was
        eq(b:sread_int(), 0, 'int at end') eq(b:sread_char(), '', 'char at end') eq(b:sread_bool(), false)
        eq(b:sread_string(), '', 'string at end')
        b:swrite_short(7) eq(b:sread_int(), 0, 'too few bytes') eq(b:sread_short(), 7, 'short kept')
        b:swrite_char('') eq(b:sread_char(), '', 'char 0')
        eq(b:swrite_string(nil), false, 'nil text')
        eq(b:swrite_string(string.rep('a', 65536)), false, 'text over 65535 bytes')
        eq(b:sread_uchar(), 0, 'nothing written by the refused texts')
        local c = gbuff.create()
        eq(c:sread_int(), 0, 'a second buffer is independent')
    )"),
              "");
}

// Covers a wrong count, a wrong kind and a wrong self. NaN is refused for unsigned values with the
// same message as -1. newproxy() makes a userdata that belongs to no known class, which the
// message reports as an unknown type.
TEST_F(gbuff_test, refused_calls_of_methods) {
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        eq(err(b.swrite_uchar, b, -1), 'number must not be negative')
        eq(err(b.swrite_uint, b, 0/0), 'number must not be negative')
        eq(err(b.swrite_int, b), 'Error in clib::sbuff::swrite_int expected 2..2 args, got 1')
        eq(err(b.swrite_int, b, {}), "Error in clib::sbuff::swrite_int (arg 2), expected 'int' got 'table'")
        eq(err(b.swrite_bool, b, 1), "Error in clib::sbuff::swrite_bool (arg 2), expected 'bool' got 'number'")
        eq(err(b.swrite_long, b, 'x'),
           "Error in clib::sbuff::swrite_long (arg 2), expected 'long long' got 'string'")
        eq(err(b.swrite_long, nil, 1),
           "Error in clib::sbuff::swrite_long (arg 1), expected 'clib::sbuff *' got 'nil'")
        eq(err(b.sread_int, newproxy()),
           "Error in sbuff_sread_int (arg 1), expected 'clib::sbuff *' got 'userdata (unknown type)'")
        eq(swrap_type(b), 'clib::sbuff *')
    )"),
              "");
}

// write_sio stores a kind with each value, so read_sio needs no type, only how many values to
// read. If the second argument is not a number, the number of arguments is used, here 2, which
// leaves 'c' for the next read; a count of 0 is raised to 1. Values with no stored form, such as a
// function, and nil itself come back as false, so the values after them keep their places. Each
// group empties the buffer before the next one writes.
TEST_F(gbuff_test, script_values_round_trip_as_tagged_values) {
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        eq(gbuff.write_sio(b, true, 2.5, 'text'), true)
        local x, y, z = gbuff.read_sio(b, 3)
        eq(x, true) eq(y, 2.5) eq(z, 'text')
        eq(select('#', gbuff.read_sio(b)), 0, 'an exhausted buffer gives no value')

        gbuff.write_sio(b, 1, 2, 3)
        eq(select('#', gbuff.read_sio(b)), 1, 'the buffer alone reads one value')
        eq(select('#', gbuff.read_sio(b, 5)), 2, 'a count beyond the values')

        gbuff.write_sio(b, 'a', 'b', 'c')
        eq(select('#', gbuff.read_sio(b, 'x')), 2, 'two arguments, the second not a number')
        eq(gbuff.read_sio(b, 0), 'c', 'a count below 1 still reads one')

        gbuff.write_sio(b, nil, print, b)
        local n, f, u = gbuff.read_sio(b, 3)
        eq(n, false, 'nil') eq(f, false, 'function') eq(u, false, 'userdata')

        eq(gbuff.write_sio(b), true, 'the buffer alone writes nothing')
        eq(select('#', gbuff.read_sio(b)), 0)

        gbuff.write_sio(b, "with\0zero", 1e300, 4294967295)
        local s, big, u32 = gbuff.read_sio(b, 3)
        eq(s, 'with', 'a text ends at its first zero byte')
        eq(big, 1e300) eq(u32, 4294967295)
    )"),
              "");
}

// The table mixes array, text, fractional and boolean keys with two levels of nesting. The pair
// count guards against extras: three array items plus name, inner, 2.5 and true make 7. The text
// written after the table shows that reading it stops exactly at its end.
TEST_F(gbuff_test, tables_round_trip_with_keys_and_nesting) {
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        local t = {10, 20, 30, name = 'knight', inner = {level = 3, flags = {true, false}}, [2.5] = 'half'}
        t[true] = 'yes'
        eq(gbuff.write_sio(b, t, 'after'), true)
        local r, after = gbuff.read_sio(b, 2)
        eq(type(r), 'table') eq(r[1], 10) eq(r[2], 20) eq(r[3], 30) eq(r.name, 'knight') eq(r[2.5], 'half')
        eq(r[true], 'yes') eq(r.inner.level, 3) eq(r.inner.flags[1], true) eq(r.inner.flags[2], false)
        eq(after, 'after', 'the value after a table')
        local count = 0 for _ in pairs(r) do count = count + 1 end
        eq(count, 7, 'no pair lost or added')
        gbuff.write_sio(b, {})
        eq(next(gbuff.read_sio(b)), nil, 'an empty table')
    )"),
              "");
}

// On refusal the write stops: 1 stays in the buffer, the cyclic table leaves no bytes and 2 is not
// written. The later checks depend on this, since they read the next good value without clearing
// the buffer first. nest(n) counts the innermost table as level 1 and wraps it n - 1 times, so 64
// levels are the most allowed. A text may have at most 65535 bytes, whether it is a key or a
// value.
TEST_F(gbuff_test, cyclic_and_too_deep_tables_are_refused) {
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        local t = {} t.self = t
        eq(gbuff.write_sio(b, 1, t, 2), false, 'a table that contains itself')
        eq(gbuff.read_sio(b, 5), 1, 'the value before it stays written')
        eq(select('#', gbuff.read_sio(b)), 0, 'nothing after it')
        local a, c = {}, {} a.c = c c.a = a
        eq(gbuff.write_sio(b, a), false, 'a cycle through a nested table')

        local function nest(n) local t = {leaf = true} for i = 2, n do t = {t} end return t end
        eq(gbuff.write_sio(b, nest(64)), true, '64 levels')
        local r = gbuff.read_sio(b)
        for i = 2, 64 do r = r[1] end
        eq(r.leaf, true, 'the innermost of 64 levels')
        eq(gbuff.write_sio(b, nest(65)), false, '65 levels')
        eq(gbuff.write_sio(b, {k = string.rep('x', 65536)}), false, 'a text over 65535 bytes')
        eq(gbuff.write_sio(b, {[string.rep('x', 65535)] = 1}), true, 'a key of 65535 bytes')
        eq(gbuff.read_sio(b)[string.rep('x', 65535)], 1)
    )"),
              "");
}

// Shared sub-tables double the encoding per level: past the encoder's budget the call fails at once,
// with a log line, and what came before it stays written.
TEST_F(gbuff_test, shared_sub_tables_past_the_budget_are_refused) {
    // Set up before the script so that the line logged during the refused call is captured; it is
    // looked for at the end.
    platform::scoped_log_capture log;
    // The 24 rounds make just 25 tables in memory, but written out they hold 2^24, or 16,777,216,
    // leaves. This is not a cycle and is well within 64 levels, so the budget alone refuses it.
    // Ten rounds give 1024 leaves and pass, which shows that sharing in itself is allowed.
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        local t = {} for i = 1, 24 do t = {t, t} end
        eq(gbuff.write_sio(b, 7, t), false, 'shared tables, 2^24 leaves')
        eq(gbuff.read_sio(b, 5), 7, 'the value before it stays written')
        local small = {} for i = 1, 10 do small = {small, small} end
        eq(gbuff.write_sio(b, small), true, 'shared tables, 2^10 leaves')
        local r = gbuff.read_sio(b)
        for i = 1, 10 do r = r[2] end
        eq(type(r), 'table', 'the innermost of 10 levels')
        eq(gbuff.write_sio(b, {string.rep('x', 60000)}), true, 'a large text under the budget')
    )"),
              "");
    EXPECT_TRUE(log.contains("encoding refused"));
}

// These two functions differ from the methods: with a missing or wrong buffer they return no value
// instead of raising an error, so the results are counted with select('#'). create ignores extra
// arguments.
TEST_F(gbuff_test, natives_give_no_value_without_a_buffer) {
    EXPECT_EQ(run(R"(
        eq(select('#', gbuff.write_sio()), 0) eq(select('#', gbuff.write_sio(nil, 1)), 0)
        eq(select('#', gbuff.write_sio({}, 1)), 0) eq(select('#', gbuff.read_sio()), 0)
        eq(select('#', gbuff.read_sio(nil)), 0) eq(select('#', gbuff.read_sio(newproxy())), 0)
        local a, b = gbuff.create(1, 2), gbuff.create()
        eq(swrap_equal(a, b), false, 'two buffers')
    )"),
              "");
}

// Values that only native writers make: every kind without a script writer, and map keys with no
// script form.
TEST_F(gbuff_test, native_kinds_read_back_aligned) {
    // Made with new and not deleted here, because push_adopt below hands this reference to the
    // script.
    auto* b = new clib::sbuff();
    const unsigned char bytes[] = {1, 2, 3};
    clib::sio_list* list = clib::sio_list::create();
    list->push(clib::sio_data(5));
    // A Lua table cannot take nil or NaN as a key. The byte-data key would turn into nil and the
    // second key is NaN, so of the three pairs only "kept" can appear in the result.
    clib::sdata_map* map = clib::sdata_map::create();
    map->write(clib::sio_data(bytes, 3), clib::sio_data(1));
    map->write(clib::sio_data(std::numeric_limits<double>::quiet_NaN()), clib::sio_data(2));
    map->write(clib::sio_data("kept"), clib::sio_data(3));
    // The order and number here must match the indices and the count of 14 in the script below.
    // The 64-bit samples are powers of two, which a Lua number holds exactly; 1 << 63 has the top
    // bit set and would come back negative if it were read as signed.
    const clib::sio_data values[] = {
        clib::sio_data(static_cast<char>(-1)),
        clib::sio_data(static_cast<unsigned char>(255)),
        clib::sio_data(static_cast<short>(-300)),
        clib::sio_data(static_cast<unsigned short>(65535)),
        clib::sio_data(-7),
        clib::sio_data(4294967295u),
        clib::sio_data(1.25f),
        clib::sio_data(-(1ll << 53)),
        clib::sio_data(1ull << 63),
        clib::sio_data(bytes, 3),
        clib::sio_data(static_cast<void*>(b)),
        clib::sio_data(list),
        clib::sio_data(map),
        clib::sio_data("end"),
    };
    for (const clib::sio_data& v : values) ASSERT_TRUE(v.serializ(b));
    // The list and the map are released only now, after the loop has written their contents into
    // the buffer.
    clib::sio_list::del(list);
    clib::sdata_map::del(map);
    swrap::push_adopt(engine->get_vm(), b);
    lua_setglobal(engine->get_vm(), "native");
    // Byte data and the pointer read back as nil but still take up a result each. The table
    // therefore has gaps and is checked by index, not by its length.
    EXPECT_EQ(run(R"(
        local r = {gbuff.read_sio(native, 14)}
        eq(r[1], -1, 'char') eq(r[2], 255, 'uchar') eq(r[3], -300, 'short') eq(r[4], 65535, 'ushort')
        eq(r[5], -7, 'int') eq(r[6], 4294967295, 'uint reads back unsigned') eq(r[7], 1.25, 'float')
        eq(r[8], -2^53, 'int64') eq(r[9], 2^63, 'uint64 reads back unsigned')
        eq(r[10], nil, 'byte data') eq(r[11], nil, 'pointer') eq(r[12], '', 'list')
        eq(type(r[13]), 'table', 'map') eq(r[13].kept, 3, 'the pair with a usable key')
        local pairs_left = 0 for _ in pairs(r[13]) do pairs_left = pairs_left + 1 end
        eq(pairs_left, 1, 'pairs whose key would be nil or NaN are skipped')
        eq(r[14], 'end', 'results stay aligned after values without a script form')
    )"),
              "");
}

// Checks that the script owns one reference and gives it up when collected. The test takes a
// reference of its own so that it can still look at the object afterwards.
TEST_F(gbuff_test, collection_releases_the_buffer) {
    ASSERT_EQ(run("held = gbuff.create() held:swrite_int(5)"), "");
    lua_State* L = engine->get_vm();
    lua_getglobal(L, "held");
    bool ok = true;
    auto* native = static_cast<clib::sbuff*>(swrap::to_object(L, -1, swrap::type_of<clib::sbuff>(), ok));
    lua_pop(L, 1);
    ASSERT_TRUE(ok && native);
    // Raises the count to 2. Without it the collection would destroy the buffer and the checks
    // below would read freed memory.
    native->add_ref();
    ASSERT_EQ(run("held = nil"), "");
    collect();
    EXPECT_EQ(native->get_ref(), 1) << "the script's reference was released by the collector";
    // The stored 5 can still be read, so the collector dropped its reference without destroying or
    // emptying the buffer.
    EXPECT_EQ(native->sread_int(), 5);
    // Gives back the last reference, taken above, so the pointer must not be used after this.
    native->del_ref();
}

}  // namespace

// test-labels: unit
// The guntil module driven from Lua: bit operations at their edges, MD5, UUIDs, the clock and the
// refusals of bad calls.
#include "bindings/guntil.h"

#include "core/config.h"
#include "tests/bindings/service_script.h"
#include "tests/support/file_root.h"
#include "tests/support/manual_tick.h"

namespace {

// Runs Lua chunks against the guntil module and compares the text that run returns with the empty
// string, so a failed check inside a chunk shows up as its message. The checks themselves are
// written in Lua with helpers such as eq and err. Tests on the first fixture need nothing but an
// open script host with guntil loaded. The settings test adds a temporary file root, which must
// exist before the host opens and must outlast it, and it empties the shared configuration between
// the two teardown steps.
class guntil_test : public test_support::service_script {
protected:
    void SetUp() override { open({&luaopen_guntil}); }
};

TEST_F(guntil_test, bit_operations_at_their_edges) {
    // The wanted value is a double because the rows mix signed and unsigned results: -2147483648
    // and 4294967295 fit no single 32-bit type, while a double holds both exactly.
    struct row {
        const char* call;
        double want;
    };
    // The shift count counts modulo 256: 257 acts as 1, so 8 becomes 4, and 256 leaves 3
    // unchanged. Counts from 32 to 255 push out all bits, leaving 0, or -1 for a negative signed
    // right shift. Unsigned shifts clamp their first operand: -1 becomes 0, and 2^33 becomes
    // 4294967295, which shifted right by 1 gives 2147483647. By contrast, ug_operate_with turns -1
    // into 4294967295.
    const row rows[] = {
        {"operate_with(6, 3)", 2},
        {"operate_with(-1, 255)", 255},
        {"operate_with(4294967295, 1)", 1},
        {"operate_with(-1, -1)", -1},
        {"operate_right_shift(-8, 1)", -4},
        {"operate_right_shift(-8, 40)", -1},
        {"operate_right_shift(8, 40)", 0},
        {"operate_right_shift(8, 257)", 4},
        {"operate_right_shift(-2147483648, 31)", -1},
        {"operate_left_shift(1, 31)", -2147483648},
        {"operate_left_shift(1, 32)", 0},
        {"operate_left_shift(-1, 1)", -2},
        {"operate_left_shift(3, 256)", 3},
        {"ug_operate_with(-1, -1)", 4294967295},
        {"ug_operate_with(4294967295, 4294967295)", 4294967295},
        {"ug_operate_with(2^40, 255)", 255},
        {"ug_operate_with(0xF0F0F0F0, 0xFF00FF00)", 0xF000F000},
        {"ug_operate_right_shift(4294967295, 28)", 15},
        {"ug_operate_right_shift(4294967295, 32)", 0},
        {"ug_operate_right_shift(-1, 0)", 0},
        {"ug_operate_right_shift(2.9, 0)", 2},
        {"ug_operate_right_shift(2^33, 1)", 2147483647},
        {"ug_operate_left_shift(1, 31)", 2147483648},
        {"ug_operate_left_shift(3, 31)", 2147483648},
        {"ug_operate_left_shift(1, 32)", 0},
        {"ug_operate_left_shift(1, 255)", 0},
        {"ug_operate_left_shift(1, 257)", 2},
        {"ug_operate_left_shift('5', '1')", 10},
    };
    for (const row& r : rows) {
        char code[256];
        // Seventeen significant digits are enough to write a double without loss, so 0xF000F000
        // reaches Lua as 4026593280 and the comparison is exact.
        std::snprintf(code, sizeof code, "eq(guntil.%s, %.17g)", r.call, r.want);
        EXPECT_EQ(run(code), "") << r.call;
    }
}

TEST_F(guntil_test, refused_calls) {
    // The messages are compared whole, so they pin details scripts may see: md5 reports itself
    // with the module prefix while the others do not, and the unsigned shifts name their operands
    // 'int' where ug_operate_with says 'unsigned int'. The last check counts return values with
    // select, which tells returning nothing (0) from returning nil (1).
    EXPECT_EQ(run(R"(
        eq(err(guntil.ug_operate_right_shift, 1), 'Error in ug_operate_right_shift expected 2..2 args, got 1')
        eq(err(guntil.ug_operate_left_shift, 1, 2, 3), 'Error in ug_operate_left_shift expected 2..2 args, got 3')
        eq(err(guntil.ug_operate_left_shift, 1, {}),
           "Error in ug_operate_left_shift (arg 2), expected 'int' got 'table'")
        eq(err(guntil.ug_operate_right_shift, nil, 1),
           "Error in ug_operate_right_shift (arg 1), expected 'int' got 'nil'")
        eq(err(guntil.operate_with, 1), 'Error in operate_with expected 2..2 args, got 1')
        eq(err(guntil.operate_with, 1, 'x'), "Error in operate_with (arg 2), expected 'int' got 'string'")
        eq(err(guntil.ug_operate_with, true, 1),
           "Error in ug_operate_with (arg 1), expected 'unsigned int' got 'boolean'")
        eq(err(guntil.md5), 'Error in guntil.md5 expected 1..1 args, got 0')
        eq(err(guntil.md5, {}), "Error in guntil.md5 (arg 1), expected 'char const *' got 'table'")
        eq(err(guntil.get_tick, 1), 'Error in get_tick expected 0..0 args, got 1')
        eq(select('#', guntil.set_windows_title('title')), 0)
    )"),
              "");
}

TEST_F(guntil_test, application_objects) {
    // Equality is asked through swrap_equal, since two calls for the shared instance must compare
    // equal while each constructor call yields a distinct object. Dropping the three variables and
    // collecting twice at the end makes the cleanup of these objects happen inside the chunk,
    // while the host is still open.
    EXPECT_EQ(run(R"(
        local a, b = guntil.application_get_mutable_instance(), guntil.application_get_mutable_instance()
        eq(swrap_type(a), 'application *') eq(swrap_equal(a, b), true, 'the one application')
        local c = guntil.application()
        eq(swrap_type(c), 'application *') eq(swrap_equal(a, c), false, 'a second application')
        eq(swrap_equal(c, guntil.application()), false, 'each constructor call makes one')
        eq(c.anything, nil, 'no members')
        eq(err(guntil.application, 1), 'Error in application::application expected 0..0 args, got 1')
        eq(err(guntil.application_get_mutable_instance, 1),
           'Error in application::get_mutable_instance expected 0..0 args, got 1')
        c = nil a = nil b = nil collectgarbage() collectgarbage()
    )"),
              "");
}

TEST_F(guntil_test, md5_uuid_and_tick) {
    // The clock starts at 2^32 + 25, one full 32-bit turn plus 25, so a tick cut to 32 bits reads
    // 25.
    test_support::manual_tick tick(4294967296ull + 25);
    // The raw string leaves \0 for Lua to interpret, so md5 really receives a zero byte and hashes
    // just 'abc'. Empty and nil input give an empty string instead of a digest. Lua positions
    // start at 1, so the dashes sit at 9, 14, 19 and 24, and the version digit follows the second
    // dash at 15.
    EXPECT_EQ(run(R"(
        eq(guntil.md5('abc'), '900150983cd24fb0d6963f7d28e17f72', 'abc')
        eq(guntil.md5(12), guntil.md5('12'), 'a number is its text')
        eq(guntil.md5('12'), 'c20ad4d76fe97759aa27a0c99bff6710', '12')
        eq(guntil.md5('abc\0def'), guntil.md5('abc'), 'up to the first zero byte')
        eq(guntil.md5(''), '', 'empty') eq(guntil.md5(nil), '', 'nil')
        local a, b = guntil.gen_uuid(), guntil.gen_uuid()
        assert(a ~= b, 'two different UUIDs')
        for _, u in ipairs({a, b}) do
            eq(#u, 36, 'length')
            for _, p in ipairs({9, 14, 19, 24}) do eq(u:sub(p, p), '-', 'dash at ' .. p) end
            eq(u:sub(15, 15), '4', 'version')
            assert(u:gsub('-', ''):match('^[0-9a-f]+$'), 'lowercase hexadecimal')
        end
        eq(guntil.get_tick(), 25, 'the low 32 bits of the clock')
    )"),
              "");
}

}  // namespace

namespace {

// Settings files over a temporary root: the shared configuration object writes each file's writable
// copy.
class guntil_config_test : public test_support::file_root, protected test_support::script_host {
protected:
    void SetUp() override {
        file_root::SetUp();
        open({&luaopen_guntil});
    }
    // The host closes first, so no script can touch the configuration while it is emptied. That
    // object is static and outlives the fixture, so entries left in it would carry over to a later
    // test; the root goes last.
    void TearDown() override {
        close();
        clib::config::simply_config_.clear();
        file_root::TearDown();
    }
};

TEST_F(guntil_config_test, settings_round_trip_through_their_files) {
    // The value with a line break is refused as a whole: name stays 'knight' and level stays -12,
    // so a script cannot smuggle in a second entry. A nil file name is tolerated, the getter
    // returning its default and the setter raising no error. Integers are read from leading
    // digits, '12abc' giving 12.
    EXPECT_EQ(run(R"(
        eq(guntil.get_config_string('player', 'name', 'nobody', 'config/user.ini'), 'nobody', 'no file yet')
        eq(guntil.get_config_string('player', 'name', nil, 'config/user.ini'), nil, 'a nil default')
        eq(select('#', guntil.set_config_string('player', 'name', 'knight', 'config/user.ini')), 0)
        guntil.set_config_int('player', 'level', -12, 'config/user.ini')
        guntil.set_config_string('player', 'gold', '12abc', 'config/user.ini')
        guntil.set_config_string('other', 'x', '1', 'config/second.ini')
        eq(guntil.get_config_string('player', 'name', nil, 'config/user.ini'), 'knight', 'back from the file')
        eq(guntil.get_config_int('player', 'level', 0, 'config/user.ini'), -12)
        eq(guntil.get_config_int('player', 'gold', 0, 'config/user.ini'), 12, 'leading digits')
        eq(guntil.get_config_int('player', 'missing', 7, 'config/user.ini'), 7, 'a missing entry')
        eq(guntil.get_config_int('nogroup', 'level', 8, 'config/user.ini'), 8, 'a missing group')
        guntil.set_config_string('player', 'name', 'a\nlevel=99', 'config/user.ini')
        eq(guntil.get_config_string('player', 'name', nil, 'config/user.ini'), 'knight', 'an injected line')
        eq(guntil.get_config_int('player', 'level', 0, 'config/user.ini'), -12)
        eq(guntil.get_config_int('g', 'k', 5, nil), 5, 'no file') guntil.set_config_int('g', 'k', 1, nil)
        eq(err(guntil.get_config_int, 'g', 'k', 'x', 'f'),
           "Error in get_config_int (arg 3), expected 'int' got 'string'")
    )"),
              "");
    // Reading the bytes from disk checks the file itself, not values the configuration object
    // might still hold in memory.
    std::vector<char> saved = test_support::read_file(copy_path("config/user.ini"));
    std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("name=knight"), std::string::npos) << text;
    // No accepted value contains 99, so finding it anywhere would mean that part of the refused
    // text was written.
    EXPECT_EQ(text.find("99"), std::string::npos) << text;
}

}  // namespace

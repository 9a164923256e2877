// test-labels: unit
#include "app/script_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_header.h"
#include "core/math.h"
#include "core/mem_stream.h"
#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/android_log.h"
#include "tests/support/engine_restart.h"
#include "tests/support/file_root.h"

namespace {

// Runs Lua script files through run_script_file and script_file_process and checks what the
// scripts leave in Lua globals. The helpers headed and plain build the file bytes, and the fixture
// places them as a writable copy, an asset or a database entry before a test runs them by name. A
// headed file is 44 bytes of header followed by the body, which this key scrambles when it is
// passed in. Files whose header does not fit must reach the compiler unchanged.
const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Uses the library's own writer, so the header fields agree with the body until a test damages
// them. A null scramble_key leaves the body readable. The bytes are copied out because the stream,
// and its buffer, end with this function.
std::vector<char> headed(const std::string& body, const std::uint8_t* scramble_key,
                         std::uint8_t type = clib::file_util::file_type_data) {
    clib::somem_stream out;
    EXPECT_TRUE(clib::file_util::write_headed_file(out, type, body.data(), body.size(), scramble_key));
    const char* data = reinterpret_cast<const char*>(out.get_data());
    return std::vector<char>(data, data + out.get_data_size());
}

std::vector<char> plain(const std::string& body) {
    return std::vector<char>(body.begin(), body.end());
}

class script_host : public test_support::file_root, protected test_support::engine_restart {
protected:
    void SetUp() override {
        // This override replaces the one in file_root, so the base version has to be called by
        // hand. TearDown runs the same steps backwards: the engine stops before the file root
        // goes.
        test_support::file_root::SetUp();
        ASSERT_TRUE(restart());
    }
    void TearDown() override {
        stop();
        test_support::file_root::TearDown();
    }
    // An unset global gives "<nil>", which keeps it apart from one that holds an empty string.
    std::string global(const char* name) {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, name);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<nil>";
        lua_pop(L, 1);
        return s;
    }
};

TEST_F(script_host, scripts_run_from_every_source_plain_headed_and_scrambled) {
    enum source { copy, asset, database };
    enum form { as_text, with_header, scrambled };
    // Each pair gets its own name, for example logic/s12.sdt for a scrambled asset, so no source
    // can stand in for another that fails.
    auto name_of = [](source where, form how) {
        return "logic/s" + std::to_string(where) + std::to_string(how) + ".sdt";
    };
    auto bytes_of = [](const std::string& name, form how) {
        // The script stores its own file name, so a value left in ran by the previous script
        // cannot pass the check.
        std::string body = "ran = '" + name + "'";
        return how == as_text ? plain(body) : headed(body, how == scrambled ? key : nullptr);
    };
    // Only the database that sorts first is looked in: one database holds the three entries.
    std::vector<std::pair<std::string, std::vector<char>>> entries;
    for (form how : {as_text, with_header, scrambled}) {
        std::string name = name_of(copy, how);
        put_copy(name.c_str(), bytes_of(name, how));
        name = name_of(asset, how);
        put_asset(name, bytes_of(name, how));
        name = name_of(database, how);
        entries.push_back({name, bytes_of(name, how)});
    }
    register_db("db.bigp", entries);
    std::vector<char> clear = headed("ran = 1", nullptr), scrambled_bytes = headed("ran = 1", key);
    // Compares just the bodies after the 44 header bytes. Without this, the scrambled cases could
    // pass with a key that changes nothing.
    ASSERT_NE(std::vector<char>(clear.begin() + 44, clear.end()),
              std::vector<char>(scrambled_bytes.begin() + 44, scrambled_bytes.end()));
    for (source where : {copy, asset, database}) {
        for (form how : {as_text, with_header, scrambled}) {
            std::string name = name_of(where, how);
            SCOPED_TRACE(name);
            EXPECT_EQ(run_script_file(name.c_str()), 1);
            EXPECT_EQ(global("ran"), name);
            EXPECT_EQ(lua_gettop(engine->get_vm()), 0);
        }
    }
}

TEST_F(script_host, the_writable_copy_wins_over_the_database) {
    register_db("db.bigp", {{"logic/e.sdt", plain("who = 'db'")}});
    put_copy("logic/e.sdt", headed("who = 'copy'", key));
    EXPECT_EQ(run_script_file("logic/e.sdt"), 1);
    EXPECT_EQ(global("who"), "copy");
}

TEST_F(script_host, missing_names_and_failing_scripts) {
    platform::scoped_log_capture log;
    EXPECT_EQ(run_script_file(""), 0);
    EXPECT_EQ(run_script_file(nullptr), 0);
    EXPECT_EQ(run_script_file("logic/absent.sdt"), 0);
    // Empty, null and absent names return 0 silently. This must be checked before the scripts
    // below add their lines to the same capture.
    EXPECT_TRUE(log.lines().empty());
    // This text fails to compile, while raise.sdt compiles and fails when it runs. Both return 0,
    // but they log different messages.
    put_copy("logic/bad.sdt", plain("x = = 1"));
    EXPECT_EQ(run_script_file("logic/bad.sdt"), 0);
    EXPECT_TRUE(log.contains("[dat]Load:logic/bad.sdt Data error point:"));
    put_copy("logic/raise.sdt", headed("error('stop')", key));
    EXPECT_EQ(run_script_file("logic/raise.sdt"), 0);
    EXPECT_TRUE(log.contains("[dat]Error running Data filename=logic/raise.sdt"));
    EXPECT_TRUE(log.contains("[dat]dat error : [string \"line\"]:1: stop"));
    EXPECT_EQ(lua_gettop(engine->get_vm()), 0);
}

TEST_F(script_host, damaged_headers_leave_the_bytes_as_they_are) {
    // Exactly 44 bytes of text: not headed, run as text.
    std::string text44 = "n44 = 44 -- " + std::string(32, 'x');
    // 12 characters of code and 32 of Lua comment make 44, the size of a bare header, and the text
    // still compiles.
    ASSERT_EQ(text44.size(), 44u);
    put_copy("a.sdt", plain(text44));
    EXPECT_EQ(run_script_file("a.sdt"), 1);
    EXPECT_EQ(global("n44"), "44");

    // A valid header whose body size is one off: the whole file goes to the compiler and fails.
    std::vector<char> off = headed("v = 1", nullptr);
    // The header promises 5 body bytes and now 6 follow, 50 in all.
    off.push_back(' ');
    put_copy("b.sdt", off);
    platform::scoped_log_capture log;
    EXPECT_EQ(run_script_file("b.sdt"), 0);
    char expected[64];
    // The logged length and crc cover all 50 bytes, which shows that no header was cut off before
    // compiling.
    std::snprintf(expected, sizeof expected, "length:%zu crc:%d", off.size(),
                  int(clib::math::crc(off.data(), off.size())));
    EXPECT_TRUE(log.contains(expected));

    // Another file type, or a header size beyond the data, is not a script header either.
    put_copy("c.sdt", headed("v = 1", nullptr, clib::file_util::file_type_ui_library));
    EXPECT_EQ(run_script_file("c.sdt"), 0);
    std::vector<char> huge = headed("v = 1", nullptr);
    // The header size becomes at least 255, while the file holds 49 bytes.
    huge[0] = char(0xff);
    put_copy("d.sdt", huge);
    EXPECT_EQ(run_script_file("d.sdt"), 0);
}

TEST(script_file_process, moves_past_a_valid_header_only) {
    std::vector<char> file = headed("body", key);
    clib::simem_stream s(file.data(), file.size(), true);
    // Taken before the call, because script_file_process moves the stream's current point.
    const char* start = reinterpret_cast<const char*>(s.get_current_point());
    const char* text = script_file_process(&s);
    // The result points into the stream's own buffer, so the body is unscrambled in place. Its
    // length comes from avaible(), here 48 - 44 = 4.
    EXPECT_EQ(text, start + 44);
    EXPECT_EQ(std::string(text, s.avaible()), "body");

    // Scramble 1 is plain.
    std::vector<char> flagged = headed("body", nullptr);
    // Byte 9 holds the scramble value. The body was written without a key, so getting it back
    // unchanged shows that 1 starts no unscrambling.
    flagged[9] = 1;
    clib::simem_stream f(flagged.data(), flagged.size(), true);
    const char* flagged_text = script_file_process(&f);
    EXPECT_EQ(std::string(flagged_text, f.avaible()), "body");

    std::string text_only = "print('no header')";
    clib::simem_stream p(text_only.data(), text_only.size(), true);
    const char* plain_start = reinterpret_cast<const char*>(p.get_current_point());
    // Without a header neither the pointer nor the remaining size changes, so the caller can
    // compile from the result in both cases.
    EXPECT_EQ(script_file_process(&p), plain_start);
    EXPECT_EQ(p.avaible(), text_only.size());
    EXPECT_EQ(script_file_process(nullptr), nullptr);
}

}  // namespace

// test-labels: unit
#include "core/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_root.h"

namespace {

using group_map = std::map<std::string, std::map<std::string, std::string>>;

// Every group and entry of a config, read back through its saved form.
group_map contents(const clib::config& c) {
    // The content is taken from the saved text, so a mismatch in a test can come from parsing or
    // from saving.
    std::ostringstream out;
    EXPECT_TRUE(c.save_config(out));
    group_map groups;
    std::istringstream in(out.str());
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            group = line.substr(1, line.size() - 2);
            // Naming the group creates it, so a group without entries still shows up, as the
            // expected {"g", {}} needs.
            groups[group];
        } else {
            auto eq = line.find('=');
            // The cut is at the first "=", so a value such as a=b#c;d comes back whole.
            groups[group][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return groups;
}

group_map parsed(const std::string& text) {
    clib::config c;
    c.parse(text.data(), text.size());
    return contents(c);
}

TEST(config_parse, the_line_rules) {
    // The expected map is the complete content, so a stray group or entry fails a row as well.
    struct row {
        const char* what;
        std::string text;
        group_map expected;
    };
    // Entries before a group line go to DEFAULT_GROUP. "20 " loses its trailing space, but the
    // one-character value "2 " keeps it. Text after a closing bracket is dropped, "[open" is no
    // group line, so j=2 still lands in a, and "[]" is a group with an empty name. A key ends at
    // its first space. A repeated group continues the earlier one, and the later value of a key
    // wins.
    const std::vector<row> rows = {
        {"five lines",
         "a=1\n[g]\nb = 20 \nc\n#x=3\n",
         {{"DEFAULT_GROUP", {{"a", "1"}}}, {"g", {{"b", "20"}}}}},
        {"one character keeps its trailing space", "[g]\nb = 2 \n", {{"g", {{"b", "2 "}}}}},
        {"spaces inside a value", "[g]\nkey = value with spaces\n", {{"g", {{"key", "value with spaces"}}}}},
        {"an empty value is ignored", "[g]\nk =   \nj=\n", {{"g", {}}}},
        {"byte order mark", "\xEF\xBB\xBF[g]\nk=v\n", {{"g", {{"k", "v"}}}}},
        {"comments and blank lines", "  \n; c\n   # c\n[g]\n  k=v\n", {{"g", {{"k", "v"}}}}},
        {"group line rules",
         "[a]x\nk=1\n[open\nj=2\n[]\nm=3\n",
         {{"a", {{"k", "1"}, {"j", "2"}}}, {"", {{"m", "3"}}}}},
        {"values may hold = # ;", "[g]\nk=a=b#c;d\n", {{"g", {{"k", "a=b#c;d"}}}}},
        {"key up to a space, then the first =", "[g]\nk junk = v\nnoequals here\n", {{"g", {{"k", "v"}}}}},
        {"a repeated key and group",
         "[g]\nk=1\n[h]\nx=0\n[g]\nk=2\n",
         {{"g", {{"k", "2"}}}, {"h", {{"x", "0"}}}}},
        {"carriage returns", "[g]\r\nk=v\r\n", {{"g", {{"k", "v"}}}}},
        {"spaces before a carriage return", "[g]\r\nk = v w \r\n", {{"g", {{"k", "v w"}}}}},
        {"no final line break", "[g]\nk=v", {{"g", {{"k", "v"}}}}},
    };
    for (const row& r : rows) EXPECT_EQ(parsed(r.text), r.expected) << r.what;
}

TEST(config_parse, long_lines_are_read_whole) {
    std::string value(20000, 'v');
    // The entry after the long line shows that no part of that line is taken for a line of its
    // own.
    EXPECT_EQ(parsed("[g]\nk=" + value + "\nafter=1\n"), (group_map{{"g", {{"k", value}, {"after", "1"}}}}));
}

TEST(config_values, lookups_and_conversions) {
    clib::config c;
    std::string text = "[g]\nn=42x\ns=text\nf=False\nz=0\nno=false\nneg=-7\n";
    c.parse(text.data(), text.size());
    EXPECT_STREQ(c.get("g", "s", "d"), "text");
    EXPECT_STREQ(c.get("g", "absent", "d"), "d");
    EXPECT_STREQ(c.get("nog", "s", "d"), "d");
    EXPECT_STREQ(c.get(nullptr, "s", "d"), "d");
    EXPECT_STREQ(c.get("g", nullptr, "d"), "d");
    // Leading digits count, so 42x gives 42. Text without digits gives 0 and not the default,
    // which is kept for missing entries.
    EXPECT_EQ(c.get_int("g", "n", 0), 42);
    EXPECT_EQ(c.get_int("g", "s", 5), 0);
    EXPECT_EQ(c.get_int("g", "neg", 0), -7);
    EXPECT_EQ(c.get_int("g", "absent", 9), 9);
    // The test for false is case-sensitive: "False" counts as true, while "0" and "false" do not.
    EXPECT_TRUE(c.get_bool("g", "f", false));
    EXPECT_FALSE(c.get_bool("g", "z", true));
    EXPECT_FALSE(c.get_bool("g", "no", true));
    EXPECT_TRUE(c.get_bool("g", "absent", true));
    EXPECT_TRUE(c.check_group("g"));
    EXPECT_FALSE(c.check_group(nullptr));
    ASSERT_NE(c.get_group("g"), nullptr);
    EXPECT_EQ(c.get_group("g")->size(), 6u);
    EXPECT_EQ(c.get_group("h"), nullptr);
    // Parsing does not count as a change.
    EXPECT_FALSE(c.is_modified());
    EXPECT_TRUE(c.remove("g", "s"));
    // Removing an absent key still succeeds as long as its group exists; a missing group or a null
    // key fails.
    EXPECT_TRUE(c.remove("g", "s"));
    EXPECT_FALSE(c.remove("h", "s"));
    EXPECT_FALSE(c.remove("g", nullptr));
    EXPECT_STREQ(c.get("g", "s", "gone"), "gone");
    EXPECT_FALSE(c.is_modified());
}

TEST(config_values, text_the_lines_cannot_hold_is_refused) {
    clib::config c;
    const std::vector<std::vector<const char*>> refused = {
        {nullptr, "k", "v"}, {"g", nullptr, "v"}, {"g", "k", nullptr}, {"g", "k", "a\nb"}, {"g", "k", "a\rb"},
        {"g", "a=b", "v"},   {"g", "[k", "v"},    {"g", "#k", "v"},    {"g", ";k", "v"},   {"g", "a b", "v"},
        {"g", "k\n", "v"},   {"g\n", "k", "v"},   {"g]", "k", "v"},
    };
    // Saved as lines, these would read back as something else: the key a=b would be cut at its
    // "=", [k would start a group line, #k and ;k would be comments, and g] would close its
    // bracket early. The message replaces a null key because a null char pointer must not be
    // streamed.
    for (const auto& r : refused) EXPECT_FALSE(c.set_value(r[0], r[1], r[2])) << (r[1] ? r[1] : "(null)");
    EXPECT_FALSE(c.is_modified());
    // A refused value must not leave an empty group behind either.
    EXPECT_TRUE(contents(c).empty());
    // Allowed: "=", "#" and ";" inside values, and inside keys where they do not lead.
    EXPECT_TRUE(c.set_value("g", "k#1", "a=b;c"));
    EXPECT_TRUE(c.is_modified());
    std::ostringstream out;
    ASSERT_TRUE(c.save_config(out));
    EXPECT_EQ(parsed(out.str()), (group_map{{"g", {{"k#1", "a=b;c"}}}}));
}

TEST(config_values, save_config_refuses_a_failed_stream) {
    clib::config c;
    c.set_value("g", "k", "v");
    std::ostringstream out;
    // The stream has failed before saving starts. The second stream then shows that the refused
    // save left the config intact.
    out.setstate(std::ios::failbit);
    EXPECT_FALSE(c.save_config(out));
    std::ostringstream good;
    ASSERT_TRUE(c.save_config(good));
    EXPECT_EQ(good.str(), "[g]\nk=v\n\n");
}

// Runs configs against files under the root that file_root provides. The free get and set
// functions work on the static simply_config_, so their state outlives a single test.
class config_files : public test_support::file_root {
protected:
    // Reads the stored file directly and not through a config, so a change that was kept in memory
    // but not saved shows up.
    std::string copy_text(const char* name) {
        std::vector<char> bytes = test_support::read_file(copy_path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    static std::vector<char> bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }
    void TearDown() override {
        // Opening the file that is already open reads nothing, so without this a later test that
        // uses the same name could get the values of an earlier one.
        clib::config::simply_config_.clear();
        test_support::file_root::TearDown();
    }
};

TEST_F(config_files, set_and_get_round_trip_through_the_writable_copy) {
    put_copy("setting/a.ini", bytes("[other]\nx=1\n"));
    // The file already holds another group, which has to survive: a set loads the file, adds the
    // entry and writes everything back.
    clib::set_config_int("g", "n", -5, "setting/a.ini");
    EXPECT_EQ(clib::get_config_int("g", "n", 0, "setting/a.ini"), -5);
    EXPECT_TRUE(clib::set_config_string("g", "s", "hello world", "setting/a.ini"));
    // The free set functions save at once, so no change is left pending.
    EXPECT_FALSE(clib::config::simply_config_.is_modified());
    EXPECT_EQ(parsed(copy_text("setting/a.ini")),
              (group_map{{"g", {{"n", "-5"}, {"s", "hello world"}}}, {"other", {{"x", "1"}}}}));
    // The saved form: every group ends with an empty line, nothing else is written.
    std::string saved = copy_text("setting/a.ini");
    EXPECT_NE(saved.find("[g]\n"), std::string::npos);
    EXPECT_NE(saved.find("n=-5\n"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - 2), "\n\n");
    // Read back by a fresh instance.
    clib::config fresh;
    ASSERT_TRUE(fresh.open("setting/a.ini"));
    EXPECT_STREQ(fresh.get("g", "s", ""), "hello world");
    EXPECT_FALSE(clib::set_config_string("g", "s", nullptr, "setting/a.ini"));
    EXPECT_FALSE(clib::set_config_string("g", "bad key", "v", "setting/a.ini"));
    EXPECT_STREQ(clib::get_config_string("g", "s", "d", "setting/a.ini"), "hello world");
    EXPECT_STREQ(clib::get_config_string("g", "s", "d", ""), "d");
    EXPECT_EQ(clib::get_config_int("g", "n", 3, nullptr), 3);
}

TEST_F(config_files, a_new_file_becomes_its_writable_copy_and_is_saved) {
    clib::config c;
    // Opening a name that exists nowhere succeeds and creates an empty writable copy.
    ASSERT_TRUE(c.open("setting/new.ini"));
    EXPECT_TRUE(clib::file_util::fexist("setting/new.ini", false));
    EXPECT_EQ(copy_text("setting/new.ini"), "");
    EXPECT_TRUE(c.set_value("g", "k", "v"));
    EXPECT_TRUE(c.save("setting/new.ini", false));
    EXPECT_EQ(copy_text("setting/new.ini"), "[g]\nk=v\n\n");
    // Passing true appends the whole config to what the file holds, so the group now appears
    // twice; false above replaced the content.
    EXPECT_TRUE(c.save("setting/new.ini", true));
    EXPECT_EQ(copy_text("setting/new.ini"), "[g]\nk=v\n\n[g]\nk=v\n\n");
    EXPECT_FALSE(c.open(""));
    EXPECT_FALSE(c.open(nullptr));
}

TEST_F(config_files, assets_and_database_entries_are_read_and_saved_as_copies) {
    put_asset("setting/asset.ini", bytes("[g]\nfrom=asset\n"));
    register_db("db.bigp", {{"setting/db.ini", bytes("[g]\nfrom=db\n")}});
    clib::config c;
    ASSERT_TRUE(c.open("setting/asset.ini"));
    EXPECT_STREQ(c.get("g", "from", ""), "asset");
    ASSERT_TRUE(c.open("setting/db.ini"));
    EXPECT_STREQ(c.get("g", "from", ""), "db");
    EXPECT_STREQ(c.get("g", "asset", "none"), "none");
    // This changes the config in memory; the file is written when another name is opened.
    c.set_value("g", "more", "1");
    // Switching files saves the changed one to its writable copy.
    ASSERT_TRUE(c.open("setting/asset.ini"));
    EXPECT_EQ(parsed(copy_text("setting/db.ini")), (group_map{{"g", {{"from", "db"}, {"more", "1"}}}}));
    // The name now exists as a database entry and as a writable copy. The key "more" is in the
    // copy alone, so finding it shows that the copy is preferred.
    ASSERT_TRUE(c.open("setting/db.ini"));
    EXPECT_STREQ(c.get("g", "more", ""), "1");
}

TEST_F(config_files, switching_files_leaves_an_unchanged_file_alone) {
    put_copy("a.ini", bytes("[g]\nk=1\n"));
    put_copy("b.ini", bytes("[g]\nk=2\n"));
    EXPECT_EQ(clib::get_config_int("g", "k", 0, "a.ini"), 1);
    // One shared config serves both names, so asking for the other name switches files.
    EXPECT_EQ(clib::get_config_int("g", "k", 0, "b.ini"), 2);
    clib::set_config_int("g", "k", 3, "a.ini");
    // b.ini is opened again and left as it was; a.ini was saved once, at the set.
    std::filesystem::last_write_time(copy_path("a.ini"), std::filesystem::file_time_type{});
    EXPECT_EQ(clib::get_config_int("g", "k", 0, "b.ini"), 2);
    EXPECT_EQ(clib::get_config_int("g", "k", 0, "a.ini"), 3);
    EXPECT_EQ(clib::get_config_int("g", "k", 0, "b.ini"), 2);
    // The time set by hand above is a marker that a save would replace. It has survived two
    // switches away from a.ini.
    EXPECT_EQ(std::filesystem::last_write_time(copy_path("a.ini")), std::filesystem::file_time_type{});
    EXPECT_EQ(copy_text("b.ini"), "[g]\nk=2\n");
}

TEST_F(config_files, opening_the_open_file_reads_nothing_again) {
    put_copy("a.ini", bytes("[g]\nk=1\n"));
    clib::config c;
    ASSERT_TRUE(c.open("a.ini"));
    // The file changes behind the config's back. Opening the same path again succeeds without
    // reading, so k is still 1.
    put_copy("a.ini", bytes("[g]\nk=2\n"));
    ASSERT_TRUE(c.open("a.ini"));
    EXPECT_STREQ(c.get("g", "k", ""), "1");
    // Clearing also forgets the path, so the next open reads the file and finds 2.
    c.clear();
    EXPECT_TRUE(c.get_path().empty());
    ASSERT_TRUE(c.open("a.ini"));
    EXPECT_STREQ(c.get("g", "k", ""), "2");
}

TEST_F(config_files, a_changed_file_is_saved_when_its_config_goes) {
    {
        // The inner block ends the config's life before the file is checked. Nothing calls save,
        // so the writing is left to the destructor.
        clib::config c;
        ASSERT_TRUE(c.open("d.ini"));
        c.set_value("g", "k", "kept");
    }
    EXPECT_EQ(copy_text("d.ini"), "[g]\nk=kept\n\n");
}

}  // namespace

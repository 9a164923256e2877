/*
 * The tests drive the log functions and read back what reached the Android log through a scoped
 * capture, so they judge the final priority, tag and text. The switch and directory tests instead
 * read recorded settings that outlive a test. The switch test therefore turns on again what it
 * turned off, while the directory test leaves its last value in place.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/android/android_log.h"

namespace {

TEST(log, each_function_writes_at_its_priority_under_the_tag) {
    platform::scoped_log_capture capture;
    EXPECT_EQ(clib::log::print_log("info %d", 1), 1);
    EXPECT_EQ(clib::log::print_warning("warn %s", "x"), 1);
    EXPECT_EQ(clib::log::print_error("[dat] error %u\n", 3u), 1);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].priority, 4);
    EXPECT_EQ(lines[1].priority, 5);
    EXPECT_EQ(lines[2].priority, 6);
    for (auto& l : lines) EXPECT_EQ(l.tag, "quorvel");
    EXPECT_EQ(lines[0].text, "info 1");
    EXPECT_EQ(lines[1].text, "warn x");
    EXPECT_EQ(lines[2].text, "[dat] error 3\n");
}

TEST(log, long_message_is_cut_at_1023_characters) {
    platform::scoped_log_capture capture;
    std::string long_text(3000, 'a');
    clib::log::print_error("%s", long_text.c_str());
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::string(1023, 'a'));
}

// The signs arrive inside an argument. If the finished text were used as a format a second time,
// %d and %s would read arguments nobody passed and %n would write through one.
TEST(log, formatted_percent_signs_are_written_literally) {
    platform::scoped_log_capture capture;
    clib::log::print_error("name: %s", "100%d %s %n");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "name: 100%d %s %n");
}

TEST(log, debug_switches_are_recorded_and_return_their_argument) {
    // 0x17 selects bits 0, 1, 2 and 4. They must be on before this test touches a switch, so no
    // earlier test may leave one off.
    EXPECT_EQ(clib::log::debug_switches() & 0x17u, 0x17u);
    EXPECT_FALSE(clib::log::start_debug_warning(false));
    EXPECT_EQ(clib::log::debug_switches() & 0x2u, 0u);
    EXPECT_TRUE(clib::log::start_debug_warning(true));
    EXPECT_TRUE(clib::log::start_debug_file(true));
    EXPECT_EQ(clib::log::debug_switches() & 0x17u, 0x17u);
    platform::scoped_log_capture capture;
    clib::log::start_debug_error(false);
    clib::log::print_error("still written");
    clib::log::start_debug_error(true);
    EXPECT_TRUE(capture.contains("still written"));
}

TEST(log, log_dir_is_cut_to_255_characters_and_null_is_ignored) {
    clib::set_log_dir("log/");
    EXPECT_STREQ(clib::get_log_dir(), "log/");
    clib::set_log_dir(nullptr);
    EXPECT_STREQ(clib::get_log_dir(), "log/");
    std::string long_dir(400, 'd');
    clib::set_log_dir(long_dir.c_str());
    EXPECT_EQ(std::string(clib::get_log_dir()), std::string(255, 'd'));
}

}  // namespace

/*
 * Checks calendar arithmetic, conversion, formatting and the tick source against fixed values. The
 * calendar cases share a fixture that changes the time zone of the whole process before each test
 * and puts it back afterwards, so local results do not depend on the machine. Most of them build a
 * time with date() and compare the string from text(), which puts date, time, milliseconds and
 * weekday into one value. The tick case swaps in a manual clock for one scope and checks that the
 * real source returns when the scope ends.
 */
#include "core/time_ex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/manual_tick.h"

namespace {

using clib::time_ex;

// Every calendar case runs in a fixed zone eight hours east of UTC (zone = -480 minutes west).
class calendar : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv's pointer may become stale once the variable is set, so the value is copied
        // first. had_ tells a variable that was unset from one that was set but empty, since the
        // two are restored differently.
        const char* old = std::getenv("TZ");
        saved_ = old ? old : "";
        had_ = old != nullptr;
        // POSIX counts the offset in this string westward, so -8 means eight hours east, in line
        // with the zone of -480 minutes.
        setenv("TZ", "CST-8", 1);
        // The C library keeps its own reading of TZ; tzset makes it take up the new value.
        tzset();
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // The zone passed here equals the one the fixture sets, so built times and converted ones can
    // be compared directly.
    static time_ex date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return time_ex(y, mo, d, h, mi, s, ms, -1, -480);
    }
    static std::string text(const time_ex& t) {
        char buf[64];
        // The letters differ from strftime: %M is the month and %m the minute. Milliseconds are
        // appended without padding, and the weekday counts from Sunday as 0, so 1970-01-01, a
        // Thursday, ends in ".0 w4".
        t.format(buf, sizeof buf, "%Y-%M-%D %H:%m:%S");
        return std::string(buf) + "." + std::to_string(t.get_millisec()) + " w" +
               std::to_string(t.get_week());
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(tick, starts_near_zero_and_follows_an_installed_source) {
    unsigned long long first = time_ex::get_tick();
    EXPECT_LT(first, 1000u);
    EXPECT_GE(time_ex::get_tick(), first);
    {
        // 5000 lies above the first reading's limit of 1000, so the later check for a value below
        // 5000 can tell the real source from the manual one.
        test_support::manual_tick clock(5000);
        EXPECT_EQ(time_ex::get_tick(), 5000u);
        clock.advance(250);
        EXPECT_EQ(time_ex::get_tick(), 5250u);
    }
    unsigned long long back = time_ex::get_tick();
    EXPECT_GE(back, first);
    EXPECT_LT(back, 5000u);
    // The wall clock is a different scale: milliseconds since 1970, well past 2020.
    EXPECT_GT(time_ex::get_system_time(), 1577836800000ULL);
}

TEST_F(calendar, leap_years_and_month_lengths) {
    // 2000 is a leap year because 400 divides it, 2100 is not. A month outside 1 to 12 or a year
    // before 1970 gives -1, and for the same reason 1968 is not reported as a leap year although 4
    // divides it.
    struct {
        int year, month, days;
    } months[] = {{2011, 2, 28},  {2012, 2, 29},  {2000, 2, 29}, {2100, 2, 28}, {2011, 4, 30},
                  {2011, 12, 31}, {2011, 13, -1}, {2011, 0, -1}, {1969, 1, -1}};
    for (auto& m : months)
        EXPECT_EQ(time_ex::days_in_month(m.year, m.month), m.days) << m.year << "-" << m.month;
    EXPECT_TRUE(time_ex::is_leap_year(2000));
    EXPECT_FALSE(time_ex::is_leap_year(2100));
    EXPECT_FALSE(time_ex::is_leap_year(1968));
    EXPECT_TRUE(time_ex::is_leap_year(2024));
    EXPECT_EQ(time_ex::days_in_year(1969), -1);
    EXPECT_EQ(time_ex::days_in_year(2000), 366);
    EXPECT_EQ(time_ex::days_in_year(2001), 365);
}

TEST_F(calendar, epoch_vectors_both_ways) {
    // These milliseconds count from midnight in the time's own zone: 0 gives 00:00 on 1970-01-01
    // although the zone is -480. The rows include 2^31 seconds, one past the signed 32-bit range,
    // and the day after 28 February 2100, which has no 29th.
    struct {
        unsigned long long ms;
        const char* expected;
    } vectors[] = {
        {0, "1970-01-01 00:00:00.0 w4"},
        {951782400000ULL, "2000-02-29 00:00:00.0 w2"},
        {978307200000ULL, "2001-01-01 00:00:00.0 w1"},
        {1704067199999ULL, "2023-12-31 23:59:59.999 w0"},
        {2147483648000ULL, "2038-01-19 03:14:08.0 w2"},
        {4107542400000ULL, "2100-03-01 00:00:00.0 w1"},
        {32503680000000ULL, "3000-01-01 00:00:00.0 w3"},
    };
    for (auto& v : vectors) {
        time_ex t = time_ex::from_1970(v.ms);
        EXPECT_EQ(text(t), v.expected) << v.ms;
        EXPECT_EQ(t.get_zone(), -480);
        EXPECT_EQ(t.millisec_from_1970(), v.ms);
    }
    time_ex first = time_ex::from_2001(0);
    EXPECT_EQ(text(first), "2001-01-01 00:00:00.0 w1");
    EXPECT_EQ(first.millisec_from_2001(), 0u);
    EXPECT_EQ(date(2001, 1, 2).millisec_from_2001(), 86400000u);
}

TEST_F(calendar, unix_time_and_zone_conversions_use_64_bits) {
    // 2100-01-01 00:00:00 UTC: t * 1000 does not fit 32 bits.
    time_ex local(4102444800L);
    EXPECT_EQ(text(local), "2100-01-01 08:00:00.0 w5");
    EXPECT_EQ(local.get_zone(), -480);
    EXPECT_EQ(local.get_tm(), 4102444800LL);
    time_ex gm = local.get_gm_time();
    EXPECT_EQ(text(gm), "2100-01-01 00:00:00.0 w5");
    EXPECT_EQ(gm.get_zone(), 0);
    EXPECT_EQ(time_ex::local_zone(), -480);

    time_ex now_local = time_ex::local_time();
    time_ex now_gm = time_ex::gm_time();
    EXPECT_EQ(now_local.get_zone(), -480);
    EXPECT_EQ(now_gm.get_zone(), 0);
    // The two breakdowns of one moment are eight hours apart (taken a moment apart, so within a minute).
    long long apart = (long long)now_local.millisec_from_1970() - (long long)now_gm.millisec_from_1970();
    EXPECT_NEAR(double(apart), 8.0 * 3600000, 60000);
}

TEST_F(calendar, weekday_and_week_of_year) {
    // Weeks begin on Sunday and week 1 holds 1 January, even if it is short. The rows fit (day of
    // year - 1 + weekday of 1 January) / 7 + 1: for 7 May 2013 that is (126 + 2) / 7 + 1 = 19.
    struct {
        int y, m, d, week, week_of_year, day_of_year;
    } days[] = {
        {2013, 5, 7, 2, 19, 127},   {2024, 2, 29, 4, 9, 60}, {2013, 1, 1, 2, 1, 1},
        {2013, 1, 5, 6, 1, 5},      {2013, 1, 6, 0, 2, 6},   {2013, 12, 31, 2, 53, 365},
        {2012, 12, 31, 1, 53, 366},
    };
    for (auto& d : days) {
        time_ex t = date(d.y, d.m, d.d);
        EXPECT_EQ(t.calculate_week(), d.week) << d.y << "-" << d.m << "-" << d.d;
        EXPECT_EQ(t.get_week_of_year(), d.week_of_year) << d.y << "-" << d.m << "-" << d.d;
        EXPECT_EQ(t.get_day_of_year(), d.day_of_year) << d.y << "-" << d.m << "-" << d.d;
    }
}

TEST_F(calendar, month_and_year_arithmetic_clamps_the_day) {
    // The rows cross year ends both ways. March minus 3 lands on month 0, which must become
    // December of the previous year. A day the target month lacks becomes its last day: 31 January
    // 2012 plus one month is 29 February.
    struct {
        time_ex from;
        int months;
        const char* expected;
    } moves[] = {
        {date(2010, 12, 15), 12, "2011-12-15 00:00:00.0 w4"},
        {date(2010, 3, 1), -13, "2009-02-01 00:00:00.0 w0"},
        {date(2012, 1, 31), 1, "2012-02-29 00:00:00.0 w3"},
        {date(2011, 3, 31), -1, "2011-02-28 00:00:00.0 w1"},
        {date(2010, 3, 15), -3, "2009-12-15 00:00:00.0 w2"},
        {date(2010, 3, 15), -12, "2009-03-15 00:00:00.0 w0"},
        {date(2010, 11, 30), 3, "2011-02-28 00:00:00.0 w1"},
        {date(2010, 5, 5), 0, "2010-05-05 00:00:00.0 w3"},
    };
    for (auto& m : moves) EXPECT_EQ(text(m.from.add_months(m.months)), m.expected) << m.months;
    EXPECT_EQ(text(date(2012, 2, 29).add_years(1)), "2013-02-28 00:00:00.0 w4");
    EXPECT_EQ(text(date(2012, 2, 29).add_years(4)), "2016-02-29 00:00:00.0 w1");
}

TEST_F(calendar, millisecond_arithmetic_and_comparison) {
    // The last millisecond of a year, so adding one carries through every field. The add functions
    // leave t as it is, and each line below starts from the same moment.
    time_ex t = date(2013, 12, 31, 23, 59, 59, 999);
    EXPECT_EQ(text(t.add_millisecs(1)), "2014-01-01 00:00:00.0 w3");
    EXPECT_EQ(text(t.add_hours(-24)), "2013-12-30 23:59:59.999 w1");
    EXPECT_EQ(text(t.add_days(60)), "2014-03-01 23:59:59.999 w6");
    EXPECT_EQ(text(t.add_minutes(1).add_seconds(-60)), text(t));
    EXPECT_EQ(text(t + 1ULL), "2014-01-01 00:00:00.0 w3");
    EXPECT_EQ(text(t - 999ULL), "2013-12-31 23:59:59.0 w2");
    // Nothing moves before 1970.
    EXPECT_EQ(text(date(1970, 1, 1).add_days(-1)), "1970-01-01 00:00:00.0 w4");
    EXPECT_EQ(text(date(1970, 1, 1) - 5ULL), "1970-01-01 00:00:00.0 w4");

    time_ex c = t;
    EXPECT_EQ(text(++c), "2014-01-01 00:00:00.0 w3");
    // The postfix form returns the value before the step, so the text still shows the new year;
    // the next line sees c back at t.
    EXPECT_EQ(text(c--), "2014-01-01 00:00:00.0 w3");
    EXPECT_EQ(text(c), text(t));

    time_ex later = t.add_seconds(90);
    // Subtracting a time gives milliseconds when the left side is later, but a plain -1 when it is
    // earlier, so a negative result carries no distance.
    EXPECT_EQ(later - t, 90000);
    EXPECT_EQ(t - later, -1);
    EXPECT_EQ(t - t, 0);
    EXPECT_EQ(later.compare(t), 1);
    EXPECT_TRUE(t < later && later > t && t <= t && t >= t && t == t);
}

TEST_F(calendar, setters_refuse_out_of_range_fields) {
    // The rows act on this one object in turn and accepted values stay: after the table it holds
    // hour 23, minute 59, second 0, millisecond 999 and day 28.
    time_ex t = date(2011, 2, 10, 5, 6, 7, 8);
    struct {
        bool (time_ex::*set)(int);
        int value;
        bool accepted;
    } cases[] = {
        {&time_ex::set_hour, 24, false},     {&time_ex::set_hour, 23, true},
        {&time_ex::set_hour, -1, false},     {&time_ex::set_minute, 60, false},
        {&time_ex::set_minute, 59, true},    {&time_ex::set_second, 60, false},
        {&time_ex::set_second, 0, true},     {&time_ex::set_millisec, 1000, false},
        {&time_ex::set_millisec, 999, true}, {&time_ex::set_month, 0, false},
        {&time_ex::set_month, 13, false},    {&time_ex::set_day, 0, false},
        {&time_ex::set_day, 29, false},      {&time_ex::set_day, 28, true},
        {&time_ex::set_year, -1, false},
    };
    for (auto& c : cases) {
        time_ex before = t;
        EXPECT_EQ((t.*c.set)(c.value), c.accepted) << c.value;
        if (!c.accepted) {
            EXPECT_EQ(text(t), text(before)) << c.value;
        }
    }
    // The year must change first: day 29 was refused above while the date was in February 2011.
    EXPECT_TRUE(t.set_year(2012));
    EXPECT_TRUE(t.set_day(29));
    // The setters leave the weekday alone: w4 still belongs to the starting date, Thursday 10
    // February 2011, while 29 February 2012 is a Wednesday.
    EXPECT_EQ(text(t), "2012-02-29 23:59:00.999 w4");
}

TEST_F(calendar, format_patterns_and_limits) {
    time_ex t = date(2013, 5, 7, 8, 9, 3);
    char buf[64];
    EXPECT_STREQ(t.format(buf, sizeof buf, "%Y-%M-%D %H:%m:%S"), "2013-05-07 08:09:03");
    // An unknown letter such as %q prints 00, and a percent sign at the end of the pattern is
    // copied as it is.
    EXPECT_STREQ(t.format(buf, sizeof buf, "w%W z%Z %q 100%"), "w02 z-480 00 100%");
    // The size includes the terminator, so 5 leaves room for four characters and the output is cut
    // after the year.
    EXPECT_STREQ(t.format(buf, 5, "%Y-%M"), "2013");
    EXPECT_STREQ(t.format(buf, 1, "%Y"), "");
    EXPECT_EQ(t.format(nullptr, 10, "%Y"), nullptr);
    EXPECT_EQ(t.format(buf, 10, nullptr), nullptr);
}

}  // namespace

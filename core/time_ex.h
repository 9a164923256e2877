// clib::time_ex: the program's clocks and a calendar date-time record.
//
// The clocks are static: get_tick is the monotonic millisecond tick every timer, animation and budget
// reads (steady, so a change of the device clock neither stalls nor fires timers); get_system_time is
// the wall clock, used only for calendar values. Tests install a tick source to drive time by hand.
// Any thread may read the clocks.
//
// The record is a plain value (year, month 1..12, day 1..31, time of day to the millisecond, weekday
// 0 = Sunday, zone in minutes west of UTC) with conversions to and from millisecond counts since
// 1970-01-01 and 2001-01-01, calendar arithmetic, comparison and formatting. Only years from 1970 on
// are valid calendar years. Records are copied by value and shared by nobody; no locks.
#pragma once

#include <cstdint>

namespace clib {

class time_ex {
public:
    // Wall-clock milliseconds since 1970.
    static unsigned long long get_system_time();
    // Milliseconds since the first call of get_tick in the process (monotonic); while a tick source
    // is installed, whatever that source returns.
    static unsigned long long get_tick();

    // Test seam: a source of the tick in milliseconds; nullptr gives the clock back.
    using tick_source = unsigned long long (*)();
    static void set_tick_source(tick_source source);

    // The local zone now, in minutes west of UTC.
    static int local_zone();

    time_ex() = default;
    // Stores the fields as given, except week -1 (replaced by the weekday of the date) and zone -1440
    // (replaced by the local zone).
    time_ex(int year, int month, int day, int hour, int minute, int second, int millisec, int week, int zone);
    // The local date-time of the Unix time t (seconds).
    explicit time_ex(long t);

    // The current time broken down as UTC (zone 0) or in the local zone.
    static time_ex gm_time();
    static time_ex local_time();

    // Calendar rules for years from 1970 on; earlier years and months outside 1..12 give -1
    // (is_leap_year: false).
    static bool is_leap_year(int year);
    static int days_in_month(int year, int month);
    static int days_in_year(int year);

    int get_year() const { return year_; }
    int get_month() const { return month_; }
    int get_day() const { return day_; }
    int get_hour() const { return hour_; }
    int get_minute() const { return minute_; }
    int get_second() const { return second_; }
    int get_millisec() const { return millisec_; }
    int get_week() const { return week_; }
    int get_zone() const { return zone_; }

    int get_day_minute() const { return hour_ * 60 + minute_; }
    int get_day_second() const { return get_day_minute() * 60 + second_; }
    int get_day_milli_second() const { return get_day_second() * 1000 + millisec_; }
    // 1-based day of the year.
    int get_day_of_year() const;
    // Weeks begin on Sunday; week 1 ends on the year's first Saturday.
    int get_week_of_year() const;
    // Seconds since 1970 in UTC.
    long long get_tm() const;

    // Each refuses (false, field unchanged) a value outside its range: year >= 0, month 1..12,
    // day 1..days_in_month of the record's year and month, hour 0..23, minute and second 0..59,
    // millisec 0..999. The zone takes anything.
    bool set_year(int year);
    bool set_month(int month);
    bool set_day(int day);
    bool set_hour(int hour);
    bool set_minute(int minute);
    bool set_second(int second);
    bool set_millisec(int millisec);
    void set_zone(int zone) { zone_ = zone; }

    // Milliseconds from 1970-01-01 (resp. 2001-01-01) to the record's fields, zone not applied.
    unsigned long long millisec_from_1970() const;
    unsigned long long millisec_from_2001() const;
    // The record that many milliseconds after 1970-01-01 (resp. 2001-01-01), with the local zone.
    static time_ex from_1970(unsigned long long ms);
    static time_ex from_2001(unsigned long long ms);

    // Copies moved by the amount; a result before 1970 is 1970-01-01 00:00:00.000.
    time_ex add_millisecs(long long ms) const;
    time_ex add_seconds(long long seconds) const;
    time_ex add_minutes(long long minutes) const;
    time_ex add_hours(long long hours) const;
    time_ex add_days(int days) const;
    // Calendar moves; the day is clamped to the new month's length (2012-02-29 + 1 year = 2013-02-28).
    time_ex add_months(int months) const;
    time_ex add_years(int years) const;
    // The record moved to UTC (zone 0).
    time_ex get_gm_time() const;

    time_ex operator+(unsigned long long ms) const;
    time_ex operator-(unsigned long long ms) const;
    time_ex& operator++();
    time_ex operator++(int);
    time_ex& operator--();
    time_ex operator--(int);

    // 1, 0 or -1 by year, month, day, hour, minute, second and millisec (week and zone ignored).
    int compare(const time_ex& other) const;
    bool operator>(const time_ex& other) const { return compare(other) > 0; }
    bool operator<(const time_ex& other) const { return compare(other) < 0; }
    bool operator>=(const time_ex& other) const { return compare(other) >= 0; }
    bool operator<=(const time_ex& other) const { return compare(other) <= 0; }
    bool operator==(const time_ex& other) const { return compare(other) == 0; }
    // The milliseconds by which this record is later than other, else compare's result (0 or -1).
    long long operator-(const time_ex& other) const;

    // 0..6, 0 = Sunday, from the year, month and day.
    int calculate_week() const;
    // Copies the pattern into buf (at most size bytes with the terminator, always terminated when size
    // > 0), replacing '%' and the character after it by a number of at least two digits: D day, H hour,
    // M month, S second, W weekday, Y year, Z zone, m minute, anything else 0. A '%' that ends the
    // pattern is copied as it is. Null buf or pattern gives null.
    char* format(char* buf, unsigned int size, const char* pattern) const;

private:
    // Days from 1970-01-01 to the first day of the record's year and month (years before 1970 count 0).
    long long days_before_month() const;
    void clamp_day();

    std::int32_t year_ = 0;
    std::int32_t month_ = 0;
    std::int32_t day_ = 0;
    std::int32_t hour_ = 0;
    std::int32_t minute_ = 0;
    std::int32_t second_ = 0;
    std::int32_t millisec_ = 0;
    std::int32_t week_ = 0;
    std::int32_t zone_ = 0;
};

}  // namespace clib

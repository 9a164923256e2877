/*
 * Reads the system clocks and converts between a broken-down date and a flat count of
 * milliseconds. Moves by a fixed amount turn the fields into a count, shift it with saturation and
 * rebuild the fields, so carries over days, months and years need no code of their own. Month and
 * year moves change the fields directly and then clamp the day. Rebuilding stamps the current
 * local zone and a fresh weekday on the result.
 */
#include "core/time_ex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace clib {
namespace {

constexpr long long ms_per_day = 86400000LL;
constexpr long long days_1970_to_2001 = 11323;

std::atomic<time_ex::tick_source> installed_source{nullptr};

// Saturating 64-bit arithmetic: amounts from callers may be anything, results stay in range.
long long sat_mul(long long a, long long b) {
    long long r;
    if (__builtin_mul_overflow(a, b, &r)) {
        // An overflowing product is negative exactly when the signs of its factors differ, so they
        // pick the limit.
        return (a < 0) != (b < 0) ? std::numeric_limits<long long>::min()
                                  : std::numeric_limits<long long>::max();
    }
    return r;
}

long long sat_add(long long a, long long b) {
    long long r;
    if (__builtin_add_overflow(a, b, &r)) {
        // Only addends of the same sign can overflow, so the sign of b alone picks the limit.
        return b < 0 ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    }
    return r;
}

// Milliseconds since 1970 as the record's count, moved by delta; no earlier than the epoch.
unsigned long long shifted(unsigned long long base, long long delta) {
    constexpr long long most = std::numeric_limits<long long>::max();
    // Cut to the signed maximum before the cast, which would otherwise make a huge count negative
    // and land it on the epoch.
    long long b = base > (unsigned long long)most ? most : (long long)base;
    long long r = sat_add(b, delta);
    return r < 0 ? 0 : (unsigned long long)r;
}

// Leap days in the years 1..n of the Gregorian calendar.
long long leap_days(long long n) {
    return n / 4 - n / 100 + n / 400;
}

int zone_at(std::time_t t) {
    std::tm parts{};
    if (!localtime_r(&t, &parts)) return 0;
    // tm_gmtoff counts seconds east of UTC, hence the minus: two hours east is 7200 and gives
    // -120.
    return int(-(parts.tm_gmtoff / 60));
}

std::timespec wall_now() {
    std::timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

time_ex from_parts(const std::tm& parts, long nanoseconds, int zone) {
    time_ex r;
    // Year and month go in before the day, because set_day checks the length of that month and
    // refuses every day while the year is still 0. A refused value leaves its field at 0.
    r.set_year(parts.tm_year + 1900);
    r.set_month(parts.tm_mon + 1);
    r.set_day(parts.tm_mday);
    r.set_hour(parts.tm_hour);
    r.set_minute(parts.tm_min);
    r.set_second(parts.tm_sec);
    r.set_millisec(int(nanoseconds / 1000000));
    return time_ex(r.get_year(), r.get_month(), r.get_day(), r.get_hour(), r.get_minute(), r.get_second(),
                   r.get_millisec(), parts.tm_wday, zone);
}

}  // namespace

unsigned long long time_ex::get_system_time() {
    std::timespec ts = wall_now();
    return (unsigned long long)ts.tv_sec * 1000ULL + (unsigned long long)(ts.tv_nsec / 1000000);
}

unsigned long long time_ex::get_tick() {
    if (tick_source source = installed_source.load(std::memory_order_acquire)) return source();
    // Fixed by the first call that finds no source installed; calls answered by a source do not
    // start the clock.
    static const std::chrono::steady_clock::time_point zero = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::now() - zero;
    return (unsigned long long)std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void time_ex::set_tick_source(tick_source source) {
    installed_source.store(source, std::memory_order_release);
}

int time_ex::local_zone() {
    return zone_at(std::time(nullptr));
}

time_ex::time_ex(int year, int month, int day, int hour, int minute, int second, int millisec, int week,
                 int zone)
    : year_(year),
      month_(month),
      day_(day),
      hour_(hour),
      minute_(minute),
      second_(second),
      millisec_(millisec),
      week_(week),
      zone_(zone) {
    if (week == -1) week_ = calculate_week();
    if (zone == -1440) zone_ = local_zone();
}

time_ex::time_ex(long t) {
    int zone = zone_at(std::time_t(t));
    // Shifts UTC to local time before the split: at zone -120, t = 0 gives 7200000 ms, which is
    // 02:00.
    long long local_ms = sat_add(sat_mul(t, 1000), sat_mul(-(long long)zone, 60000));
    *this = from_1970(local_ms < 0 ? 0 : (unsigned long long)local_ms);
    // from_1970 stamps the zone in force now, but t may lie across a daylight-saving change, so
    // the zone at t is put back.
    zone_ = zone;
}

time_ex time_ex::gm_time() {
    std::timespec ts = wall_now();
    std::tm parts{};
    gmtime_r(&ts.tv_sec, &parts);
    return from_parts(parts, ts.tv_nsec, 0);
}

time_ex time_ex::local_time() {
    std::timespec ts = wall_now();
    std::tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    return from_parts(parts, ts.tv_nsec, int(-(parts.tm_gmtoff / 60)));
}

bool time_ex::is_leap_year(int year) {
    return year >= 1970 && (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0));
}

int time_ex::days_in_month(int year, int month) {
    if (month < 1 || month > 12 || year < 1970) return -1;
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return lengths[month - 1];
}

int time_ex::days_in_year(int year) {
    if (year < 1970) return -1;
    return is_leap_year(year) ? 366 : 365;
}

long long time_ex::days_before_month() const {
    long long days = 0;
    long long y = year_;
    // Each whole year counts 365 days, plus the leap days between: for 2001, 365 * 31 + 485 - 477
    // = 11323.
    if (y > 1970) days = 365 * (y - 1970) + leap_days(y - 1) - leap_days(1969);
    static const int before[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    // Keeps the index inside the table: a month below 1 counts as January, one above 12 as the
    // whole year.
    int months = month_ < 1 ? 0 : month_ > 13 ? 12 : month_ - 1;
    days += before[months];
    if (months >= 2 && is_leap_year(year_)) days += 1;
    return days;
}

int time_ex::get_day_of_year() const {
    time_ex jan1(year_, 1, 1, 0, 0, 0, 0, 0, 0);
    return int(days_before_month() - jan1.days_before_month()) + day_;
}

int time_ex::get_week_of_year() const {
    time_ex jan1(year_, 1, 1, 0, 0, 0, 0, 0, 0);
    // Offsets the day by the weekday of January 1, so that Saturdays fall on multiples of 7. If
    // January 1 is a Wednesday (3), January 4 gives 7 and week 1, and January 5 gives 8 and 1 + 7
    // / 7 = week 2.
    long long a = (long long)jan1.calculate_week() + get_day_of_year();
    if (a <= 7) return 1;
    return int(1 + (a - 7 + 6) / 7);
}

long long time_ex::get_tm() const {
    return (long long)(millisec_from_1970() / 1000) + (long long)zone_ * 60;
}

bool time_ex::set_year(int year) {
    if (year < 0) return false;
    year_ = year;
    return true;
}

bool time_ex::set_month(int month) {
    if (month < 1 || month > 12) return false;
    month_ = month;
    return true;
}

bool time_ex::set_day(int day) {
    // days_in_month gives -1 for a year before 1970, so no day is accepted then. Changing the year
    // or month later does not recheck the day.
    if (day < 1 || day > days_in_month(year_, month_)) return false;
    day_ = day;
    return true;
}

bool time_ex::set_hour(int hour) {
    if (hour < 0 || hour >= 24) return false;
    hour_ = hour;
    return true;
}

bool time_ex::set_minute(int minute) {
    if (minute < 0 || minute >= 60) return false;
    minute_ = minute;
    return true;
}

bool time_ex::set_second(int second) {
    if (second < 0 || second >= 60) return false;
    second_ = second;
    return true;
}

bool time_ex::set_millisec(int millisec) {
    if (millisec < 0 || millisec >= 1000) return false;
    millisec_ = millisec;
    return true;
}

unsigned long long time_ex::millisec_from_1970() const {
    // The day is 1-based, hence the - 1. A default record has day 0, so it comes out one day
    // negative and is raised to 0 at the end.
    long long days = days_before_month() + (long long)day_ - 1;
    long long ms = sat_mul(days, ms_per_day);
    ms = sat_add(ms, (long long)hour_ * 3600000);
    ms = sat_add(ms, (long long)minute_ * 60000);
    ms = sat_add(ms, (long long)second_ * 1000);
    ms = sat_add(ms, millisec_);
    return ms < 0 ? 0 : (unsigned long long)ms;
}

unsigned long long time_ex::millisec_from_2001() const {
    return millisec_from_1970() - (unsigned long long)(days_1970_to_2001 * ms_per_day);
}

time_ex time_ex::from_1970(unsigned long long ms) {
    // Civil date of a day count (proleptic Gregorian, which agrees with is_leap_year from 1970 on).
    long long z = (long long)(ms / ms_per_day) + 719468;
    // Splits the days into 400-year blocks, then into years that begin in March, which puts the
    // leap day last. For ms = 0, z = 719468 gives era 4, doe 135080, yoe 369, doy 306 and mp 10,
    // so day 1 of month 1.
    long long era = z / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 369 + 1600 + 1 = 1970.
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    long long r = (long long)(ms % ms_per_day);
    return time_ex(int(year), int(month), int(day), int(r / 3600000), int(r % 3600000 / 60000),
                   int(r % 60000 / 1000), int(r % 1000), -1, local_zone());
}

time_ex time_ex::from_2001(unsigned long long ms) {
    return from_1970(shifted(ms, days_1970_to_2001 * ms_per_day));
}

time_ex time_ex::add_millisecs(long long ms) const {
    return from_1970(shifted(millisec_from_1970(), ms));
}
time_ex time_ex::add_seconds(long long seconds) const {
    return add_millisecs(sat_mul(seconds, 1000));
}
time_ex time_ex::add_minutes(long long minutes) const {
    return add_millisecs(sat_mul(minutes, 60000));
}
time_ex time_ex::add_hours(long long hours) const {
    return add_millisecs(sat_mul(hours, 3600000));
}
time_ex time_ex::add_days(int days) const {
    return add_millisecs(sat_mul(days, ms_per_day));
}

void time_ex::clamp_day() {
    int length = days_in_month(year_, month_);
    // 2024-01-31 plus one month becomes 2024-02-29. Before 1970 the length is -1 and the day
    // stays.
    if (length > 0 && day_ > length) day_ = length;
    week_ = calculate_week();
}

time_ex time_ex::add_months(int months) const {
    time_ex r = *this;
    long long n = months;
    long long month = month_;
    long long year = year_;
    // The - 1 makes months 0-based for the division, so December does not spill over: November + 3
    // gives 13, one year on and 13 % 12 + 1 = February.
    if (n > 0 && month + n > 12) {
        year += (month + n - 1) / 12;
        month = (month + n - 1) % 12 + 1;
    } else if (n > 0 || month + n > 0) {
        month += n;
    } else {
        year -= (-n) / 12;
        long long rest = (-n) % 12;
        if (rest > 0) {
            // A rest that reaches January or passes it borrows one more year: March - 5 gives 3 -
            // 5 + 12 = October of the year before.
            if (rest < month) {
                month -= rest;
            } else {
                year -= 1;
                month = month - rest + 12;
            }
        }
    }
    // A year that cannot be stored gives back an unchanged copy.
    if (year < 0 || year > std::numeric_limits<int>::max()) return r;
    r.year_ = int(year);
    r.month_ = int(month);
    r.clamp_day();
    return r;
}

time_ex time_ex::add_years(int years) const {
    time_ex r = *this;
    long long year = (long long)year_ + years;
    if (year < 0 || year > std::numeric_limits<int>::max()) return r;
    r.year_ = int(year);
    r.clamp_day();
    return r;
}

time_ex time_ex::get_gm_time() const {
    time_ex r = add_minutes(zone_);
    // The move went through from_1970, which stamped the local zone, so the zone is set
    // afterwards.
    r.zone_ = 0;
    return r;
}

time_ex time_ex::operator+(unsigned long long ms) const {
    // Capped before the cast, since a larger amount would turn negative and move the record back.
    return from_1970(shifted(millisec_from_1970(), (long long)std::min<unsigned long long>(
                                                       ms, std::numeric_limits<long long>::max())));
}

time_ex time_ex::operator-(unsigned long long ms) const {
    return from_1970(shifted(millisec_from_1970(), -(long long)std::min<unsigned long long>(
                                                       ms, std::numeric_limits<long long>::max())));
}

time_ex& time_ex::operator++() {
    return *this = *this + 1;
}

time_ex time_ex::operator++(int) {
    time_ex before = *this;
    ++*this;
    return before;
}

time_ex& time_ex::operator--() {
    // The step is one millisecond, and a record at the epoch stays there.
    return *this = *this - 1;
}

time_ex time_ex::operator--(int) {
    time_ex before = *this;
    --*this;
    return before;
}

int time_ex::compare(const time_ex& other) const {
    const int mine[7] = {year_, month_, day_, hour_, minute_, second_, millisec_};
    const int theirs[7] = {other.year_,   other.month_,  other.day_,     other.hour_,
                           other.minute_, other.second_, other.millisec_};
    for (int i = 0; i < 7; ++i) {
        if (mine[i] != theirs[i]) return mine[i] > theirs[i] ? 1 : -1;
    }
    return 0;
}

long long time_ex::operator-(const time_ex& other) const {
    int order = compare(other);
    if (order <= 0) return order;
    return (long long)(millisec_from_1970() - other.millisec_from_1970());
}

int time_ex::calculate_week() const {
    // This is Zeller's congruence, in which January and February are months 13 and 14 of the year
    // before. For 2000-03-01 the sum is 0 + 0 + 5 + 10 + 1 - 40 - 1 = -25, with remainder -4,
    // which the correction below turns into 3, a Wednesday.
    long long y = month_ < 3 ? (long long)year_ - 1 : year_;
    long long m = month_ < 3 ? (long long)month_ + 12 : month_;
    long long w = (y % 100 + (y % 100) / 4 + y / 400 + ((m + 1) * 13) / 5 + day_ - 2 * (y / 100) - 1) % 7;
    if (w < 0) w += 7;
    return int(w);
}

char* time_ex::format(char* buf, unsigned int size, const char* pattern) const {
    if (!buf || !pattern) return nullptr;
    if (size == 0) return buf;
    unsigned int out = 0;
    auto put = [&](char c) {
        // One byte stays free for the terminator; whatever does not fit is dropped, even in the
        // middle of a number.
        if (out + 1 < size) buf[out++] = c;
    };
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%' || p[1] == '\0') {
            put(*p);
            continue;
        }
        ++p;
        int value = 0;
        switch (*p) {
            case 'D':
                value = day_;
                break;
            case 'H':
                value = hour_;
                break;
            case 'M':
                value = month_;
                break;
            case 'S':
                value = second_;
                break;
            case 'W':
                value = week_;
                break;
            case 'Y':
                value = year_;
                break;
            case 'Z':
                value = zone_;
                break;
            case 'm':
                value = minute_;
                break;
            default:
                break;
        }
        char digits[16];
        int n = std::snprintf(digits, sizeof digits, "%d", value);
        // Pads 5 to 05; a minus sign already counts as a character, so -5 stays -5.
        if (n == 1) put('0');
        for (int i = 0; i < n; ++i) put(digits[i]);
    }
    buf[out] = '\0';
    return buf;
}

}  // namespace clib

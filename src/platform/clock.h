// The calendar of the computer the converter runs on: today's local date,
// the local-time conversion that the alarm lead of an Outlook reminder is
// measured with, and day numbers for counting calendar days.
#pragma once

#include <cstdint>
#include <ctime>
#include <unordered_map>

namespace velmorak {

// Sets tm_year, tm_mon and tm_mday to today's local date; no other member of
// `tm` is touched.
void local_today(std::tm& tm);

// The seconds of the local date and time in tm_year, tm_mon, tm_mday,
// tm_hour, tm_min and tm_sec (no other member is read): the C library's
// conversion in the process's time zone, which decides by itself whether
// daylight-saving time applies at that moment.
std::int64_t local_seconds(const std::tm& tm);

// The C library's conversion (mktime) of the six fields of `tm`, with the
// library deciding about daylight-saving time.
std::int64_t library_local_seconds(const std::tm& tm);

// Days from 1 January 1970 to a date of the Gregorian calendar (negative
// before it). `year` is the calendar year, `month` 1 to 12.
constexpr std::int32_t day_number(int year, int month, int day) {
    // Years start in March, so that the leap day is the last day of a year.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The date of a day number: the inverse of day_number.
struct CivilDate {
    int year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};
constexpr CivilDate civil_date(std::int32_t dayno) {
    const std::int32_t z = dayno + 719468;
    const std::int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int32_t doe = z - era * 146097;
    const std::int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int32_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return CivilDate{static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// The same conversion as local_seconds, with the same results, but fast for
// many times on few dates: for a date on which the clock is not moved, the
// conversion of its midnight is remembered and every time of that day is
// counted on from there. Times on the days that the clock is moved, and
// fields out of their ranges, go to the C library each time.
class LocalClock {
public:
    std::int64_t seconds(const std::tm& tm);

private:
    struct Day {
        std::int64_t midnight;  // seconds of 0:00:00
        bool steady;            // the clock is not moved on this day
    };
    Day day_of(int year, int month, int mday);

    std::unordered_map<std::int32_t, Day> days_;
    std::int32_t last_key_ = -1;
    Day last_{0, false};
};

}  // namespace velmorak

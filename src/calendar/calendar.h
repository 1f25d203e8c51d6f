// The Gregorian calendar as pure functions: leap years, month lengths, and
// day numbers (days from 1 January 1970) with their inverse. Every part of
// the program that counts calendar days counts them here.
#pragma once

#include <cstdint>

namespace velmorak {

// A date of the Gregorian calendar: the calendar year, month 1 to 12 and
// day 1 to 31.
struct CivilDate {
    int year;
    int month;
    int day;
};

constexpr bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The days of `month` (1 to 12) in `year`.
constexpr int days_in_month(int year, int month) {
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// Days from 1 January 1970 to a date (negative before it). `year` is the
// calendar year, `month` 1 to 12; a day past the month's end counts on into
// the next month.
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
constexpr CivilDate date_of_day(std::int64_t dayno) {
    const std::int64_t z = dayno + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

}  // namespace velmorak

// The calendar of the computer the converter runs on: today's local date,
// the local-time conversion that the alarm lead of an Outlook reminder is
// measured with.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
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
        bool known;             // converted already
    };
    Day day_of(int year, int month, int mday);
    Day& remembered(int year, int month, int mday);

    // The days of the years 1900 to 2099, a table for each year by month
    // and day, made with the first day asked for: an export in no order
    // asks for its days in no order, and one place for each day is found
    // without a search. The days of other years are in the map.
    static constexpr int table_years = 200;
    using Year = std::array<Day, 12 * 32>;
    std::array<std::unique_ptr<Year>, table_years> years_;
    std::unordered_map<std::int32_t, Day> days_;
    std::int32_t last_key_ = -1;
    Day last_{0, false, false};
};

}  // namespace velmorak

// Local dates and times through the C library, in the process's time zone.
#include "platform/clock.h"

#include "calendar/calendar.h"

namespace velmorak {

void local_today(std::tm& tm) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    tm.tm_year = local.tm_year;
    tm.tm_mon = local.tm_mon;
    tm.tm_mday = local.tm_mday;
}

std::int64_t local_seconds(const std::tm& tm) { return library_local_seconds(tm); }

namespace {

// True when the local time at `t` is the given day number and time of day.
bool shows(std::int64_t t, std::int32_t day, int hour, int min, int sec) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm local{};
    if (!localtime_r(&tt, &local)) return false;
    return day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) == day && local.tm_hour == hour &&
           local.tm_min == min && local.tm_sec == sec;
}

}  // namespace

LocalClock::Day LocalClock::day_of(int year, int month, int mday) {
    std::tm t{};
    t.tm_year = year;
    t.tm_mon = month;
    t.tm_mday = mday;
    const std::int64_t first = local_seconds(t);
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    const std::int64_t last = local_seconds(t);
    const std::int32_t dn = day_number(year + 1900, month + 1, mday);
    // The day is steady when its first and last seconds are one day apart
    // less a second, they are what the clock shows then, and the seconds just
    // outside the day belong to the days around it: no clock change falls on
    // the day or at either of its midnights.
    const bool steady = last - first == 86399 && shows(first, dn, 0, 0, 0) && shows(last, dn, 23, 59, 59) &&
                        shows(first - 1, dn - 1, 23, 59, 59) && shows(last + 1, dn + 1, 0, 0, 0);
    return Day{first, steady, true};
}

LocalClock::Day& LocalClock::remembered(int year, int month, int mday) {
    if (year < table_years) {
        std::unique_ptr<Year>& days = years_[static_cast<std::size_t>(year)];
        if (!days) days = std::make_unique<Year>();
        Day& day = (*days)[static_cast<std::size_t>(month * 32 + mday)];
        if (!day.known) day = day_of(year, month, mday);
        return day;
    }
    const std::int32_t key = (year * 12 + month) * 32 + mday;
    auto it = days_.find(key);
    if (it == days_.end()) it = days_.emplace(key, day_of(year, month, mday)).first;
    return it->second;
}

std::int64_t LocalClock::seconds(const std::tm& tm) {
    if (tm.tm_year < 0 || tm.tm_year > 1000 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
        tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 59)
        return local_seconds(tm);
    const std::int32_t key = (tm.tm_year * 12 + tm.tm_mon) * 32 + tm.tm_mday;
    if (key != last_key_) {
        last_ = remembered(tm.tm_year, tm.tm_mon, tm.tm_mday);
        last_key_ = key;
    }
    if (!last_.steady) return local_seconds(tm);
    return last_.midnight + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace velmorak

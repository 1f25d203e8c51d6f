// Local dates and times on Windows, by the time zone and daylight-saving
// rules that Windows keeps for the computer, year by year (the "Dynamic
// DST" table of the zone). TZ, when it is set in the form that the Windows
// C library reads ("EST5EDT", "CET-1CEST"), takes precedence, as it does
// for every program built with that library; a TZ that the library cannot
// read, such as a zone name of the tz database, is not used.
#include "platform/clock.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>

#include "calendar/calendar.h"
#include "platform/system_win32.h"

namespace velmorak {

namespace {

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The calendar year of a day number.
int year_of_day(std::int64_t days) { return date_of_day(days).year; }

// True when TZ holds a zone in the C library's own form. (Any other TZ was
// taken out of the environment when the program started.)
bool library_zone() {
    static const bool yes = [] {
        if (!win32::library_time_zone(std::getenv("TZ"))) return false;
        ::_tzset();
        return true;
    }();
    return yes;
}

// A year's rules of the Windows time zone. Offsets in minutes, added to a
// local time to give universal time.
struct Rules {
    long standard = 0;
    long daylight = 0;
    bool has_daylight = false;
    SYSTEMTIME to_daylight{};  // in local standard time
    SYSTEMTIME to_standard{};  // in local daylight time
};

// The layout of a year's value in the zone's "Dynamic DST" table.
struct RegistryRules {
    LONG bias;
    LONG standard_bias;
    LONG daylight_bias;
    SYSTEMTIME standard_date;
    SYSTEMTIME daylight_date;
};

Rules rules_of(LONG bias, LONG standard_bias, LONG daylight_bias, const SYSTEMTIME& standard_date,
               const SYSTEMTIME& daylight_date) {
    Rules r;
    r.standard = bias + standard_bias;
    r.daylight = bias + daylight_bias;
    r.has_daylight = standard_date.wMonth != 0 && daylight_date.wMonth != 0;
    r.to_daylight = daylight_date;
    r.to_standard = standard_date;
    return r;
}

class WindowsZone {
public:
    WindowsZone() {
        have_dynamic_ = ::GetDynamicTimeZoneInformation(&zone_) != TIME_ZONE_ID_INVALID;
        if (have_dynamic_ && zone_.TimeZoneKeyName[0] != L'\0' && !zone_.DynamicDaylightTimeDisabled)
            table_ = std::wstring(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\") +
                     zone_.TimeZoneKeyName + L"\\Dynamic DST";
    }

    const Rules& rules(int year) {
        auto it = years_.find(year);
        if (it == years_.end()) it = years_.emplace(year, look_up(year)).first;
        return it->second;
    }

private:
    Rules look_up(int year) {
        // Windows applies the first year of the table to the years before
        // it and the last to the years after it.
        if (!table_.empty()) {
            DWORD first = 0, last = 0, size = sizeof(DWORD);
            if (::RegGetValueW(HKEY_LOCAL_MACHINE, table_.c_str(), L"FirstEntry", RRF_RT_REG_DWORD, nullptr, &first,
                               &size) == ERROR_SUCCESS &&
                (size = sizeof(DWORD), ::RegGetValueW(HKEY_LOCAL_MACHINE, table_.c_str(), L"LastEntry",
                                                      RRF_RT_REG_DWORD, nullptr, &last, &size) == ERROR_SUCCESS) &&
                first <= last) {
                DWORD y = static_cast<DWORD>(year < 0 ? 0 : year);
                if (y < first) y = first;
                if (y > last) y = last;
                RegistryRules value;
                size = sizeof value;
                if (::RegGetValueW(HKEY_LOCAL_MACHINE, table_.c_str(), std::to_wstring(y).c_str(), RRF_RT_REG_BINARY,
                                   nullptr, &value, &size) == ERROR_SUCCESS &&
                    size == sizeof value)
                    return rules_of(value.bias, value.standard_bias, value.daylight_bias, value.standard_date,
                                    value.daylight_date);
            }
        }
        if (have_dynamic_) {
            TIME_ZONE_INFORMATION tzi;
            if (year >= 1601 && year <= 30827 &&
                ::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &zone_, &tzi))
                return rules_of(tzi.Bias, tzi.StandardBias, tzi.DaylightBias, tzi.StandardDate, tzi.DaylightDate);
            return rules_of(zone_.Bias, zone_.StandardBias, zone_.DaylightBias, zone_.StandardDate, zone_.DaylightDate);
        }
        TIME_ZONE_INFORMATION tzi;
        if (::GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) return Rules{};
        return rules_of(tzi.Bias, tzi.StandardBias, tzi.DaylightBias, tzi.StandardDate, tzi.DaylightDate);
    }

    DYNAMIC_TIME_ZONE_INFORMATION zone_{};
    bool have_dynamic_ = false;
    std::wstring table_;
    std::map<int, Rules> years_;
};

WindowsZone& zone() {
    static WindowsZone z;
    return z;
}

// The wall-clock moment of a change of the clock in `year`, in seconds
// counted as if the wall clock showed universal time. Windows gives it as
// "the n-th weekday of a month" (the fifth meaning the last), or as a date.
std::int64_t change_in(int year, const SYSTEMTIME& at) {
    int day = at.wDay;
    if (at.wYear == 0) {
        const std::int32_t first = day_number(year, at.wMonth, 1);
        const int weekday_first = ((first + 4) % 7 + 7) % 7;  // 1 January 1970 was a Thursday
        day = 1 + (at.wDayOfWeek - weekday_first + 7) % 7 + (at.wDay - 1) * 7;
        while (day > days_in_month(year, at.wMonth)) day -= 7;
    }
    return static_cast<std::int64_t>(day_number(year, at.wMonth, day)) * 86400 + at.wHour * 3600 + at.wMinute * 60 +
           at.wSecond;
}

// True when daylight-saving time is in force at the universal time `utc`
// under the rules of `year`.
bool daylight_at(const Rules& r, int year, std::int64_t utc) {
    if (!r.has_daylight) return false;
    const std::int64_t begins = change_in(year, r.to_daylight) + r.standard * 60;
    const std::int64_t ends = change_in(year, r.to_standard) + r.daylight * 60;
    if (begins < ends) return utc >= begins && utc < ends;
    return utc >= begins || utc < ends;  // the southern half of the world
}

std::int64_t windows_local_seconds(const std::tm& tm) {
    // Fields out of their ranges carry over, as the C library's conversion
    // lets them.
    const std::int64_t months = static_cast<std::int64_t>(tm.tm_year) * 12 + tm.tm_mon;
    const int year = static_cast<int>(floor_div(months, 12)) + 1900;
    const int month = static_cast<int>(months - floor_div(months, 12) * 12) + 1;
    const std::int64_t wall = (static_cast<std::int64_t>(day_number(year, month, 1)) + tm.tm_mday - 1) * 86400 +
                              static_cast<std::int64_t>(tm.tm_hour) * 3600 + static_cast<std::int64_t>(tm.tm_min) * 60 +
                              tm.tm_sec;
    const int wall_year = year_of_day(floor_div(wall, 86400));
    const Rules& r = zone().rules(wall_year);
    const std::int64_t as_standard = wall + r.standard * 60;
    const std::int64_t as_daylight = wall + r.daylight * 60;
    // A time that the clock shows twice, when it is put back, is taken the
    // first time, in daylight-saving time; one that it skips when it is put
    // forward is counted on from the time before the change, in standard
    // time (as the GNU C library does with both).
    if (daylight_at(r, wall_year, as_daylight)) return as_daylight;
    return as_standard;
}

}  // namespace

void local_today(std::tm& tm) {
    if (library_zone()) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_s(&local, &now);
        tm.tm_year = local.tm_year;
        tm.tm_mon = local.tm_mon;
        tm.tm_mday = local.tm_mday;
        return;
    }
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const std::int64_t utc = ticks / 10000000 - 11644473600LL;  // from 1601 to 1970
    const int year = year_of_day(floor_div(utc, 86400));
    const Rules& r = zone().rules(year);
    const std::int64_t wall = utc - (daylight_at(r, year, utc) ? r.daylight : r.standard) * 60;
    // The date of `wall`.
    const CivilDate d = date_of_day(floor_div(wall, 86400));
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
}

std::int64_t local_seconds(const std::tm& tm) {
    if (!library_zone()) return windows_local_seconds(tm);
    return library_local_seconds(tm);
}

// The rules of each year are looked up once, so every conversion is quick
// already.
// Nothing is remembered.
struct LocalClock::Days {};

LocalClock::LocalClock(bool) {}

std::int64_t LocalClock::seconds(const std::tm& tm) { return local_seconds(tm); }

}  // namespace velmorak

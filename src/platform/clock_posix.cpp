// Local dates and times through the C library, in the process's time zone.
#include "platform/clock.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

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

namespace {

// The day's conversion, from the C library.
LocalClock::Day day_of(int year, int month, int mday) {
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
    return LocalClock::Day{first, steady, true};
}

}  // namespace

// The days of the years 1900 to 2099, a table for each year by month and
// day, made with the first day asked for: an export in no order asks for its
// days in no order, and one place for each day is found without a search.
// The days of other years are in a map. A day is converted by the first
// thread that needs it (two may do so at once, with the same result) and
// read by every thread without a lock.
struct LocalClock::Days {
    static constexpr int table_years = 200;
    static constexpr std::size_t year_days = 12 * 32;
    struct Slot {
        std::atomic<std::int64_t> midnight{0};
        std::atomic<std::uint8_t> state{unknown};  // written after midnight
    };
    static constexpr std::uint8_t unknown = 0, steady = 1, moved = 2;

    std::array<std::atomic<Slot*>, table_years> years{};
    std::mutex others_lock;
    std::unordered_map<std::int32_t, Day> others;
    const bool by_year;     // a whole year converted at a time
    std::mutex years_lock;  // held while a year is converted

    explicit Days(bool whole_years) : by_year(whole_years) {}
    Days(const Days&) = delete;
    Days& operator=(const Days&) = delete;
    ~Days() {
        for (auto& y : years) delete[] y.load();
    }

    Slot* year_table(int year) {
        std::atomic<Slot*>& at = years[static_cast<std::size_t>(year)];
        Slot* table = at.load(std::memory_order_acquire);
        if (table) return table;
        auto fresh = std::make_unique<Slot[]>(year_days);
        if (at.compare_exchange_strong(table, fresh.get(), std::memory_order_acq_rel)) return fresh.release();
        return table;  // made by another thread meanwhile
    }

    static void keep(Slot& slot, const Day& day) {
        slot.midnight.store(day.midnight, std::memory_order_relaxed);
        slot.state.store(day.steady ? steady : moved, std::memory_order_release);
    }

    // Every day of the year that a clock can be asked for (days 1 to 31 of
    // each month, as seconds() lets them through), as day_of converts it.
    void convert_year(int year, Slot* table) {
        for (int month = 0; month < 12; ++month)
            for (int mday = 1; mday <= 31; ++mday) {
                Slot& slot = table[static_cast<std::size_t>(month * 32 + mday)];
                if (slot.state.load(std::memory_order_acquire) == unknown) keep(slot, day_of(year, month, mday));
            }
    }

    Day remembered(int year, int month, int mday) {
        if (year < table_years) {
            Slot* table = year_table(year);
            Slot& slot = table[static_cast<std::size_t>(month * 32 + mday)];
            std::uint8_t state = slot.state.load(std::memory_order_acquire);
            if (state == unknown && by_year) {
                const std::lock_guard<std::mutex> hold(years_lock);
                convert_year(year, table);
                state = slot.state.load(std::memory_order_acquire);
            }
            if (state != unknown) return Day{slot.midnight.load(std::memory_order_relaxed), state == steady, true};
            const Day day = day_of(year, month, mday);
            keep(slot, day);
            return day;
        }
        const std::int32_t key = (year * 12 + month) * 32 + mday;
        {
            const std::lock_guard<std::mutex> hold(others_lock);
            auto it = others.find(key);
            if (it != others.end()) return it->second;
        }
        const Day day = day_of(year, month, mday);
        const std::lock_guard<std::mutex> hold(others_lock);
        others.emplace(key, day);
        return day;
    }
};

LocalClock::LocalClock(bool threads) : days_(std::make_shared<Days>(threads)) {}

std::int64_t LocalClock::seconds(const std::tm& tm) {
    if (tm.tm_year < 0 || tm.tm_year > 1000 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
        tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 59)
        return local_seconds(tm);
    const std::int32_t key = (tm.tm_year * 12 + tm.tm_mon) * 32 + tm.tm_mday;
    if (key != last_key_) {
        last_ = days_->remembered(tm.tm_year, tm.tm_mon, tm.tm_mday);
        last_key_ = key;
    }
    if (!last_.steady) return local_seconds(tm);
    return last_.midnight + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace velmorak

// What both of velmorak-dump's exports ask of a book's items: their kind,
// whether a start or end minute is a time of day, and a date and minute of
// the palmtop's clock as a broken-down local time.
#pragma once

#include <cstdint>
#include <ctime>

#include "calendar/calendar.h"
#include "records/record.h"

namespace velmorak::dump {

inline bool is_todo(RECORD r) { return r->state & state_todo; }
inline bool is_event(RECORD r) { return !is_todo(r) && (r->state & state_event); }

inline bool valid_clock(int minutes) { return minutes >= 0 && minutes < 24 * 60; }

// The day `dayno` (days from 1 January 1970) at `minutes` past midnight.
inline std::tm wall_time(std::int64_t dayno, int minutes) {
    const CivilDate c = date_of_day(dayno);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = minutes / 60;
    tm.tm_min = minutes % 60;
    return tm;
}

}  // namespace velmorak::dump

// The repeats of the palmtop's appointment book as rules on calendar days,
// for the iCalendar export: which days a repeating item falls on, and the
// RRULE that gives the same days.
//
// HP's description of the repeat block (APPTDOC.TXT) names its fields and
// the repeat types (2 daily, 4 weekly, 8 monthly, 16 yearly, 32 custom) but
// not the meaning of the bits of its days and months words ("appropriate
// bits set"). They are read here as the palmtop's repeat screen offers
// them:
//   frequency    every so many days, weeks, months or years (0 as 1);
//   days word    bits 0-6 the weekdays, Sunday to Saturday; bits 8-12 the
//                weeks of the month: first, second, third, fourth, last;
//   months word  bits 0-11 the months, January to December (custom only).
// A weekly repeat without weekdays falls on the weekday of its first date;
// a monthly repeat without weeks on the day of the month of its first date.
// A custom repeat falls on its weekdays, in its weeks when it names any,
// in its months when it names any.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace velmorak::dump {

struct RepeatRule {
    enum class Freq { daily, weekly, monthly, yearly } freq = Freq::daily;
    int interval = 1;
    unsigned weekdays = 0;    // bit 0 Sunday ... bit 6 Saturday
    unsigned weeks = 0;       // bit 0 first ... bit 3 fourth, bit 4 last week of the month
    unsigned months = 0;      // bit 0 January ... bit 11 December; 0: every month
    std::int32_t origin = 0;  // day number the intervals are counted from
    std::int32_t start = 0;   // day number of the first date shown: the item's date
    bool has_last = false;
    std::int32_t last = 0;  // day number of the last date
};

// The rule of a repeating item, or nothing when its repeat type is none of
// the five documented ones or its date is impossible.
std::optional<RepeatRule> repeat_rule(RECORD r);

// Whether the repeat falls on the day `dayno` (from its start on).
bool falls_on(const RepeatRule& rule, std::int32_t dayno);

// The RRULE value without UNTIL ("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH").
std::string rrule_value(const RepeatRule& rule);

// The day numbers of the item's deleted occurrences that are real dates.
std::vector<std::int32_t> deleted_dates(RECORD r);

// Weekday of a day number, 0 Sunday to 6 Saturday.
int weekday_of(std::int32_t dayno);

}  // namespace velmorak::dump

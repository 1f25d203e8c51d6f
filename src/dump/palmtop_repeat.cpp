/*
 * Decodes the packed repeat fields of a book record into a RepeatRule, then tests days against
 * that rule or spells it as an RRULE value. repeat_rule has to run first, since falls_on and
 * rrule_value look only at the rule it built, while deleted_dates goes back to the record. Dates
 * are handled as day numbers, with day 0 on 1 January 1970. The text from rrule_value carries no
 * end date, so a caller must add UNTIL from has_last and last.
 */
#include "dump/palmtop_repeat.h"

#include "adb/format.h"
#include "calendar/calendar.h"

namespace velmorak::dump {

namespace {

// A date of the book (year since 1900, month 0-11, day 0-30) as a day
// number, when it is a date of the years 1900 to 2099.
std::optional<std::int32_t> book_date(int year, int month, int day) {
    const int y = 1900 + year, m = month + 1, d = day + 1;
    // The month is tested before days_in_month is called, so that function gets only 1 to 12.
    if (y > 2099 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
    return day_number(y, m, d);
}

// Rounds down where plain division rounds toward zero: -1 by 7 gives -1, not 0, so weeks before
// 1970 keep their full length.
std::int32_t floor_div(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Weeks counted from Monday, as RRULE counts them by default (WKST=MO).
std::int32_t week_index(std::int32_t dayno) { return floor_div(dayno + 3, 7); }

int month_index(const CivilDate& c) { return c.year * 12 + c.month - 1; }

constexpr char weekday_names[7][3] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Bits 0 to 3 stand for the first to fourth such weekday, bit 4 for the last. Day 25 of a 31-day
// month matches both bit 3 and bit 4, because 25 + 7 passes the month's end.
bool in_weeks(unsigned weeks, const CivilDate& c) {
    const int nth = (c.day - 1) / 7;  // 0 to 4
    if (nth < 4 && (weeks & (1u << nth))) return true;
    return (weeks & 0x10u) && c.day + 7 > days_in_month(c.year, c.month);
}

}  // namespace

// Sunday is 0. Day 0 was a Thursday, hence the 4; the second modulo keeps negative days in 0 to 6.
int weekday_of(std::int32_t dayno) { return static_cast<int>(((dayno + 4) % 7 + 7) % 7); }

std::optional<RepeatRule> repeat_rule(RECORD r) {
    if (!r->repeat) return std::nullopt;
    const rep_desc& rep = *r->repeat;
    const auto start = book_date(r->year, r->month, r->day);
    if (!start) return std::nullopt;
    RepeatRule rule;
    // The low seven bits are weekdays from Sunday, bits 8 to 12 the weeks: 0x0102 means the first
    // Monday.
    const auto days = static_cast<std::uint16_t>(rep.days);
    switch (r->reptype) {
        case adb::repeat_daily: rule.freq = RepeatRule::Freq::daily; break;
        case adb::repeat_weekly:
            rule.freq = RepeatRule::Freq::weekly;
            rule.weekdays = days & 0x7Fu;
            break;
        case adb::repeat_monthly:
            rule.freq = RepeatRule::Freq::monthly;
            rule.weeks = (days >> 8) & 0x1Fu;
            // Without week bits the repeat goes by day of the month, so stray weekday bits are
            // dropped and cannot become a BYDAY.
            rule.weekdays = rule.weeks ? days & 0x7Fu : 0;
            if (rule.weeks && !rule.weekdays) rule.weekdays = 1u << weekday_of(*start);
            break;
        case adb::repeat_yearly: rule.freq = RepeatRule::Freq::yearly; break;
        case adb::repeat_custom:
            rule.weeks = (days >> 8) & 0x1Fu;
            rule.freq = rule.weeks ? RepeatRule::Freq::monthly : RepeatRule::Freq::weekly;
            rule.weekdays = days & 0x7Fu;
            rule.months = static_cast<std::uint16_t>(rep.month) & 0xFFFu;
            if (!rule.weekdays) rule.weekdays = 1u << weekday_of(*start);
            break;
        default: return std::nullopt;
    }
    // falls_on divides by the interval, so it must never be zero.
    rule.interval = rep.freq > 0 ? rep.freq : 1;
    rule.start = *start;
    const auto origin = book_date(static_cast<std::uint8_t>(rep.y1), rep.m1, rep.d1);
    // Intervals are counted from the origin, which is never later than the start.
    rule.origin = origin && *origin <= *start ? *origin : *start;
    // An end that is not a valid date leaves the repeat open-ended.
    if (const auto last = book_date(static_cast<std::uint8_t>(rep.y2), rep.m2, rep.d2)) {
        rule.has_last = true;
        rule.last = *last;
    }
    return rule;
}

bool falls_on(const RepeatRule& rule, std::int32_t dayno) {
    if (dayno < rule.start || (rule.has_last && dayno > rule.last)) return false;
    const CivilDate c = date_of_day(dayno);
    const CivilDate o = date_of_day(rule.origin);
    if (rule.months && !(rule.months & (1u << (c.month - 1)))) return false;
    switch (rule.freq) {
        case RepeatRule::Freq::daily: return (dayno - rule.origin) % rule.interval == 0;
        case RepeatRule::Freq::weekly: {
            const unsigned mask = rule.weekdays ? rule.weekdays : 1u << weekday_of(rule.origin);
            return (mask & (1u << weekday_of(dayno))) &&
                   (week_index(dayno) - week_index(rule.origin)) % rule.interval == 0;
        }
        case RepeatRule::Freq::monthly:
            if ((month_index(c) - month_index(o)) % rule.interval != 0) return false;
            // An origin on the 31st skips shorter months.
            if (!rule.weeks) return c.day == o.day;
            return (rule.weekdays & (1u << weekday_of(dayno))) && in_weeks(rule.weeks, c);
        case RepeatRule::Freq::yearly:
            return (c.year - o.year) % rule.interval == 0 && c.month == o.month && c.day == o.day;
    }
    return false;
}

std::string rrule_value(const RepeatRule& rule) {
    static constexpr char freqs[][8] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    // The names are indexed by the enum's value, so both must keep the same order.
    std::string v = std::string("FREQ=") + freqs[static_cast<int>(rule.freq)];
    if (rule.interval > 1) v += ";INTERVAL=" + std::to_string(rule.interval);
    std::string byday;
    auto add = [&](const std::string& item) {
        if (!byday.empty()) byday += ',';
        byday += item;
    };
    for (int wd = 0; wd < 7; ++wd) {
        if (!(rule.weekdays & (1u << wd))) continue;
        if (rule.freq == RepeatRule::Freq::monthly && rule.weeks) {
            // Weeks 0x11 with Monday alone give "1MO,-1MO".
            for (int w = 0; w < 5; ++w)
                if (rule.weeks & (1u << w)) add((w < 4 ? std::to_string(w + 1) : "-1") + weekday_names[wd]);
        } else {
            add(weekday_names[wd]);
        }
    }
    if (!byday.empty()) v += ";BYDAY=" + byday;
    if (rule.months) {
        std::string bymonth;
        for (int m = 0; m < 12; ++m)
            if (rule.months & (1u << m)) {
                if (!bymonth.empty()) bymonth += ',';
                bymonth += std::to_string(m + 1);
            }
        v += ";BYMONTH=" + bymonth;
    }
    return v;
}

std::vector<std::int32_t> deleted_dates(RECORD r) {
    std::vector<std::int32_t> dates;
    if (!r->repeat || !r->repeat->deleted) return dates;
    for (unsigned k = 0; k < r->repeat->ndeleted; ++k) {
        // Entries are four bytes apart; the first three hold year, month and day, and impossible
        // dates are skipped.
        const std::uint8_t* e = r->repeat->deleted + 4 * k;
        if (const auto d = book_date(e[0], static_cast<std::int8_t>(e[1]), static_cast<std::int8_t>(e[2])))
            dates.push_back(*d);
    }
    return dates;
}

}  // namespace velmorak::dump

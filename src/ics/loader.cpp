// iCalendar input through libical. This file unfolds the lines and cuts the
// file into the components of its VCALENDAR, each handed to the library on
// its own, so that no component costs more than its own size and the time
// zones it names; the library parses each one (escapes, values, time zones,
// recurrence rules), and this file decides what becomes an item of the
// appointment book:
//
// - a timed VEVENT is an appointment (0x86, 0x87 with an alarm), its start
//   and end in the local time of this computer;
// - a VEVENT whose start is a date is an all-day event (0x26); its end date
//   is exclusive, as Outlook writes it, so a one-day event lasts 0 days;
// - a VTODO is a to-do (0x14), checked off (0x16) when it is completed;
// - a repeating event or to-do gives one item per occurrence in a window
//   around today, an override (RECURRENCE-ID) standing in for the occurrence
//   it replaces, wherever it stands in the file;
// - cancelled components are left out.
//
// Lengths are counted in calendar days, as the palmtop reads them.
#include "ics/loader.h"

#include <libical/ical.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "calendar/calendar.h"
#include "ics/zone_data.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "records/record.h"

namespace velmorak {

namespace {

// Steps of libical's recurrence iterator per rule, at most: a rule that
// repeats every few minutes from years back cannot keep the run busy.
constexpr long max_recurrence_steps = 500000;

// The years an appointment book can hold. A date outside them is never
// handed to the time-zone code, which works out every change of a zone up to
// the year it is asked about.
constexpr int first_year = 1900;
constexpr int last_year = 2099;

bool in_years(int year) { return year >= first_year && year <= last_year; }

// The largest component of a VCALENDAR, and the longest unfolded line, that
// are read; an export of a real calendar has none near that size.
constexpr std::size_t max_component_bytes = std::size_t{16} << 20;

[[noreturn]] void format_error() { fail("Format error in ICS file.\n"); }

// The most parameters that one property line may carry. Real calendars give
// a handful (an attendee's CN, ROLE, PARTSTAT, RSVP, ...); the library reads
// the parameters of a line in a time that grows with their square (a single
// line of a million took minutes), so a line with more is a format error.
constexpr std::size_t max_parameters = 100;

// The parameters of a property line: the semicolons outside quotes before
// the first colon outside quotes.
std::size_t parameters_of(const std::string& line) {
    bool quoted = false;
    std::size_t count = 0;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ':')
            break;
        else if (!quoted && c == ';')
            ++count;
    }
    return count;
}

using Civil = CivilDate;

// The date of a day number.
constexpr Civil civil_of(std::int32_t dayno) { return date_of_day(dayno); }

// A moment on this computer's calendar.
struct Local {
    Civil date;
    int minute;          // minutes after midnight
    std::int32_t dayno;  // day number of the date
};

Local local_of_seconds(std::int64_t secs) {
    const auto t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    const Civil c{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    return Local{c, tm.tm_hour * 60 + tm.tm_min, day_number(c.year, c.month, c.day)};
}

// Seconds since 1970 of a date and time: in UTC for a time with a zone (the
// file's VTIMEZONE, a zone of the system's database, or UTC itself), in
// this computer's local time for a floating time, which has no zone.
// A zoned time outside the book's years is taken as floating: it is left
// out in any case, and its zone is not worked out that far.
std::int64_t seconds_of(icaltimetype t) {
    if (icaltime_is_utc(t) || (t.zone != nullptr && in_years(t.year))) {
        const icaltimetype u = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        return std::int64_t{day_number(u.year, u.month, u.day)} * 86400 + u.hour * 3600 + u.minute * 60 + u.second;
    }
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    return local_seconds(tm);
}

// The local day number of a start: a date stands for itself; a date and time
// is the day it falls on here.
std::int32_t local_dayno(icaltimetype t) {
    if (t.is_date) return day_number(t.year, t.month, t.day);
    return local_of_seconds(seconds_of(t)).dayno;
}

// The TZIDs of the file's VTIMEZONEs that were refused for their rules
// (see plain_zone): times in them are floating.
using ZoneNames = std::set<std::string>;

// A zone name without the blanks around it: Exchange writes "TZID= 1" in
// an invitation whose VTIMEZONE says "TZID: 1", which libical keeps as "1".
std::string trimmed(const char* name) {
    std::string_view v(name);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return std::string(v);
}

// The VTIMEZONE of `comp` whose TZID is `name`, blanks around either left
// out of the comparison.
icaltimezone* file_zone(icalcomponent* comp, const std::string& name) {
    if (icaltimezone* tz = icalcomponent_get_timezone(comp, name.c_str())) return tz;
    // An iterator of its own, which leaves the component's own one as it is.
    for (icalcompiter it = icalcomponent_begin_component(comp, ICAL_VTIMEZONE_COMPONENT);
         icalcomponent* z = icalcompiter_deref(&it); icalcompiter_next(&it)) {
        icalproperty* id = icalcomponent_get_first_property(z, ICAL_TZID_PROPERTY);
        const char* zid = id != nullptr ? icalproperty_get_tzid(id) : nullptr;
        if (zid != nullptr && trimmed(zid) == name) return icalcomponent_get_timezone(comp, zid);
    }
    return nullptr;
}

// The zone that a property's TZID names: a VTIMEZONE of the file first, else
// a zone of the system's database under that name. A refused VTIMEZONE, or a
// name that neither knows (Outlook on the web writes display names such as "(UTC-05:00)
// Eastern Time (US & Canada)" without a VTIMEZONE) leaves the time floating,
// that is in the local time of this computer, where the export was most
// likely made.
icaltimezone* zone_of(const ZoneNames& refused_zones, icalcomponent* comp, icalproperty* prop) {
    icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    if (param == nullptr) return nullptr;
    const char* given = icalparameter_get_tzid(param);
    if (given == nullptr) return nullptr;
    const std::string tzid = trimmed(given);
    if (refused_zones.count(tzid) != 0) return nullptr;
    // The zones of the calendar, then those that stand outside any calendar
    // (as the library would find them too); they stay for the whole load. A
    // VTIMEZONE inside an event (no calendar program writes one) goes with
    // the event's parse and is not used.
    for (icalcomponent* c = comp; c != nullptr; c = icalcomponent_get_parent(c)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_VCALENDAR_COMPONENT && kind != ICAL_XROOT_COMPONENT) continue;
        if (icaltimezone* tz = file_zone(c, tzid)) return tz;
    }
    if (!plausible_zone_name(tzid)) return nullptr;
    return icaltimezone_get_builtin_timezone(tzid.c_str());
}

// A date or date-time value with its zone attached. A value in UTC keeps
// the UTC zone that the library gave it.
icaltimetype with_zone(const ZoneNames& refused, icalcomponent* comp, icalproperty* prop, icaltimetype t) {
    if (t.is_date || icaltime_is_utc(t)) return t;
    if (icaltimezone* tz = zone_of(refused, comp, prop)) return icaltime_set_timezone(&t, tz);
    t.zone = nullptr;
    return t;
}

// The value of a date or date-time property, or a null time when it is
// absent or could not be read.
icaltimetype time_property(const ZoneNames& refused, icalcomponent* comp, icalproperty_kind kind) {
    icalproperty* prop = icalcomponent_get_first_property(comp, kind);
    if (prop == nullptr) return icaltime_null_time();
    icalvalue* value = icalproperty_get_value(prop);
    if (value == nullptr) return icaltime_null_time();
    const icaltimetype t = icalvalue_get_datetime(value);
    if (icaltime_is_null_time(t)) return t;
    return with_zone(refused, comp, prop, t);
}

// Equal occurrences: an EXDATE or RECURRENCE-ID names an occurrence by its
// start; where either is a date, the dates are compared.
bool same_occurrence(icaltimetype a, icaltimetype b) {
    if (a.is_date || b.is_date) return a.year == b.year && a.month == b.month && a.day == b.day;
    return seconds_of(a) == seconds_of(b);
}

bool before(icaltimetype a, icaltimetype b) {
    if (a.is_date && b.is_date) return day_number(a.year, a.month, a.day) < day_number(b.year, b.month, b.day);
    return seconds_of(a) < seconds_of(b);
}

std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

std::string text_of(const char* s) { return s != nullptr ? s : ""; }

// The text of the component's first property of that kind. libical drops
// the blanks at either end of a value; velmorak-dump writes how many there
// were (X-VELMORAK-BLANKS=<leading>-<trailing>), and they are put back.
std::string text_of(icalcomponent* comp, icalproperty_kind kind) {
    icalproperty* prop = icalcomponent_get_first_property(comp, kind);
    icalvalue* value = prop != nullptr ? icalproperty_get_value(prop) : nullptr;
    std::string text = text_of(value != nullptr ? icalvalue_get_text(value) : nullptr);
    for (icalparameter* p = prop != nullptr ? icalproperty_get_first_parameter(prop, ICAL_X_PARAMETER) : nullptr;
         p != nullptr; p = icalproperty_get_next_parameter(prop, ICAL_X_PARAMETER)) {
        const char* name = icalparameter_get_xname(p);
        const char* counts = icalparameter_get_xvalue(p);
        unsigned lead = 0, trail = 0;
        if (name == nullptr || strcasecmp(name, "X-VELMORAK-BLANKS") != 0 || counts == nullptr ||
            std::sscanf(counts, "%3u-%3u", &lead, &trail) != 2)
            continue;
        const EndBlanks had = end_blanks(text);
        if (lead > had.leading) text.insert(0, lead - had.leading, ' ');
        if (trail > had.trailing) text.append(trail - had.trailing, ' ');
        break;
    }
    return text;
}

// The value of the component's X- property of that name, or null.
const char* x_property(icalcomponent* comp, const char* name) {
    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_X_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(comp, ICAL_X_PROPERTY)) {
        const char* n = icalproperty_get_x_name(p);
        if (n != nullptr && strcasecmp(n, name) == 0) return icalproperty_get_x(p);
    }
    return nullptr;
}

// One VEVENT or VTODO with everything its items need, so that the library's
// parse of it can go as soon as it is described.
struct Component {
    bool todo = false;
    std::string uid;
    icaltimetype rid = icaltime_null_time();  // RECURRENCE-ID of an override
    icaltimetype start = icaltime_null_time();
    bool cancelled = false;
    bool impossible = false;  // a date that the calendar lacks, such as 30 February
    bool repeats = false;     // has RRULE or RDATE
    bool outside = false;     // starts or ends outside the book's years
    std::string summary, location, description;
    // Events: how far the end lies from the start.
    std::int64_t length_seconds = 0;  // timed events
    std::int32_t length_days = 0;     // all-day events, end date exclusive
    // To-dos: the due date, in days from the start date.
    bool has_due = false;
    std::int32_t due_days = 0;
    // To-dos: done (STATUS:COMPLETED or a COMPLETED time), and when.
    bool done = false;
    icaltimetype completed = icaltime_null_time();
    // Timed events: the alarm lead in minutes.
    bool alarm = false;
    std::int64_t lead = 0;
    // Repeating ones: the occurrences in the window, and the RDATEs outside
    // the book's years, each left out with a warning.
    std::vector<icaltimetype> occurrences;
    int rdates_outside = 0;
    // The RDATEs given as a period (VALUE=PERIOD), each with the length in
    // seconds that its period says.
    std::vector<std::pair<icaltimetype, std::int64_t>> periods;
    bool used = false;  // an override that stood in for an occurrence
    // What velmorak-dump writes of a book item that iCalendar has no
    // property for: the state byte when X-VELMORAK-STATE gives one that
    // agrees with the component, and a to-do's priority characters.
    int palmtop_state = -1;
    std::string palmtop_priority;

    bool is_override() const { return !icaltime_is_null_time(rid); }
};

// The alarm lead of the first VALARM whose trigger is counted from the
// start or is a moment of its own; alarms counted from the end are passed
// over, the palmtop having no such alarm.
void read_alarm(const ZoneNames& refused, icalcomponent* comp, Component& c) {
    for (icalcomponent* a = icalcomponent_get_first_component(comp, ICAL_VALARM_COMPONENT); a != nullptr;
         a = icalcomponent_get_next_component(comp, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (trigger == nullptr) continue;
        icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        if (related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END) continue;
        const icaltriggertype t = icalproperty_get_trigger(trigger);
        if (!icaltime_is_null_time(t.time)) {
            c.lead = (seconds_of(c.start) - seconds_of(with_zone(refused, a, trigger, t.time))) / 60;
        } else {
            c.lead = -std::int64_t{icaldurationtype_as_int(t.duration)} / 60;
        }
        c.alarm = true;
        return;
    }
}

// The occurrences of a repeating component that start within the window,
// in order, at most ics_max_occurrences: its start (which always counts),
// the dates of its rules and its RDATEs, less its EXDATEs. An EXDATE outside
// the book's years is passed over; an RDATE there is counted in
// rdates_outside.
void find_occurrences(const ZoneNames& refused, icalcomponent* comp, Component& c, std::int32_t today) {
    const std::int32_t first = today - ics_days_before_today;
    const std::int32_t last = today + ics_days_after_today;

    std::vector<icaltimetype> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_EXDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(comp, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_exdate(p);
        if (!icaltime_is_null_time(t) && in_years(t.year)) excluded.push_back(with_zone(refused, comp, p, t));
    }
    const auto is_excluded = [&](icaltimetype t) {
        return std::any_of(excluded.begin(), excluded.end(), [&](icaltimetype e) { return same_occurrence(e, t); });
    };

    std::vector<icaltimetype>& found = c.occurrences;
    const auto take = [&](icaltimetype t) {
        const std::int32_t d = local_dayno(t);
        if (d >= first && d <= last && !is_excluded(t)) found.push_back(t);
    };
    take(c.start);

    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(comp, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        // A rule that runs past the book's years ends with them.
        if (!icaltime_is_null_time(rule.until) && rule.until.year > last_year) {
            rule.until.year = last_year;
            rule.until.month = 12;
            rule.until.day = 31;
        }
        std::unique_ptr<icalrecur_iterator, void (*)(icalrecur_iterator*)> it(icalrecur_iterator_new(rule, c.start),
                                                                              icalrecur_iterator_free);
        if (!it) continue;  // a rule that can never match
        // Rules by days or longer start near the window at once; the
        // library keeps their intervals in step. (Rules with a COUNT must be
        // counted from their start, and rules by hours or minutes would lose
        // their step, so those walk from the start.)
        if (rule.count == 0 && rule.freq >= ICAL_DAILY_RECURRENCE && rule.freq <= ICAL_YEARLY_RECURRENCE) {
            const Civil jump = civil_of(first - 2);
            icaltimetype from = c.start;
            from.year = jump.year;
            from.month = jump.month;
            from.day = jump.day;
            if (before(c.start, from)) icalrecur_iterator_set_start(it.get(), from);
        }
        const std::size_t had = found.size();
        for (long steps = 0; steps < max_recurrence_steps; ++steps) {
            icaltimetype t = icalrecur_iterator_next(it.get());
            if (icaltime_is_null_time(t) || t.year > last_year) break;
            t.zone = c.start.zone;
            t.is_date = c.start.is_date;
            if (local_dayno(t) > last) break;
            if (same_occurrence(t, c.start)) continue;  // counted already
            take(t);
            if (found.size() - had >= static_cast<std::size_t>(ics_max_occurrences)) break;
        }
    }

    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(comp, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype v = icalproperty_get_rdate(p);
        const icaltimetype t = icaltime_is_null_time(v.time) ? v.period.start : v.time;
        if (icaltime_is_null_time(t)) continue;
        if (!in_years(t.year)) {
            ++c.rdates_outside;
            continue;
        }
        const icaltimetype start = with_zone(refused, comp, p, t);
        if (icaltime_is_null_time(v.time) && !c.start.is_date) {
            const std::int64_t length = icaltime_is_null_time(v.period.end)
                                            ? std::int64_t{icaldurationtype_as_int(v.period.duration)}
                                            : seconds_of(with_zone(refused, comp, p, v.period.end)) - seconds_of(start);
            c.periods.emplace_back(start, length);
        }
        take(start);
    }

    std::stable_sort(found.begin(), found.end(), before);
    found.erase(std::unique(found.begin(), found.end(), same_occurrence), found.end());
    if (found.size() > static_cast<std::size_t>(ics_max_occurrences))
        found.resize(static_cast<std::size_t>(ics_max_occurrences));
}

// X-VELMORAK-STATE, the state byte in hexadecimal, is taken when it agrees
// with the component: its to-do bit with a VTODO, a to-do's checked-off bit
// with STATUS:COMPLETED or COMPLETED, an event's all-day bit with a date as
// its start, its alarm bit with a VALARM. A to-do's
// X-VELMORAK-PRIORITY holds its one or two priority characters; a blank
// second one is stored as the palmtop stores it, as a NUL.
void read_palmtop_fields(icalcomponent* comp, Component& c) {
    if (const char* x = x_property(comp, "X-VELMORAK-STATE")) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(x, &end, 16);
        const bool hex = x[0] != '\0' && x[0] != '-' && x[0] != '+' && *end == '\0' && v <= 0xFF;
        const auto state = static_cast<std::uint8_t>(v);
        const bool alarm = icalcomponent_get_first_component(comp, ICAL_VALARM_COMPONENT) != nullptr;
        const bool agrees = ((state & state_todo) != 0) == c.todo && ((state & state_alarm) != 0) == alarm &&
                            (c.todo ? ((state & state_checked_off) != 0) == c.done
                                    : ((state & state_event) != 0) == (c.start.is_date != 0));
        if (hex && agrees) c.palmtop_state = state;
    }
    if (const char* x = c.todo ? x_property(comp, "X-VELMORAK-PRIORITY") : nullptr) {
        const std::string prio = utf8_to_cp850(x);
        if (!prio.empty() && prio.size() <= 2) c.palmtop_priority = prio;
    }
}

void take_palmtop_fields(RECORD r, const Component& c) {
    if (c.palmtop_state >= 0) r->state = static_cast<std::uint8_t>(c.palmtop_state);
    if (!c.palmtop_priority.empty()) {
        r->prio[0] = c.palmtop_priority[0];
        r->prio[1] = c.palmtop_priority.size() == 2 && c.palmtop_priority[1] != ' ' ? c.palmtop_priority[1] : '\0';
    }
}

// A date that the calendar has: libical takes 30 February or 31 April as
// written and would roll it into the next month.
bool possible(icaltimetype t) {
    if (icaltime_is_null_time(t)) return true;
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month);
}

Component describe(const ZoneNames& refused, icalcomponent* comp, std::int32_t today) {
    Component c;
    c.todo = icalcomponent_isa(comp) == ICAL_VTODO_COMPONENT;
    if (const char* uid = icalcomponent_get_uid(comp)) c.uid = uid;
    c.summary = text_of(comp, ICAL_SUMMARY_PROPERTY);
    c.location = text_of(comp, ICAL_LOCATION_PROPERTY);
    c.description = text_of(comp, ICAL_DESCRIPTION_PROPERTY);
    c.rid = time_property(refused, comp, ICAL_RECURRENCEID_PROPERTY);
    c.start = time_property(refused, comp, ICAL_DTSTART_PROPERTY);
    c.impossible = !possible(c.start) || !possible(time_property(refused, comp, ICAL_DTEND_PROPERTY)) ||
                   !possible(time_property(refused, comp, ICAL_DUE_PROPERTY));
    c.cancelled = icalcomponent_get_status(comp) == ICAL_STATUS_CANCELLED;
    c.repeats = !icaltime_is_null_time(c.start) &&
                (icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY) != nullptr ||
                 icalcomponent_get_first_property(comp, ICAL_RDATE_PROPERTY) != nullptr);

    if (c.todo) {
        const icaltimetype due = time_property(refused, comp, ICAL_DUE_PROPERTY);
        if (!icaltime_is_null_time(due)) {
            c.has_due = true;
            if (icaltime_is_null_time(c.start)) c.start = due;  // no start: it starts when due
            c.outside = !in_years(c.start.year) || !in_years(due.year);
            if (!c.outside) c.due_days = local_dayno(due) - local_dayno(c.start);
        } else if (!icaltime_is_null_time(c.start)) {
            c.outside = !in_years(c.start.year);
        }
        c.completed = time_property(refused, comp, ICAL_COMPLETED_PROPERTY);
        c.done = icalcomponent_get_status(comp) == ICAL_STATUS_COMPLETED || !icaltime_is_null_time(c.completed);
    } else if (!icaltime_is_null_time(c.start)) {
        // The end: DTEND, else the start plus DURATION, else the start itself.
        icaltimetype end = time_property(refused, comp, ICAL_DTEND_PROPERTY);
        if (icaltime_is_null_time(end)) {
            icalproperty* dur = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY);
            end = dur != nullptr ? icaltime_add(c.start, icalproperty_get_duration(dur)) : c.start;
        }
        c.outside = !in_years(c.start.year) || !in_years(end.year);
        if (c.outside) {
            // left out with its warning; nothing of it is worked out
        } else if (c.start.is_date) {
            std::int32_t days = local_dayno(end) - local_dayno(c.start);
            // The end of an all-day event is the midnight after its last day.
            const bool at_midnight = end.is_date || local_of_seconds(seconds_of(end)).minute == 0;
            if (days > 0 && at_midnight) --days;
            c.length_days = days;
        } else {
            if (end.is_date) end.is_date = 0;  // a date as the end of a timed event: its midnight
            c.length_seconds = seconds_of(end) - seconds_of(c.start);
            read_alarm(refused, comp, c);
        }
    }
    if (c.repeats && !c.outside && !c.impossible) find_occurrences(refused, comp, c, today);
    read_palmtop_fields(comp, c);
    return c;
}

// Where the items of one load go, and the day its window is centred on.
struct Target {
    Store& store;
    std::int32_t today;
};

const char* stored(Store& store, const std::string& utf8) {
    const std::string text = utf8_to_cp850(utf8.c_str());
    return store.store_new_text(text.data(), text.size());
}

// The summary as the book would have held it, as the terminal shows it.
void leave_out(const Target& to, const char* why, const Component& c) {
    err_write(format("WARNING: Event %s left out:\n", why) + shown_text(stored(to.store, c.summary)) + "\n");
}

void set_date(RECORD r, const Civil& d) {
    r->year = static_cast<std::uint8_t>(d.year - 1900);
    r->month = static_cast<std::int8_t>(d.month - 1);
    r->day = static_cast<std::int8_t>(d.day - 1);
}

// Puts the item of `c` that starts at `start` at the head of cal_records.
void emit(const Component& c, icaltimetype start, const Target& to) {
    if (c.outside) return leave_out(to, "outside 1900-2099", c);
    if (c.todo) {
        const std::int32_t first = icaltime_is_null_time(start) ? to.today : local_dayno(start);
        const Civil d = civil_of(first);
        const Civil due = civil_of(first + c.due_days);
        if (!in_years(d.year) || (c.has_due && !in_years(due.year))) return leave_out(to, "outside 1900-2099", c);
        RECORD r = to.store.new_rec(&to.store.cal_records);
        r->desc = stored(to.store, c.summary);
        r->note = stored(to.store, c.description);
        set_date(r, d);
        // Due on its start date counts 1; no due date, or one before the
        // start, counts 0.
        r->duration = c.has_due && c.due_days >= 0 ? clamp16(std::int64_t{c.due_days} + 1) : 0;
        r->state = state_csv_todo;
        r->timestamp = timestamp_of(r->year, r->month, r->day, 0);
        if (c.done) {
            // Checked off on the day it was completed, failing that the day
            // it was due, failing that the day it started.
            Civil when = c.has_due ? due : d;
            if (!icaltime_is_null_time(c.completed)) {
                const Civil completed = civil_of(local_dayno(c.completed));
                if (in_years(completed.year)) when = completed;
            }
            set_check_off(r, {static_cast<std::uint8_t>(when.year - 1900), static_cast<std::uint8_t>(when.month - 1),
                              static_cast<std::uint8_t>(when.day - 1)});
        }
        take_palmtop_fields(r, c);
        return;
    }

    if (start.is_date) {
        const std::int32_t first = day_number(start.year, start.month, start.day);
        const Civil d = civil_of(first);
        if (!in_years(d.year) || !in_years(civil_of(first + c.length_days).year))
            return leave_out(to, "outside 1900-2099", c);
        RECORD r = to.store.new_rec(&to.store.cal_records);
        r->desc = stored(to.store, c.summary);
        r->location = stored(to.store, c.location);
        r->note = stored(to.store, c.description);
        set_date(r, d);
        r->duration = clamp16(c.length_days);
        r->state = state_all_day;
        r->timestamp = timestamp_of(r->year, r->month, r->day, 0);  // from minute 0 of its day
        r->stime = -1;
        r->etime = -1;
        take_palmtop_fields(r, c);
        return;
    }

    const std::int64_t secs = seconds_of(start);
    const Local a = local_of_seconds(secs);
    const Local b = local_of_seconds(secs + c.length_seconds);
    if (!in_years(a.date.year) || !in_years(b.date.year)) return leave_out(to, "outside 1900-2099", c);
    RECORD r = to.store.new_rec(&to.store.cal_records);
    r->desc = stored(to.store, c.summary);
    r->location = stored(to.store, c.location);
    r->note = stored(to.store, c.description);
    set_date(r, a.date);
    r->stime = static_cast<std::int16_t>(a.minute);
    r->etime = static_cast<std::int16_t>(b.minute);
    r->duration = clamp16(b.dayno - a.dayno);
    r->state = state_appointment;
    r->timestamp = timestamp_of(r->year, r->month, r->day, r->stime);
    if (c.alarm) {
        r->lead = clamp16(c.lead);
        r->state = state_appointment_alarm;
    }
    take_palmtop_fields(r, c);
}

// An event without a start, or with a date that the calendar lacks, cannot
// be placed in the book.
bool placeable(const Target& to, const Component& c) {
    if (c.impossible) {
        leave_out(to, "with an impossible date", c);
        return false;
    }
    if (c.todo || !icaltime_is_null_time(c.start)) return true;
    leave_out(to, "without start", c);
    return false;
}

// An occurrence of a master: as long as the master, unless an RDATE period
// gives it a length of its own.
void emit_occurrence(const Component& master, icaltimetype t, const Target& to) {
    for (const auto& [start, length] : master.periods)
        if (same_occurrence(start, t)) {
            Component c = master;
            c.length_seconds = length;
            return emit(c, t, to);
        }
    emit(master, t, to);
}

// A component on its own: a single item, unless it was cancelled.
void emit_single(const Component& c, const Target& to) {
    if (c.cancelled || !placeable(to, c)) return;
    emit(c, c.start, to);
}

// A master with the overrides that share its UID.
void emit_series(const Component& master, std::vector<Component*>& overrides, const Target& to) {
    const std::int32_t first = to.today - ics_days_before_today;
    const std::int32_t last = to.today + ics_days_after_today;
    std::vector<icaltimetype> starts;
    if (master.impossible) {
        // Its overrides may still stand on their own.
        if (!master.cancelled) leave_out(to, "with an impossible date", master);
    } else if (master.outside) {
        if (!master.cancelled) leave_out(to, "outside 1900-2099", master);
    } else if (master.repeats) {
        starts = master.occurrences;
        if (!master.cancelled)
            for (int k = 0; k < master.rdates_outside; ++k) leave_out(to, "outside 1900-2099", master);
    } else {
        starts.push_back(master.start);
    }
    for (icaltimetype t : starts) {
        Component* over = nullptr;
        for (Component* o : overrides)
            if (!o->used && same_occurrence(o->rid, t)) {
                over = o;
                break;
            }
        if (over != nullptr) {
            over->used = true;
            emit_single(*over, to);
        } else if (!master.cancelled) {
            emit_occurrence(master, t, to);
        }
    }
    // Overrides of occurrences that the rules do not give (or that lie
    // beyond the limit) stand on their own, within the window.
    for (Component* o : overrides) {
        if (o->used) continue;
        o->used = true;
        if (master.repeats && !icaltime_is_null_time(o->start) && !o->outside) {
            const std::int32_t d = local_dayno(o->start);
            if (d < first || d > last) continue;
        }
        emit_single(*o, to);
    }
}

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

struct ParserFree {
    void operator()(icalparser* p) const { icalparser_free(p); }
};

// The unfolded lines of an iCalendar text, one at a time. A line ends at a
// line feed, with a carriage return before it dropped (after the last line
// feed, at a carriage return); a line that begins with a blank or a tab
// continues the one before it, less that character.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text), last_lf_(text.rfind('\n')) {}

    // The next unfolded line into `line`; false at the end of the text. A
    // line over max_component_bytes ends the run with a format error.
    bool next(std::string& line) {
        line.clear();
        if (pos_ >= text_.size()) return false;
        for (;;) {
            // Where no line feed follows any more (a file of the old Mac OS,
            // or its last part), a carriage return ends the line, as the
            // library reads such text.
            const bool mac = last_lf_ == std::string_view::npos || pos_ > last_lf_;
            const std::size_t nl = text_.find(mac ? '\r' : '\n', pos_);
            const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
            std::size_t stop = end;
            if (stop > pos_ && text_[stop - 1] == '\r' && (!mac || nl == std::string_view::npos)) --stop;
            if (line.size() + (stop - pos_) > max_component_bytes) format_error();
            line.append(text_.data() + pos_, stop - pos_);
            pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
            if (pos_ >= text_.size() || (text_[pos_] != ' ' && text_[pos_] != '\t')) return true;
            ++pos_;  // the folding blank
        }
    }

    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }

private:
    std::string_view text_;
    std::size_t last_lf_;  // the last line feed of the text, or npos
    std::size_t pos_ = 0;
};

// What a line means for the nesting of components: BEGIN and END are told
// as the library tells them (the name before the first ':' or ';' outside
// quotes, white space after it dropped, a carriage return too, in any case).
enum class LineKind { begin, end, other };

LineKind kind_of(const std::string& line, std::string_view& value) {
    bool quoted = false;
    std::size_t k = 0;
    for (; k < line.size(); ++k) {
        if (line[k] == '"')
            quoted = !quoted;
        else if (!quoted && (line[k] == ':' || line[k] == ';'))
            break;
    }
    if (k == line.size()) return LineKind::other;
    std::size_t n = k;
    while (n > 0 && std::strchr(" \t\n\v\f\r", line[n - 1]) != nullptr && line[n - 1] != '\0') --n;
    const auto is = [&](const char* word) {
        const std::size_t len = std::strlen(word);
        return n == len && strncasecmp(line.data(), word, len) == 0;
    };
    const LineKind kind = is("BEGIN") ? LineKind::begin : is("END") ? LineKind::end : LineKind::other;
    // A name with parameters names no kind of component that is read.
    value = line[k] == ':' ? std::string_view(line).substr(k + 1) : std::string_view();
    return kind;
}

// The library tells a component's kind by the start of its name.
bool names(std::string_view value, const char* kind) {
    const std::size_t len = std::strlen(kind);
    return value.size() >= len && strncasecmp(value.data(), kind, len) == 0;
}

// One component of a VCALENDAR, its unfolded lines each ended by a NUL, as
// the library's parser takes them.
struct Child {
    std::string lines;
    std::size_t count = 0;
    std::size_t size = 0;  // its bytes, whether it is kept or not
    bool wanted = false;   // of the kind the pass reads

    void add(const std::string& line) {
        size += line.size() + 1;
        if (size > max_component_bytes) format_error();
        if (!wanted) return;
        if (parameters_of(line) > max_parameters) format_error();
        lines += line;
        lines += '\0';
        ++count;
    }
};

// Makes sure that the memory the library will take for a component is
// there before it is asked to parse it: the library does not survive an
// allocation that fails. Its parse takes up to some 400 bytes for each line
// and about four times the bytes of a long one; what describing the
// component then needs of the library (zone changes, recurrences) is small
// beside that.
void make_room(const Child& child) {
    const std::size_t need = 8 * child.lines.size() + 512 * child.count + (std::size_t{4} << 20);
    if (!address_space_left(need)) out_of_memory();
}

// The library's parse of one component, or null when it gives none.
ComponentPtr parse(Child& child) {
    make_room(child);
    std::unique_ptr<icalparser, ParserFree> parser(icalparser_new());
    if (!parser) out_of_memory();
    ComponentPtr root;
    char* line = child.lines.data();
    for (std::size_t k = 0; k < child.count; ++k) {
        const std::size_t len = std::strlen(line);
        // The parser copies what it keeps of a line; the line stays ours.
        if (icalcomponent* c = icalparser_add_line(parser.get(), line)) {
            if (root)
                icalcomponent_free(c);
            else
                root.reset(c);
        }
        line += len + 1;
    }
    return root;
}

// A VTIMEZONE whose observances follow plain yearly rules, as the rules of
// every real zone do: at most one month, one weekday or one day of the month,
// and nothing by the hour, minute, second, position, week or day of the
// year. Any other rule would have the library work out thousands of changes
// for every year a time is asked about.
bool plain_zone(icalcomponent* zone) {
    const auto count = [](const short* values, int size) {
        int n = 0;
        while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
        return n;
    };
    for (icalcomponent* o = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); o != nullptr;
         o = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT))
        for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_RRULE_PROPERTY); p != nullptr;
             p = icalcomponent_get_next_property(o, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype r = icalproperty_get_rrule(p);
            if (r.freq != ICAL_YEARLY_RECURRENCE) return false;
            if (count(r.by_hour, ICAL_BY_HOUR_SIZE) || count(r.by_minute, ICAL_BY_MINUTE_SIZE) ||
                count(r.by_second, ICAL_BY_SECOND_SIZE) || count(r.by_set_pos, ICAL_BY_SETPOS_SIZE) ||
                count(r.by_week_no, ICAL_BY_WEEKNO_SIZE) || count(r.by_year_day, ICAL_BY_YEARDAY_SIZE))
                return false;
            if (count(r.by_month, ICAL_BY_MONTH_SIZE) > 1) return false;
            if (count(r.by_day, ICAL_BY_DAY_SIZE) + count(r.by_month_day, ICAL_BY_MONTHDAY_SIZE) > 1) return false;
        }
    return true;
}

// Reads the components of one VCALENDAR, whose lines follow the current
// position of `lines`, with `pass` telling which: its VTIMEZONEs first,
// which go into `calendar` wherever they stand in it, then its events and
// to-dos, each parsed, described and released in turn. Returns false when
// the text ends before the VCALENDAR does.
enum class Pass { zones, items };

// A parsed VTIMEZONE into `holder`, unless its rules are refused.
void keep_zone(ComponentPtr comp, icalcomponent* holder, ZoneNames& refused_zones) {
    if (icalcomponent_isa(comp.get()) != ICAL_VTIMEZONE_COMPONENT) return;
    if (!plain_zone(comp.get())) {
        icalproperty* tzid = icalcomponent_get_first_property(comp.get(), ICAL_TZID_PROPERTY);
        const std::string name = tzid != nullptr ? trimmed(text_of(icalproperty_get_tzid(tzid)).c_str()) : "";
        // The name as the terminal shows texts, its control characters escaped.
        err_write("WARNING: Time zone with unusual rules ignored:\n" + shown_text(utf8_to_cp850(name)) + "\n");
        refused_zones.insert(name);
        return;
    }
    icalcomponent_add_component(holder, comp.release());
}

// The VTIMEZONEs that stand outside any VCALENDAR (a file cut and pasted
// together), into `root`, which holds the calendars too.
void read_loose_zones(std::string_view text, icalcomponent* root, ZoneNames& refused_zones) {
    Lines lines(text);
    std::string line;
    std::string_view value;
    Child child;
    int depth = 0;
    while (lines.next(line)) {
        const LineKind kind = kind_of(line, value);
        if (depth == 0) {
            if (kind != LineKind::begin) continue;
            child = Child{};
            child.wanted = names(value, "VTIMEZONE");
            if (child.wanted) child.add(line);
            depth = 1;
            continue;
        }
        if (child.wanted) child.add(line);
        if (kind == LineKind::begin) ++depth;
        if (kind != LineKind::end || --depth > 0 || !child.wanted) continue;
        if (ComponentPtr comp = parse(child)) keep_zone(std::move(comp), root, refused_zones);
        child = Child{};
    }
}

bool read_calendar_pass(Lines& lines, Pass pass, icalcomponent* calendar, ZoneNames& refused_zones,
                        std::vector<Component>& components, std::int32_t today) {
    std::string line;
    std::string_view value;
    Child child;
    int depth = 1;  // inside the VCALENDAR
    while (lines.next(line)) {
        const LineKind kind = kind_of(line, value);
        if (depth == 1) {
            if (kind == LineKind::end) return true;
            if (kind != LineKind::begin) continue;  // a property of the calendar
            child = Child{};
            child.wanted = pass == Pass::zones ? names(value, "VTIMEZONE")
                                               : names(value, "VEVENT") || names(value, "VTODO");
            child.add(line);
            depth = 2;
            continue;
        }
        child.add(line);
        if (kind == LineKind::begin) ++depth;
        if (kind != LineKind::end || --depth > 1 || !child.wanted) continue;

        ComponentPtr comp = parse(child);
        child = Child{};
        if (!comp) continue;
        const icalcomponent_kind isa = icalcomponent_isa(comp.get());
        if (pass == Pass::zones) {
            keep_zone(std::move(comp), calendar, refused_zones);
        } else if (isa == ICAL_VEVENT_COMPONENT || isa == ICAL_VTODO_COMPONENT) {
            // Inside the calendar while it is described, so that its TZIDs
            // find the calendar's zones.
            icalcomponent_add_component(calendar, comp.get());
            components.push_back(describe(refused_zones, comp.get(), today));
            icalcomponent_remove_component(calendar, comp.get());
        }
    }
    return false;
}

}  // namespace

bool ics_input_available() { return true; }

bool read_ics_file(const std::string& path, std::string& bytes, std::string* why) {
    const int fd = open_input(path, why);
    if (fd < 0) return false;
    bytes.clear();
    if (const std::uint64_t size = descriptor_size(fd)) bytes.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    for (;;) {
        const long n = read_descriptor(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            const int err = errno;
            close_descriptor(fd);
            fail(format("Read error: %s\n", std::strerror(err)));
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close_descriptor(fd);
    return true;
}

void load_ics_records(Store& store, std::string_view bytes) {
    std::tm now{};
    local_today(now);
    load_ics_records(store, bytes, day_number(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
}

void load_ics_records(Store& store, std::string_view bytes, std::int32_t today) {
    const Target to{store, today};
    tzset();
    icalerror_set_errors_are_fatal(0);  // the first call loads the library
    // libical's diagnostics ("Encountered END before BEGIN") are its own;
    // what matters of the file velmorak says in its messages.
    QuietLibrary quiet;
    ZoneNames refused_zones;  // VTIMEZONEs left out, by their TZID
    // The text ends at a NUL byte, as a C string would.
    std::string_view text = bytes.substr(0, bytes.find('\0'));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    // Each VCALENDAR of the file (there may be several one after the other)
    // keeps its zones for the whole load: the items' times point into them.
    // They stand in a root beside the zones outside any calendar.
    ComponentPtr root(icalcomponent_new(ICAL_XROOT_COMPONENT));
    if (!root) out_of_memory();
    read_loose_zones(text, root.get(), refused_zones);
    int calendars = 0;
    std::vector<Component> components;
    Lines lines(text);
    std::string line;
    std::string_view value;
    int depth = 0;  // of components outside any VCALENDAR, which are passed over
    while (lines.next(line)) {
        const LineKind kind = kind_of(line, value);
        if (kind == LineKind::end && depth > 0) --depth;
        if (kind != LineKind::begin) continue;
        if (depth > 0 || !names(value, "VCALENDAR")) {
            ++depth;
            continue;
        }
        icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        if (!calendar) out_of_memory();
        icalcomponent_add_component(root.get(), calendar);
        const std::size_t start = lines.position();
        std::vector<Component> found;
        if (!read_calendar_pass(lines, Pass::zones, calendar, refused_zones, found, today)) break;
        const std::size_t end = lines.position();
        lines.seek(start);
        read_calendar_pass(lines, Pass::items, calendar, refused_zones, found, today);
        lines.seek(end);
        components.insert(components.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
        ++calendars;
    }
    if (calendars == 0) fail("Unrecognized file format. Aborting.\n");

    // Masters by UID (the first one with a start), and the overrides of each,
    // which may stand before or after it in the file.
    std::map<std::pair<bool, std::string>, Component*> masters;
    for (Component& c : components)
        if (!c.uid.empty() && !c.is_override() && !icaltime_is_null_time(c.start))
            masters.emplace(std::make_pair(c.todo, c.uid), &c);
    std::map<Component*, std::vector<Component*>> overrides;
    for (Component& c : components) {
        if (!c.is_override()) continue;
        const auto m = masters.find(std::make_pair(c.todo, c.uid));
        if (m != masters.end()) overrides[m->second].push_back(&c);
    }

    for (Component& c : components) {
        if (c.is_override()) {
            if (!c.used && masters.find(std::make_pair(c.todo, c.uid)) == masters.end()) emit_single(c, to);
            continue;
        }
        const auto m = masters.find(std::make_pair(c.todo, c.uid));
        if (m != masters.end() && m->second == &c) {
            emit_series(c, overrides[&c], to);
        } else if (c.repeats) {
            std::vector<Component*> none;
            emit_series(c, none, to);
        } else {
            emit_single(c, to);
        }
    }
}

}  // namespace velmorak

// iCalendar input through libical. The library parses the file (folded
// lines, escapes, time zones, recurrence rules); this file decides what
// becomes an item of the appointment book:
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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/files.h"
#include "records/record.h"

namespace velmorak {

namespace {

// Steps of libical's recurrence iterator per rule, at most: a rule that
// repeats every few minutes from years back cannot keep the run busy.
constexpr long max_recurrence_steps = 500000;

struct Civil {
    int year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

// The date of a day number (the inverse of day_number).
Civil civil_of(std::int32_t dayno) {
    const std::int32_t z = dayno + 719468;
    const std::int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int32_t doe = z - era * 146097;
    const std::int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int32_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return Civil{year, month, day};
}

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
std::int64_t seconds_of(icaltimetype t) {
    if (t.zone != nullptr || icaltime_is_utc(t)) {
        const icaltimetype u = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        return std::int64_t{day_number(u.year, u.month, u.day)} * 86400 + u.hour * 3600 +
               u.minute * 60 + u.second;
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

// Names that the system's time-zone database may be asked for: "Area/City"
// and the like, never a path that leads out of the database.
bool plausible_zone_name(const char* name) {
    if (name[0] == '\0' || name[0] == '/' || std::strstr(name, "..") != nullptr) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// The zone that a property's TZID names: a VTIMEZONE of the file first, else
// a zone of the system's database under that name. A name that neither
// knows (Outlook on the web writes display names such as "(UTC-05:00)
// Eastern Time (US & Canada)" without a VTIMEZONE) leaves the time floating,
// that is in the local time of this computer, where the export was most
// likely made.
icaltimezone* zone_of(icalcomponent* comp, icalproperty* prop) {
    icalparameter* param = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    if (param == nullptr) return nullptr;
    const char* tzid = icalparameter_get_tzid(param);
    if (tzid == nullptr) return nullptr;
    for (icalcomponent* c = comp; c != nullptr; c = icalcomponent_get_parent(c))
        if (icaltimezone* tz = icalcomponent_get_timezone(c, tzid)) return tz;
    if (!plausible_zone_name(tzid)) return nullptr;
    return icaltimezone_get_builtin_timezone(tzid);
}

// A date or date-time value with its zone attached. A value in UTC keeps
// the UTC zone that the library gave it.
icaltimetype with_zone(icalcomponent* comp, icalproperty* prop, icaltimetype t) {
    if (t.is_date || icaltime_is_utc(t)) return t;
    if (icaltimezone* tz = zone_of(comp, prop)) return icaltime_set_timezone(&t, tz);
    t.zone = nullptr;
    return t;
}

// The value of a date or date-time property, or a null time when it is
// absent or could not be read.
icaltimetype time_property(icalcomponent* comp, icalproperty_kind kind) {
    icalproperty* prop = icalcomponent_get_first_property(comp, kind);
    if (prop == nullptr) return icaltime_null_time();
    icalvalue* value = icalproperty_get_value(prop);
    if (value == nullptr) return icaltime_null_time();
    const icaltimetype t = icalvalue_get_datetime(value);
    if (icaltime_is_null_time(t)) return t;
    return with_zone(comp, prop, t);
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

const char* stored(const char* utf8) {
    const std::string text = utf8_to_cp850(utf8 != nullptr ? utf8 : "");
    return store_text(text.data(), text.size());
}

std::string summary_of(icalcomponent* comp) {
    const char* s = icalcomponent_get_summary(comp);
    return s != nullptr ? s : "";
}

// One VEVENT or VTODO with what the items need of it.
struct Component {
    icalcomponent* comp = nullptr;
    bool todo = false;
    std::string uid;
    icaltimetype rid = icaltime_null_time();  // RECURRENCE-ID of an override
    icaltimetype start = icaltime_null_time();
    bool cancelled = false;
    bool repeats = false;     // has RRULE or RDATE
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
    bool used = false;  // an override that stood in for an occurrence

    bool is_override() const { return !icaltime_is_null_time(rid); }
};

// The alarm lead of the first VALARM whose trigger is counted from the
// start or is a moment of its own; alarms counted from the end are passed
// over, the palmtop having no such alarm.
void read_alarm(Component& c) {
    for (icalcomponent* a = icalcomponent_get_first_component(c.comp, ICAL_VALARM_COMPONENT); a != nullptr;
         a = icalcomponent_get_next_component(c.comp, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (trigger == nullptr) continue;
        icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        if (related != nullptr && icalparameter_get_related(related) == ICAL_RELATED_END) continue;
        const icaltriggertype t = icalproperty_get_trigger(trigger);
        if (!icaltime_is_null_time(t.time)) {
            c.lead = (seconds_of(c.start) - seconds_of(with_zone(a, trigger, t.time))) / 60;
        } else {
            c.lead = -std::int64_t{icaldurationtype_as_int(t.duration)} / 60;
        }
        c.alarm = true;
        return;
    }
}

Component describe(icalcomponent* comp) {
    Component c;
    c.comp = comp;
    c.todo = icalcomponent_isa(comp) == ICAL_VTODO_COMPONENT;
    if (const char* uid = icalcomponent_get_uid(comp)) c.uid = uid;
    c.rid = time_property(comp, ICAL_RECURRENCEID_PROPERTY);
    c.start = time_property(comp, ICAL_DTSTART_PROPERTY);
    c.cancelled = icalcomponent_get_status(comp) == ICAL_STATUS_CANCELLED;
    c.repeats = !icaltime_is_null_time(c.start) &&
                (icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY) != nullptr ||
                 icalcomponent_get_first_property(comp, ICAL_RDATE_PROPERTY) != nullptr);

    if (c.todo) {
        const icaltimetype due = time_property(comp, ICAL_DUE_PROPERTY);
        if (!icaltime_is_null_time(due)) {
            c.has_due = true;
            if (icaltime_is_null_time(c.start)) c.start = due;  // no start: it starts when due
            c.due_days = local_dayno(due) - local_dayno(c.start);
        }
        c.completed = time_property(comp, ICAL_COMPLETED_PROPERTY);
        c.done = icalcomponent_get_status(comp) == ICAL_STATUS_COMPLETED || !icaltime_is_null_time(c.completed);
        return c;
    }
    if (icaltime_is_null_time(c.start)) return c;

    // The end: DTEND, else the start plus DURATION, else the start itself.
    icaltimetype end = time_property(comp, ICAL_DTEND_PROPERTY);
    if (icaltime_is_null_time(end)) {
        icalproperty* dur = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY);
        end = dur != nullptr ? icaltime_add(c.start, icalproperty_get_duration(dur)) : c.start;
    }
    if (c.start.is_date) {
        std::int32_t days = local_dayno(end) - local_dayno(c.start);
        // The end of an all-day event is the midnight after its last day.
        const bool at_midnight = end.is_date || local_of_seconds(seconds_of(end)).minute == 0;
        if (days > 0 && at_midnight) --days;
        c.length_days = days;
    } else {
        if (end.is_date) end.is_date = 0;  // a date as the end of a timed event: its midnight
        c.length_seconds = seconds_of(end) - seconds_of(c.start);
        read_alarm(c);
    }
    return c;
}

bool in_years(int year) { return year >= 1900 && year <= 2099; }

// The summary as the book would have held it, as the terminal shows it.
void leave_out(const char* why, icalcomponent* comp) {
    err_write(format("WARNING: Event %s left out:\n", why) + shown_text(utf8_to_cp850(summary_of(comp))) + "\n");
}

void set_date(RECORD r, const Civil& d) {
    r->year = static_cast<std::uint8_t>(d.year - 1900);
    r->month = static_cast<std::int8_t>(d.month - 1);
    r->day = static_cast<std::int8_t>(d.day - 1);
}

// Puts the item of `c` that starts at `start` at the head of cal_records.
void emit(const Component& c, icaltimetype start, std::int32_t today) {
    icalcomponent* comp = c.comp;
    if (c.todo) {
        const std::int32_t first = icaltime_is_null_time(start) ? today : local_dayno(start);
        const Civil d = civil_of(first);
        const Civil due = civil_of(first + c.due_days);
        if (!in_years(d.year) || (c.has_due && !in_years(due.year))) return leave_out("outside 1900-2099", comp);
        RECORD r = new_rec(&cal_records);
        r->desc = stored(icalcomponent_get_summary(comp));
        r->note = stored(icalcomponent_get_description(comp));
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
        return;
    }

    if (start.is_date) {
        const std::int32_t first = day_number(start.year, start.month, start.day);
        const Civil d = civil_of(first);
        if (!in_years(d.year) || !in_years(civil_of(first + c.length_days).year))
            return leave_out("outside 1900-2099", comp);
        RECORD r = new_rec(&cal_records);
        r->desc = stored(icalcomponent_get_summary(comp));
        r->location = stored(icalcomponent_get_location(comp));
        r->note = stored(icalcomponent_get_description(comp));
        set_date(r, d);
        r->duration = clamp16(c.length_days);
        r->state = state_all_day;
        r->timestamp = timestamp_of(r->year, r->month, r->day, 0);  // from minute 0 of its day
        r->stime = -1;
        r->etime = -1;
        return;
    }

    const std::int64_t secs = seconds_of(start);
    const Local a = local_of_seconds(secs);
    const Local b = local_of_seconds(secs + c.length_seconds);
    if (!in_years(a.date.year) || !in_years(b.date.year)) return leave_out("outside 1900-2099", comp);
    RECORD r = new_rec(&cal_records);
    r->desc = stored(icalcomponent_get_summary(comp));
    r->location = stored(icalcomponent_get_location(comp));
    r->note = stored(icalcomponent_get_description(comp));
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
}

// The occurrences of a repeating component that start within the window,
// in order, at most ics_max_occurrences: its start (which always counts),
// the dates of its rules and its RDATEs, less its EXDATEs.
std::vector<icaltimetype> occurrences(const Component& c, std::int32_t today) {
    const std::int32_t first = today - ics_days_before_today;
    const std::int32_t last = today + ics_days_after_today;
    icalcomponent* comp = c.comp;

    std::vector<icaltimetype> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_EXDATE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(comp, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_exdate(p);
        if (!icaltime_is_null_time(t)) excluded.push_back(with_zone(comp, p, t));
    }
    const auto is_excluded = [&](icaltimetype t) {
        return std::any_of(excluded.begin(), excluded.end(),
                           [&](icaltimetype e) { return same_occurrence(e, t); });
    };

    std::vector<icaltimetype> found;
    const auto take = [&](icaltimetype t) {
        const std::int32_t d = local_dayno(t);
        if (d >= first && d <= last && !is_excluded(t)) found.push_back(t);
    };
    take(c.start);

    for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(comp, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        std::unique_ptr<icalrecur_iterator, void (*)(icalrecur_iterator*)> it(
            icalrecur_iterator_new(rule, c.start), icalrecur_iterator_free);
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
            if (icaltime_is_null_time(t)) break;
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
        if (!icaltime_is_null_time(t)) take(with_zone(comp, p, t));
    }

    std::stable_sort(found.begin(), found.end(), before);
    found.erase(std::unique(found.begin(), found.end(), same_occurrence), found.end());
    if (found.size() > static_cast<std::size_t>(ics_max_occurrences))
        found.resize(static_cast<std::size_t>(ics_max_occurrences));
    return found;
}

// An event without a start cannot be placed in the book.
bool placeable(const Component& c) {
    if (c.todo || !icaltime_is_null_time(c.start)) return true;
    leave_out("without start", c.comp);
    return false;
}

// A component on its own: a single item, unless it was cancelled.
void emit_single(const Component& c, std::int32_t today) {
    if (c.cancelled || !placeable(c)) return;
    emit(c, c.start, today);
}

// A master with the overrides that share its UID.
void emit_series(const Component& master, std::vector<Component*>& overrides, std::int32_t today) {
    const std::int32_t first = today - ics_days_before_today;
    const std::int32_t last = today + ics_days_after_today;
    std::vector<icaltimetype> starts;
    if (master.repeats)
        starts = occurrences(master, today);
    else
        starts.push_back(master.start);
    for (icaltimetype t : starts) {
        Component* over = nullptr;
        for (Component* o : overrides)
            if (!o->used && same_occurrence(o->rid, t)) {
                over = o;
                break;
            }
        if (over != nullptr) {
            over->used = true;
            emit_single(*over, today);
        } else if (!master.cancelled) {
            emit(master, t, today);
        }
    }
    // Overrides of occurrences that the rules do not give (or that lie
    // beyond the limit) stand on their own, within the window.
    for (Component* o : overrides) {
        if (o->used) continue;
        o->used = true;
        if (master.repeats && !icaltime_is_null_time(o->start)) {
            const std::int32_t d = local_dayno(o->start);
            if (d < first || d > last) continue;
        }
        emit_single(*o, today);
    }
}

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

}  // namespace

bool read_ics_file(const std::string& path, std::string& bytes, std::string* why) {
    const int fd = open_input(path, why);
    if (fd < 0) return false;
    bytes.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            fail(format("Read error: %s\n", std::strerror(err)));
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

void load_ics_records(std::string_view bytes) {
    std::tm now{};
    local_today(now);
    load_ics_records(bytes, day_number(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
}

void load_ics_records(std::string_view bytes, std::int32_t today) {
    tzset();
    icalerror_set_errors_are_fatal(0);
    // The parser reads a C string; a NUL byte ends the text there.
    std::string text(bytes.substr(0, bytes.find('\0')));
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    std::unique_ptr<icalcomponent, ComponentFree> root(icalparser_parse_string(text.c_str()));
    std::vector<icalcomponent*> calendars;
    if (root) {
        if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
            calendars.push_back(root.get());
        } else if (icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
            for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
                 c != nullptr; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
                calendars.push_back(c);
        }
    }
    if (calendars.empty()) fail("Unrecognized file format. Aborting.\n");

    std::vector<Component> components;
    for (icalcomponent* cal : calendars)
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c != nullptr;
             c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) components.push_back(describe(c));
        }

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
            if (!c.used && masters.find(std::make_pair(c.todo, c.uid)) == masters.end()) emit_single(c, today);
            continue;
        }
        const auto m = masters.find(std::make_pair(c.todo, c.uid));
        if (m != masters.end() && m->second == &c) {
            emit_series(c, overrides[&c], today);
        } else if (c.repeats) {
            std::vector<Component*> none;
            emit_series(c, none, today);
        } else {
            emit_single(c, today);
        }
    }
}

}  // namespace velmorak

// velmorak-dump --ics: the items of a book as iCalendar components.
//
// The book holds the palmtop's local times and nothing of a zone. They are
// written in the zone that TZ names, with its VTIMEZONE; as UTC when TZ is
// UTC; as floating times (which every calendar program shows in its own
// zone) when TZ is not set or names a zone that the zone data lacks.
//
// What iCalendar has no property for, the whole state byte and the two
// priority characters, goes into X-VELMORAK-STATE and X-VELMORAK-PRIORITY,
// which velmorak's iCalendar input reads back: exported and converted
// again, an item comes back with the bytes it had.
#include "dump/ics_export.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

#include "adb/format.h"
#include "calendar/calendar.h"
#include "dump/book_items.h"
#include "dump/palmtop_repeat.h"
#include "ics/loader.h"
#include "ics/zone_data.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/files.h"

namespace velmorak::dump {

namespace {

std::string date_text(std::int32_t dayno) {
    const CivilDate c = date_of_day(dayno);
    return format("%04d%02d%02d", c.year, c.month, c.day);
}

std::string clock_text(int minutes) { return format("T%02d%02d00", minutes / 60, minutes % 60); }

// A moment as a UTC date-time ("19930702T070000Z").
std::string utc_text(std::int64_t secs) {
    std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const std::int64_t rest = secs - days * 86400;
    return date_text(static_cast<std::int32_t>(days)) + format("T%02d%02d%02dZ", static_cast<int>(rest / 3600),
                                                               static_cast<int>(rest / 60 % 60),
                                                               static_cast<int>(rest % 60));
}

// The local date and time of this computer as seconds since 1970.
std::int64_t local_moment(std::int32_t dayno, int minutes, int seconds = 0) {
    std::tm tm = wall_time(dayno, minutes);
    tm.tm_sec = seconds;
    return local_seconds(tm);
}

// A 64-bit FNV-1a hash.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The check-off date of a checked-off to-do, when it is a date.
std::optional<std::int32_t> checkoff_date(RECORD r) {
    if (!is_todo(r) || !(r->state & state_checked_off)) return std::nullopt;
    const CheckOff c = check_off_date(r);
    const int y = 1900 + c.year, m = c.month + 1, d = c.day + 1;
    if (y > 2099 || m > 12 || d > 31) return std::nullopt;
    const std::int32_t dayno = day_number(y, m, d);
    const CivilDate back = date_of_day(dayno);
    if (back.month != m || back.day != d) return std::nullopt;
    return dayno;
}

// The description as the terminal shows it.
void warn(const char* what, RECORD r) { err_write(format("WARNING: %s:\n", what) + shown_text(r->desc) + "\n"); }

// The components of one book, with what they share.
class Writer {
public:
    Writer(const IcsZone& zone, std::int32_t today, std::int64_t revision)
        : zone_(zone), today_(today), dtstamp_(utc_text(revision)) {}

    void item(RECORD r);
    std::string text;

private:
    // A date and time of the palmtop's clock as a property value, with the
    // separator and parameters that lead to it (";TZID=...:..." or ":...").
    std::string local_value(std::int32_t dayno, int minutes) const {
        const std::string v = date_text(dayno) + clock_text(minutes);
        switch (zone_.kind) {
            case IcsZone::Kind::named: return ";TZID=" + zone_.name + ":" + v;
            case IcsZone::Kind::utc: return ":" + v + "Z";
            case IcsZone::Kind::floating: break;
        }
        return ":" + v;
    }
    std::string until_value(RECORD r, std::int32_t last) const;
    void component(RECORD r, std::int32_t dayno, const std::optional<RepeatRule>& rule,
                   std::optional<std::int32_t> done);
    void line(const std::string& content) { text += ics_line(content); }
    // A text of the book. Readers drop the blanks at either end of a value
    // (libical does); how many there are is said in X-VELMORAK-BLANKS for
    // velmorak's iCalendar input, which puts them back.
    void text_line(const char* name, const char* cp850) {
        const std::string utf8 = cp850_to_utf8(cp850);
        const EndBlanks blanks = end_blanks(utf8);
        std::string head = name;
        if (blanks.leading || blanks.trailing)
            head += format(";X-VELMORAK-BLANKS=%zu-%zu", blanks.leading, blanks.trailing);
        line(head + ":" + ics_text(utf8));
    }
    std::string uid(RECORD r, std::int32_t dayno);

    const IcsZone& zone_;
    std::int32_t today_;
    std::string dtstamp_;
    std::map<std::uint64_t, int> seen_;  // hashes given so far, and how often
};

// Derived from what the item is, so that the same book exported again gives
// the same UIDs: its kind, date, start time and description. Equal items
// are told apart by their place among the equal ones.
std::string Writer::uid(RECORD r, std::int32_t dayno) {
    const char kind = is_todo(r) ? 'T' : is_event(r) ? 'E' : 'A';
    std::string key(1, kind);
    key += date_text(dayno);
    if (!is_todo(r) && !is_event(r)) key += clock_text(r->stime);
    key += '\0';
    key += r->desc;
    const std::uint64_t h = fnv1a(key);
    const int n = ++seen_[h];
    std::string id = format("%016llx", static_cast<unsigned long long>(h));
    if (n > 1) id += format("-%d", n);
    return id + "@velmorak";
}

// UNTIL takes the form of DTSTART; with a zone it is a UTC moment.
std::string Writer::until_value(RECORD r, std::int32_t last) const {
    if (is_todo(r) || is_event(r)) return date_text(last);
    switch (zone_.kind) {
        case IcsZone::Kind::named: return utc_text(local_moment(last, 23 * 60 + 59, 59));
        case IcsZone::Kind::utc: return date_text(last) + "T235959Z";
        case IcsZone::Kind::floating: break;
    }
    return date_text(last) + "T235959";
}

void Writer::component(RECORD r, std::int32_t dayno, const std::optional<RepeatRule>& rule,
                       std::optional<std::int32_t> done) {
    const bool todo = is_todo(r), event = is_event(r);
    const char* name = todo ? "VTODO" : "VEVENT";
    line(std::string("BEGIN:") + name);
    line("UID:" + uid(r, dayno));
    line("DTSTAMP:" + dtstamp_);
    if (todo) {
        line("DTSTART;VALUE=DATE:" + date_text(dayno));
        if (r->duration > 0) line("DUE;VALUE=DATE:" + date_text(dayno + r->duration - 1));
    } else if (event) {
        line("DTSTART;VALUE=DATE:" + date_text(dayno));
        line("DTEND;VALUE=DATE:" + date_text(dayno + (r->duration >= 0 ? r->duration : 0) + 1));
    } else {
        line("DTSTART" + local_value(dayno, r->stime));
        line("DTEND" + local_value(dayno + r->duration, r->etime));
    }
    text_line("SUMMARY", r->desc);
    if (r->location && *r->location) text_line("LOCATION", r->location);
    if (r->note && *r->note) text_line("DESCRIPTION", r->note);
    if (r->category && *r->category) line("CATEGORIES:" + ics_text(cp850_to_utf8(r->category)));
    std::string prio(r->prio, 2);
    while (!prio.empty() && (prio.back() == ' ' || prio.back() == '\0')) prio.pop_back();
    if (todo) {
        if (prio.size() == 1 && prio[0] >= '1' && prio[0] <= '9') line("PRIORITY:" + prio);
        if (r->state & state_checked_off) {
            line("STATUS:COMPLETED");
            if (done) line("COMPLETED:" + utc_text(local_moment(*done, 0)));
        }
    }
    if (rule) {
        std::string rrule = "RRULE:" + rrule_value(*rule);
        if (rule->has_last) rrule += ";UNTIL=" + until_value(r, rule->last);
        line(rrule);
        for (std::int32_t d : deleted_dates(r)) {
            if (todo || event)
                line("EXDATE;VALUE=DATE:" + date_text(d));
            else
                line("EXDATE" + local_value(d, r->stime));
        }
    }
    line(format("X-VELMORAK-STATE:%02X", r->state));
    if (todo && !prio.empty()) line("X-VELMORAK-PRIORITY:" + ics_text(cp850_to_utf8(prio)));
    if (r->state & state_alarm) {
        // A lead counts minutes before the start; a negative one, after it.
        const int lead = todo || event ? 0 : r->lead;
        line("BEGIN:VALARM");
        line("ACTION:DISPLAY");
        line("DESCRIPTION:" + ics_text(cp850_to_utf8(r->desc)));
        line(lead >= 0 ? format("TRIGGER:-PT%dM", lead) : format("TRIGGER:PT%dM", -lead));
        line("END:VALARM");
    }
    line(std::string("END:") + name);
}

void Writer::item(RECORD r) {
    if (r->deleted & adb::status_deleted) return;
    const int y = 1900 + r->year, m = r->month + 1, d = r->day + 1;
    const std::int32_t dayno = day_number(y, m, d);
    const CivilDate c = date_of_day(dayno);
    const bool timed = !is_todo(r) && !is_event(r);
    if (y > 2099 || m < 1 || m > 12 || c.month != m || c.day != d ||
        (timed && (!valid_clock(r->stime) || !valid_clock(r->etime))))
        return warn("Item not exported, its date or time is impossible", r);
    const std::optional<std::int32_t> done = checkoff_date(r);

    if (r->reptype == reptype_none || !r->repeat) return component(r, dayno, std::nullopt, done);
    const std::optional<RepeatRule> rule = repeat_rule(r);
    if (!rule) {
        warn("Repeat not understood, only its first date exported", r);
        return component(r, dayno, std::nullopt, done);
    }
    // RRULE counts its start as an occurrence: a repeat whose first date is
    // not one of its days is written out day by day.
    if (falls_on(*rule, dayno)) return component(r, dayno, rule, done);
    warn("Repeat written as its occurrences", r);
    const std::vector<std::int32_t> deleted = deleted_dates(r);
    const std::int32_t last = today_ + ics_days_after_today;
    int written = 0;
    for (std::int32_t day = std::max(rule->start, today_ - ics_days_before_today);
         day <= last && written < ics_max_occurrences; ++day) {
        if (!falls_on(*rule, day)) continue;
        bool gone = false;
        for (std::int32_t x : deleted) gone = gone || x == day;
        if (gone) continue;
        component(r, day, std::nullopt, done);
        ++written;
    }
}

}  // namespace

IcsZone ics_zone_from_environment() {
    IcsZone zone;
    const char* tz = std::getenv("TZ");
    if (tz == nullptr || !zone_data_available()) return zone;
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    for (const char* utc : {"UTC", "UTC0", "Etc/UTC", "GMT", "GMT0", "Etc/GMT"})
        if (name == utc) {
            zone.kind = IcsZone::Kind::utc;
            return zone;
        }
    if (!plausible_zone_name(name)) return zone;
    zone.vtimezone = vtimezone_lines(name);
    if (zone.vtimezone.empty()) return zone;
    zone.kind = IcsZone::Kind::named;
    zone.name = name;
    return zone;
}

std::string ics_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const char c = utf8[k];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ';': out += "\\;"; break;
            case ',': out += "\\,"; break;
            case '\r':
                if (k + 1 < utf8.size() && utf8[k + 1] == '\n') ++k;
                out += "\\n";
                break;
            case '\n': out += "\\n"; break;
            default:
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f') break;
                out += c;
        }
    }
    return out;
}

std::string ics_line(std::string_view content) {
    std::string out;
    std::size_t room = 75;
    while (content.size() > room) {
        std::size_t cut = room;
        // Never inside a UTF-8 character: back up over continuation bytes.
        while (cut > 1 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
        out.append(content.substr(0, cut));
        out += "\r\n ";
        content.remove_prefix(cut);
        room = 74;
    }
    out.append(content);
    out += "\r\n";
    return out;
}

std::int64_t book_revision_time(const std::string& path) {
    if (const std::int64_t written = modification_time(path)) return written;
    return static_cast<std::int64_t>(std::time(nullptr));
}

IcsExport::IcsExport(IcsZone zone, std::int32_t today) : zone_(std::move(zone)), today_(today) {}

std::string IcsExport::begin() const {
    std::string text = ics_line("BEGIN:VCALENDAR") + ics_line("VERSION:2.0") +
                       ics_line("PRODID:-//velmorak//velmorak-dump//EN") + ics_line("CALSCALE:GREGORIAN");
    for (const std::string& l : zone_.vtimezone) text += ics_line(l);
    return text;
}

std::string IcsExport::book(const Book& book, std::int64_t revision) const {
    Writer w(zone_, today_, revision);
    for (RECORD r : book.items) w.item(r);
    return std::move(w.text);
}

std::string IcsExport::end() const { return ics_line("END:VCALENDAR"); }

}  // namespace velmorak::dump

// Synthetic iCalendar input for the benchmark: a calendar as Google or
// Thunderbird exports it, with repeating meetings.
//
//   gen_ics EVENTS FILE
//
// writes EVENTS events to FILE: one in five repeats (weekly for a year as a
// rule, some daily, a few monthly), a third of the repeating ones with
// EXDATEs, and one in twenty of them with an override (RECURRENCE-ID) that
// moves an occurrence. Events start between 1 July 2025 and 30 June 2027, in
// New York time with the zone's VTIMEZONE, in UTC, or as all-day dates; the
// benchmark runs with the clock on 1 July 2026, so every occurrence lies in
// the window of a year back and two years ahead. The same EVENTS always
// give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen_common.h"

namespace {

using bench::civil;
using bench::Date;
using bench::days_from_civil;
using bench::Rng;

const char* const openers[] = {
    "Weekly sync", "Standup", "Call with",    "Lunch with", "Review",       "Project", "Team meeting",
    "1:1 with",    "Yoga",    "Piano lesson", "Planning",   "Office hours", "Dentist", "Flight to",
};
const char* const words[] = {
    "Anna",    "Bob",       "the bank", "budget",        "roadmap", "Q3",  "status", "sales",  "Paris",    "Berlin",
    "offsite", "invoice",   "release",  "and",           "for",     "the", "new",    "office", "contract", "Helen",
    "Tom",     "follow-up", "draft",    "Smith\\, John", "5%",
};
const char* const places[] = {
    "Room 4.12",
    "Conference room B",
    "Main office",
    "Cafe Central",
    "https://meet.example.com/abc-defg-hij",
    "Building 7\\, 3rd floor",
    "Home",
    "Airport",
};
const char* const note_words[] = {
    "Bring", "the",        "printed", "agenda", "and",      "last",        "year's", "figures.", "Ask",
    "about", "parking\\,", "ground",  "floor.", "Dial-in:", "+1 555 0100", "code",   "4711#",    "\\n",
};
const char* const weekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

std::string phrase(Rng& rng, const char* first, const char* const* list, std::size_t n, std::size_t len) {
    std::string s = first ? first : list[rng.below(static_cast<unsigned>(n))];
    while (s.size() < len) {
        s += ' ';
        s += list[rng.below(static_cast<unsigned>(n))];
    }
    return s;
}

// A content line, folded at 75 octets as RFC 5545 asks.
void line(std::string& out, const std::string& text) {
    std::size_t at = 0;
    std::size_t room = 75;
    while (text.size() - at > room) {
        out.append(text, at, room);
        out += "\r\n ";
        at += room;
        room = 74;
    }
    out.append(text, at, std::string::npos);
    out += "\r\n";
}

std::string stamp(const Date& d, int minutes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d00", d.y, d.m, d.d, minutes / 60, minutes % 60);
    return buf;
}
std::string date_only(const Date& d) {
    char buf[40];  // room for any int the compiler can see in the fields
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.y, d.m, d.d);
    return buf;
}

const char vtimezone[] =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "TZOFFSETFROM:-0500\r\n"
    "TZOFFSETTO:-0400\r\n"
    "TZNAME:EDT\r\n"
    "DTSTART:19700308T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "END:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\n"
    "TZOFFSETFROM:-0400\r\n"
    "TZOFFSETTO:-0500\r\n"
    "TZNAME:EST\r\n"
    "DTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

enum class Form { zoned, utc, all_day };

struct Event {
    Form form;
    long day;
    int start;   // minutes after midnight (zoned: New York time; utc: UTC)
    int length;  // minutes, or days for all-day events
};

// DTSTART or DTEND or RECURRENCE-ID of a moment `minutes` after the start day.
std::string when(const char* name, const Event& e, long day, int minutes) {
    std::string s = name;
    day += minutes / 1440;
    minutes %= 1440;
    switch (e.form) {
        case Form::zoned: return s + ";TZID=America/New_York:" + stamp(civil(day), minutes);
        case Form::utc: return s + ":" + stamp(civil(day), minutes) + "Z";
        case Form::all_day: return s + ";VALUE=DATE:" + date_only(civil(day));
    }
    return s;
}

void event(std::string& out, Rng& rng, int n, bool repeats) {
    Event e{};
    const long first = days_from_civil(2025, 7, 1);
    const long last = days_from_civil(2027, 6, 30);
    e.day = first + rng.below(static_cast<unsigned>(last - first + 1));
    unsigned k = rng.below(100);
    e.form = k < 10 ? Form::all_day : k < 70 ? Form::zoned : Form::utc;
    e.start = e.form == Form::all_day ? 0 : rng.range(7 * 4, 20 * 4) * 15;
    e.length = e.form == Form::all_day ? rng.range(1, 3) : rng.range(1, 8) * 15;
    if (repeats && e.form == Form::all_day) e.length = 1;

    char uid[64];
    std::snprintf(uid, sizeof uid, "UID:%08d-bench@velmorak.example", n);
    const std::string summary = "SUMMARY:" + phrase(rng, rng.pick(openers), words, std::size(words),
                                                    static_cast<std::size_t>(rng.range(5, 50)));
    const bool has_place = rng.chance(50);
    const std::string place = has_place ? std::string("LOCATION:") + rng.pick(places) : "";
    const bool has_note = rng.chance(30);
    const std::string note = has_note ? "DESCRIPTION:" + phrase(rng, nullptr, note_words, std::size(note_words),
                                                                static_cast<std::size_t>(rng.range(10, 300)))
                                      : "";
    const bool alarm = e.form != Form::all_day && rng.chance(40);

    std::string rule;
    int step = 7;  // days between occurrences, for the EXDATEs and the override
    int count = 0;
    if (repeats) {
        unsigned r = rng.below(100);
        if (r < 80) {  // weekly for a year, by COUNT or by UNTIL, some on two weekdays
            if (rng.chance(50)) {
                rule = "RRULE:FREQ=WEEKLY;COUNT=52";
                count = 52;
            } else {
                Date until = civil(e.day + 364);
                rule = "RRULE:FREQ=WEEKLY;UNTIL=" + date_only(until) + (e.form == Form::all_day ? "" : "T235959Z");
                count = 52;
            }
            if (rng.chance(20)) {
                const int wd = static_cast<int>((e.day + 4) % 7);  // 1970-01-01 was a Thursday
                rule += std::string(";BYDAY=") + weekdays[wd] + "," + weekdays[(wd + 2) % 7];
            }
        } else if (r < 95) {  // daily for a year, or on weekdays
            rule = rng.chance(50) ? "RRULE:FREQ=DAILY;COUNT=365" : "RRULE:FREQ=DAILY;COUNT=260;BYDAY=MO,TU,WE,TH,FR";
            step = 1;
            count = 260;
        } else {  // monthly on the same day, for two years
            rule = "RRULE:FREQ=MONTHLY;COUNT=24";
            step = 0;
            count = 24;
        }
    }

    out += "BEGIN:VEVENT\r\n";
    line(out, uid);
    line(out, "DTSTAMP:20260101T120000Z");
    line(out, when("DTSTART", e, e.day, e.start));
    line(out,
         e.form == Form::all_day ? when("DTEND", e, e.day + e.length, 0) : when("DTEND", e, e.day, e.start + e.length));
    line(out, summary);
    if (has_place) line(out, place);
    if (has_note) line(out, note);
    if (repeats) {
        line(out, rule);
        if (step && rng.chance(33)) {
            int n_ex = rng.range(1, 3);
            for (int i = 0; i < n_ex; ++i)
                line(out, when("EXDATE", e, e.day + step * rng.range(1, count - 1), e.start));
        }
    }
    if (alarm) {
        out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n";
        line(out, rng.chance(70) ? "TRIGGER:-PT15M" : "TRIGGER:-PT1H");
        out += "END:VALARM\r\n";
    }
    out += "END:VEVENT\r\n";

    // An override: the third occurrence an hour later, under another name.
    if (repeats && step == 7 && rng.chance(5)) {
        out += "BEGIN:VEVENT\r\n";
        line(out, uid);
        line(out, "DTSTAMP:20260101T120000Z");
        line(out, when("RECURRENCE-ID", e, e.day + 14, e.start));
        const int moved = e.form == Form::all_day ? 0 : 60;
        line(out, when("DTSTART", e, e.day + 14, e.start + moved));
        line(out, e.form == Form::all_day ? when("DTEND", e, e.day + 15, 0)
                                          : when("DTEND", e, e.day + 14, e.start + moved + e.length));
        line(out, summary + " (moved)");
        out += "END:VEVENT\r\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_ics EVENTS FILE\n");
        return 2;
    }
    const int events = std::atoi(argv[1]);
    Rng rng{0x1CA1E7DA7Aull};
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak//benchmark//EN\r\nCALSCALE:GREGORIAN\r\n";
    out += vtimezone;
    for (int n = 0; n < events; ++n) event(out, rng, n, n % 5 == 0);
    out += "END:VCALENDAR\r\n";
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "gen_ics: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

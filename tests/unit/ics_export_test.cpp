// velmorak-dump --ics read back with libical: every property of every kind
// of item, folding and line ends, UIDs, the palmtop's repeats against
// libical's own expansion of the RRULE written for them, and velmorak's
// reading of X-VELMORAK-STATE and X-VELMORAK-PRIORITY.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <utime.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "dump/dump.h"
#include "dump/ics_export.h"
#include "dump/palmtop_repeat.h"
#include "ics/loader.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "records/record.h"
#include "support/book_bytes.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using namespace test::book_bytes;

// Writes the book into the test's own directory and sets its modification
// time to `mtime`; returns its path.
std::string write_book(test::Scratch& dir, const std::string& name, const Bytes& bytes, std::time_t mtime) {
    dir.write(name, std::string(bytes.begin(), bytes.end()));
    const std::string p = dir.file(name);
    // Access and modification time both get `mtime`. export_book hands the file's revision time to
    // the export, so pinning it here makes DTSTAMP predictable: 1709294400 comes out as
    // 20240301T120000Z.
    utimbuf times{mtime, mtime};
    ::utime(p.c_str(), &times);
    return p;
}

// TZ belongs to the whole process and stays as set after a test ends. tzset makes the C library
// take up the new value, which calls such as localtime_r need not do on their own.
void pin_zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
}

// Joins the parts in file order: signature, header, the records as the caller lists them, then the
// lookup part. A note is a record of its own that its item refers to by number: notenum 0 goes
// with note_record(0, ...).
Bytes book(const std::vector<Bytes>& records) {
    Bytes b = signature + dbheader();
    for (const Bytes& r : records) b = b + r;
    return b + lookup();
}

// The export of one book, as velmorak-dump writes it, with `today` for the
// window of repeats written out day by day.
std::string export_book(const std::string& path, std::int32_t today) {
    // The zone is read from TZ at this point, so pin_zone has to run before export_book.
    const dump::IcsExport ics(dump::ics_zone_from_environment(), today);
    // The tests share one store. Emptying it lets a test export the same book twice without items
    // of the first reading turning up in the second.
    test::reset_store();
    const dump::Book b = dump::read_book(test::store(), path);
    return ics.begin() + ics.book(b, dump::book_revision_time(path)) + ics.end();
}

// Every property of a component as NAME;PARAM=...:VALUE, texts unescaped
// by libical, other values as libical writes them; subcomponents follow
// in brackets.
std::vector<std::string> properties(icalcomponent* c) {
    // The function calls itself for subcomponents and indents what comes back by two blanks, so an
    // alarm becomes "[VALARM", "  ACTION:DISPLAY" and so on up to "]". Lines keep the order of the
    // text, so a changed order of properties fails the comparison too.
    std::vector<std::string> out;
    // libical keeps the position of this walk inside the component, so the loop body must not
    // start another property walk over the same `c`.
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
        std::string line = icalproperty_get_property_name(p);
        for (icalparameter* a = icalproperty_get_first_parameter(p, ICAL_ANY_PARAMETER); a != nullptr;
             a = icalproperty_get_next_parameter(p, ICAL_ANY_PARAMETER))
            line += std::string(";") + icalparameter_as_ical_string(a);
        icalvalue* v = icalproperty_get_value(p);
        const icalvalue_kind kind = icalvalue_isa(v);
        // icalvalue_as_ical_string would return a text still escaped, "a\;b" for "a;b", so texts
        // need their own getter. What these calls return belongs to libical and is copied into
        // `line` at once.
        if (kind == ICAL_TEXT_VALUE)
            line += std::string(":") + icalvalue_get_text(v);
        else if (kind == ICAL_X_VALUE)
            line += std::string(":") + icalvalue_get_x(v);
        else
            line += std::string(":") + icalvalue_as_ical_string(v);
        out.push_back(line);
    }
    // The recursive call moves the cursors of `s`, not those of `c`, so this walk goes on where it
    // was.
    for (icalcomponent* s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s != nullptr;
         s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
        out.push_back(std::string("[") + icalcomponent_kind_to_string(icalcomponent_isa(s)));
        for (const std::string& l : properties(s)) out.push_back("  " + l);
        out.push_back("]");
    }
    return out;
}

// kinds[k] names the component whose lines are in components[k]. Zones are kept apart so that they
// do not shift these indexes.
struct Parsed {
    std::vector<std::string> zones;                    // TZIDs of the VTIMEZONEs
    std::vector<std::vector<std::string>> components;  // VEVENTs and VTODOs, in order
    std::vector<std::string> kinds;
};

Parsed parse(const std::string& text) {
    Parsed parsed;
    icalcomponent* root = icalparser_parse_string(text.c_str());
    EXPECT_NE(root, nullptr);
    if (root == nullptr) return parsed;
    EXPECT_EQ(icalcomponent_isa(root), ICAL_VCALENDAR_COMPONENT);
    // The three are at least VERSION, PRODID and CALSCALE, which the export writes at its head.
    // This walk over the root ends before the loop over its components begins.
    EXPECT_EQ(properties(root).size() >= 3, true);
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind == ICAL_VTIMEZONE_COMPONENT) {
            parsed.zones.push_back(icalproperty_get_tzid(icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY)));
            continue;
        }
        parsed.kinds.push_back(icalcomponent_kind_to_string(kind));
        parsed.components.push_back(properties(c));
    }
    // Frees the components below the root as well. `parsed` holds copies of the strings, so it
    // stays valid afterwards.
    icalcomponent_free(root);
    return parsed;
}

// Sixteen hexadecimal digits, perhaps "-N" for a later item of the same
// hash, then "@velmorak".
bool uid_form(const std::string& uid) {
    // With a plain UID the "@" is at 16; with "-2" after the digits it is at 18. Refusing anything
    // below 16 first keeps the loop over the sixteen digits within the part before the "@".
    const std::size_t at = uid.find('@');
    if (at == std::string::npos || uid.substr(at) != "@velmorak" || at < 16) return false;
    for (std::size_t i = 0; i < 16; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(uid[i])) || std::isupper(static_cast<unsigned char>(uid[i])))
            return false;
    if (at == 16) return true;
    // An "@" at 17 would mean a dash with no number after it.
    if (uid[16] != '-' || at == 17) return false;
    for (std::size_t i = 17; i < at; ++i)
        if (!std::isdigit(static_cast<unsigned char>(uid[i]))) return false;
    return true;
}

// The UID lines of a component, checked for their form and taken out.
std::string take_uid(std::vector<std::string>& props) {
    // The hash is not predicted by the tests, so the UID is checked for its form and removed, and
    // the remaining lines can be compared exactly. Only the first UID line is taken; a second one
    // would stay in `props` and fail that comparison.
    for (auto it = props.begin(); it != props.end(); ++it)
        if (it->rfind("UID:", 0) == 0) {
            const std::string uid = it->substr(4);
            // erase invalidates `it`, which is why the UID was copied before and the loop is left
            // right after.
            props.erase(it);
            EXPECT_TRUE(uid_form(uid)) << uid;
            return uid;
        }
    ADD_FAILURE() << "no UID";
    return "";
}

// 1 March 2024 12:00:00 UTC: the book's last change.
constexpr std::time_t revision = 1709294400;

TEST(IcsExport, EveryKindOfItemReadBackWithLibical) {
    test::Captured captured;
    pin_zone("America/New_York");
    Data appt;  // 15 March 2024, 9:30 to 10:30, alarm 15 minutes before
    appt.state = 0x87;
    appt.w24 = 15;
    appt.desc = "Caf\x82; m\x81nchen, \\ \x8e";  // code page 850: é ü Ä
    appt.location = "Z\x81rich";
    appt.category = "Work";
    appt.notenum = 0;
    Data event;  // all-day, 18 to 20 March
    event.state = 0x26;
    // Days count from 0, so 17 is the 18th. For an event `days` is what follows the first day: 18
    // + 2 gives the 20th, and the exclusive DTEND expected below is the 21st.
    event.day = 17;
    event.days = 2;
    // 0xFFFF in the two time words means no time of day; as a signed 16-bit number it is -1.
    event.w18 = event.w22 = 0xFFFF;
    // "SUMMARY:" and "Spring holiday " take 23 octets, so the 70 x's run past 75 and force a fold
    // after the 52nd of them. The check that the longest line has exactly 75 octets depends on
    // this text.
    event.desc = "Spring holiday " + std::string(70, 'x') + " \x82\x82\x82 end";
    Data todo;  // due 22 March, priority 1 (stored with a NUL, as the palmtop does)
    todo.state = 0x14;
    todo.day = 19;
    todo.w18 = '1';
    // A to-do counts its first day, unlike an event: from the 20th, 3 days end on the 22nd. 0
    // stands for no due date, as in `done` below.
    todo.days = 3;
    todo.w22 = todo.w24 = 0xFFFF;
    // Two blanks before and one after: the export must note them as X-VELMORAK-BLANKS=2-1, because
    // libical drops them from the value.
    todo.desc = "  Pay rent ";
    Data done = todo;  // checked off on 5 March 2024, priority A1, no due date
    done.state = 0x16;
    done.day = 0;
    // The shift binds before the "|", so 'A' is the low byte and '1' the high one, 0x3141, which
    // is read back low byte first as "A1".
    done.w18 = 'A' | '1' << 8;
    done.days = 0;
    // The year counts from 1900 and the month from 0: 124 and 2 are March 2024. For a checked-off
    // to-do w24 holds the day, while in `appt` the same word holds the minutes of the alarm.
    done.w22 = 124 | 2 << 8;  // check-off date: year, month
    done.w24 = 4;             // and day
    done.desc = "Renew passport";
    const Data weekly = team_call_every_other_monday();
    // Two identical records have the same hash, which is the case that needs the "-N" in a UID.
    Data twin = done;  // the same to-do twice
    twin.desc = "Water plants";

    test::Scratch dir;
    const std::string path = write_book(
        dir, "BOOK.ADB",
        book({data_record(appt, 2, 0), note_record(0, "Line one\r\nLine two"), data_record(event, 2, 1),
              data_record(todo, 2, 2), data_record(done, 2, 3), data_record(weekly, 2, 4), data_record(twin, 2, 5),
              data_record(twin, 2, 6)}),
        revision);
    const std::string text = export_book(path, day_number(2024, 3, 1));
    EXPECT_EQ(captured.err, "");

    // CR LF after every line, none longer than 75 octets, continuation
    // lines start with a blank, and no UTF-8 character is cut.
    std::size_t at = 0, longest = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // This has to end the test at once: npos + 2 wraps round to 1, and the loop would start
        // over near the beginning of the text.
        ASSERT_NE(end, std::string::npos) << "unterminated line at " << at;
        const std::string l = text.substr(at, end - at);
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        EXPECT_LE(l.size(), 75u) << l;
        longest = std::max(longest, l.size());
        if (!l.empty()) {
            EXPECT_NE(static_cast<unsigned char>(l[0]) & 0xC0, 0x80u) << l;
        }
        at = end + 2;
    }
    EXPECT_EQ(longest, 75u);  // the long description was folded at the limit
    // rfind with position 0 can match only at the start, so this tests the prefix without
    // searching the whole text.
    EXPECT_EQ(text.rfind("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak//velmorak-dump//EN\r\n"
                         "CALSCALE:GREGORIAN\r\nBEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n",
                         0),
              0u);
    EXPECT_EQ(text.substr(text.size() - 15), "END:VCALENDAR\r\n");

    Parsed p = parse(text);
    EXPECT_EQ(p.zones, std::vector<std::string>{"America/New_York"});
    // Must be an ASSERT: the lines below index seven UIDs and seven components.
    ASSERT_EQ(p.kinds, (std::vector<std::string>{"VEVENT", "VEVENT", "VTODO", "VTODO", "VEVENT", "VTODO", "VTODO"}));
    std::vector<std::string> uids;
    for (auto& c : p.components) uids.push_back(take_uid(c));
    EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size());
    // The first item of a hash has no number and the second gets "-2", so there is no "-1".
    EXPECT_EQ(uids[6], uids[5].substr(0, 16) + "-2@velmorak");

    const std::string stamp = "DTSTAMP:20240301T120000Z";
    const std::string tz = ";TZID=America/New_York";
    // Worked values: midnight of 5 March in New York (UTC-5) is the COMPLETED time 05:00 UTC. The
    // series runs through 24 June, whose last second in summer time (UTC-4) is 03:59:59 UTC on the
    // 25th, hence UNTIL. EXDATE names 18 March, two weeks after the start and so a day that the
    // rule would otherwise give.
    const std::vector<std::vector<std::string>> expected = {
        {stamp, "DTSTART" + tz + ":20240315T093000", "DTEND" + tz + ":20240315T103000",
         "SUMMARY:Caf\xC3\xA9; m\xC3\xBCnchen, \\ \xC3\x84", "LOCATION:Z\xC3\xBCrich", "DESCRIPTION:Line one\nLine two",
         "CATEGORIES:Work", "X-VELMORAK-STATE:87", "[VALARM", "  ACTION:DISPLAY",
         "  DESCRIPTION:Caf\xC3\xA9; m\xC3\xBCnchen, \\ \xC3\x84", "  TRIGGER:-PT15M", "]"},
        {stamp, "DTSTART;VALUE=DATE:20240318", "DTEND;VALUE=DATE:20240321",
         "SUMMARY:Spring holiday " + std::string(70, 'x') + " \xC3\xA9\xC3\xA9\xC3\xA9 end", "X-VELMORAK-STATE:26"},
        {stamp, "DTSTART;VALUE=DATE:20240320", "DUE;VALUE=DATE:20240322", "SUMMARY;X-VELMORAK-BLANKS=2-1:Pay rent",
         "PRIORITY:1", "X-VELMORAK-STATE:14", "X-VELMORAK-PRIORITY:1"},
        {stamp, "DTSTART;VALUE=DATE:20240301", "SUMMARY:Renew passport", "STATUS:COMPLETED",
         "COMPLETED:20240305T050000Z", "X-VELMORAK-STATE:16", "X-VELMORAK-PRIORITY:A1"},
        {stamp, "DTSTART" + tz + ":20240304T100000", "DTEND" + tz + ":20240304T110000", "SUMMARY:Team call",
         "RRULE:FREQ=WEEKLY;UNTIL=20240625T035959Z;INTERVAL=2;BYDAY=MO", "EXDATE" + tz + ":20240318T100000",
         "X-VELMORAK-STATE:86"},
        {stamp, "DTSTART;VALUE=DATE:20240301", "SUMMARY:Water plants", "STATUS:COMPLETED", "COMPLETED:20240305T050000Z",
         "X-VELMORAK-STATE:16", "X-VELMORAK-PRIORITY:A1"},
        {stamp, "DTSTART;VALUE=DATE:20240301", "SUMMARY:Water plants", "STATUS:COMPLETED", "COMPLETED:20240305T050000Z",
         "X-VELMORAK-STATE:16", "X-VELMORAK-PRIORITY:A1"},
    };
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(p.components[k], expected[k]) << "component " << k;

    // Exported again, the same book gives the same bytes.
    EXPECT_EQ(export_book(path, day_number(2024, 3, 1)), text);
}

TEST(IcsExport, TextsAndLines) {
    // CR LF, a lone LF and a lone CR each become one "\n" escape, other control characters vanish,
    // and a tab stays. The literal with the bell is split because a hexadecimal escape takes in
    // every hex digit after it: "\x07de" would swallow the "de" of "del".
    const std::pair<std::string, std::string> texts[] = {
        {"plain", "plain"},
        {"a;b,c\\d", "a\\;b\\,c\\\\d"},
        {"one\ntwo\r\nthree\rfour", "one\\ntwo\\nthree\\nfour"},
        {"tab\there", "tab\there"},
        {std::string("bell\x07"
                     "del\x7f"
                     "end"),
         "belldelend"},
        {"", ""},
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(dump::ics_text(in), out) << in;

    const std::string x74(74, 'x');
    // The limit of 75 octets leaves out CR LF but counts the blank that begins a continuation
    // line, so the first line carries 75 octets of content and later ones 74. That makes 150 a's
    // into 75 + 74 + 1.
    struct Fold {
        std::string content, written;
    } folds[] = {
        {std::string(75, 'a'), std::string(75, 'a') + "\r\n"},
        {std::string(76, 'a'), std::string(75, 'a') + "\r\n a\r\n"},
        {std::string(75 + 74 + 1, 'a'), std::string(75, 'a') + "\r\n " + std::string(74, 'a') + "\r\n a\r\n"},
        // A two-octet character that would end at octet 76 goes to the next line.
        {x74 + "\xC3\xA9z", x74 + "\r\n \xC3\xA9z\r\n"},
        {"", "\r\n"},
    };
    for (const Fold& f : folds) EXPECT_EQ(dump::ics_line(f.content), f.written) << f.content;
}

// The zone of the export: the one TZ names when the zone data knows it,
// UTC, or floating times.
TEST(IcsExport, ZoneFromTz) {
    struct Case {
        const char* tz;
        dump::IcsZone::Kind kind;
        const char* name;
    } cases[] = {
        {"Europe/Berlin", dump::IcsZone::Kind::named, "Europe/Berlin"},
        {":Europe/Berlin", dump::IcsZone::Kind::named, "Europe/Berlin"},
        {"UTC", dump::IcsZone::Kind::utc, ""},
        {"Nowhere/Land", dump::IcsZone::Kind::floating, ""},
        {"CET-1CEST,M3.5.0,M10.5.0/3", dump::IcsZone::Kind::floating, ""},
        {"../../etc/passwd", dump::IcsZone::Kind::floating, ""},
        // A path, as some systems set TZ: no name of the zone data.
        {"/usr/share/zoneinfo/Europe/Berlin", dump::IcsZone::Kind::floating, ""},
        {"", dump::IcsZone::Kind::floating, ""},
    };
    for (const Case& c : cases) {
        pin_zone(c.tz);
        const dump::IcsZone z = dump::ics_zone_from_environment();
        EXPECT_EQ(z.kind, c.kind) << c.tz;
        EXPECT_EQ(z.name, c.name) << c.tz;
        // A zone definition comes with a named zone and with no other kind; its lines are held
        // without line ends.
        EXPECT_EQ(z.vtimezone.empty(), c.kind != dump::IcsZone::Kind::named) << c.tz;
        if (!z.vtimezone.empty()) {
            EXPECT_EQ(z.vtimezone[0], "BEGIN:VTIMEZONE");
            EXPECT_EQ(z.vtimezone[1], std::string("TZID:") + c.name);
            EXPECT_EQ(z.vtimezone.back(), "END:VTIMEZONE");
        }
    }
    ::unsetenv("TZ");
    // A missing TZ is tried apart from the empty one in the table and gives the same floating
    // times.
    EXPECT_EQ(dump::ics_zone_from_environment().kind, dump::IcsZone::Kind::floating);
    // Puts a known zone back for tests that run later in this process without pinning one, such as
    // the next.
    pin_zone("America/New_York");
}

// The days of a palmtop repeat, from its first date for nine years,
// against libical's expansion of the RRULE written for it.
TEST(IcsExport, RepeatRulesGiveThePalmtopsDays) {
    struct Case {
        const char* name;
        std::int8_t reptype;
        std::uint8_t freq;
        // Bits 0 to 6 of `days` are Sunday to Saturday, so 0x2A is bits 1, 3 and 5: Monday,
        // Wednesday, Friday. From bit 8 on come the weeks of the month, first, second and so on,
        // with bit 12 for the last: 0x1204 is Tuesday (bit 2) in the second (bit 9) and last week.
        // In `months` bit 0 is January, so 0x41 is January and July.
        std::uint16_t days, months;
        int y, m, d;     // the item's date
        // Intervals count from this date. In the row where it differs from the item's date, 6
        // March to 27 March is 21 days, one full step of three weeks.
        int oy, om, od;  // the repetition's first date
        const char* rrule;
    } cases[] = {
        {"every third day", 2, 3, 0, 0, 2024, 1, 31, 2024, 1, 31, "FREQ=DAILY;INTERVAL=3"},
        {"weekly, Monday Wednesday Friday", 4, 1, 0x2A, 0, 2024, 1, 3, 2024, 1, 3, "FREQ=WEEKLY;BYDAY=MO,WE,FR"},
        {"every other week, its own weekday", 4, 2, 0, 0, 2024, 2, 29, 2024, 2, 29, "FREQ=WEEKLY;INTERVAL=2"},
        {"every third week, counted from an earlier date", 4, 3, 0x08, 0, 2024, 3, 27, 2024, 3, 6,
         "FREQ=WEEKLY;INTERVAL=3;BYDAY=WE"},
        {"monthly on the 31st", 8, 1, 0, 0, 2024, 1, 31, 2024, 1, 31, "FREQ=MONTHLY"},
        {"every two months, second and last Tuesday", 8, 2, 0x1204, 0, 2024, 1, 9, 2024, 1, 9,
         "FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU,-1TU"},
        {"monthly, first Monday and Friday", 8, 1, 0x0122, 0, 2024, 1, 1, 2024, 1, 1, "FREQ=MONTHLY;BYDAY=1MO,1FR"},
        {"yearly on 29 February", 16, 1, 0, 0, 2024, 2, 29, 2024, 2, 29, "FREQ=YEARLY"},
        {"custom: Saturdays of January and July", 32, 1, 0x40, 0x41, 2024, 1, 6, 2024, 1, 6,
         "FREQ=WEEKLY;BYDAY=SA;BYMONTH=1,7"},
        {"custom: first and fourth Monday in spring", 32, 1, 0x0902, 0x1C, 2024, 3, 4, 2024, 3, 4,
         "FREQ=MONTHLY;BYDAY=1MO,4MO;BYMONTH=3,4,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_desc r{};
        rep_desc rep{};
        r.reptype = c.reptype;
        r.year = static_cast<std::uint8_t>(c.y - 1900);
        r.month = static_cast<std::int8_t>(c.m - 1);
        r.day = static_cast<std::int8_t>(c.d - 1);
        rep.freq = static_cast<std::int8_t>(c.freq);
        rep.days = static_cast<std::int16_t>(c.days);
        rep.month = static_cast<std::int16_t>(c.months);
        rep.y1 = static_cast<std::int8_t>(c.oy - 1900);
        rep.m1 = static_cast<std::int8_t>(c.om - 1);
        rep.d1 = static_cast<std::int8_t>(c.od - 1);
        // Without a last date the rule has no UNTIL, so the expansion below has no end of its own.
        rep.y2 = static_cast<std::int8_t>(-1);  // no last date
        // `r` points to the local `rep`, which must live as long as `r` is used.
        r.repeat = &rep;
        const auto rule = dump::repeat_rule(&r);
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(dump::rrule_value(*rule), c.rrule);
        const std::int32_t start = day_number(c.y, c.m, c.d);
        // An RRULE counts its intervals from DTSTART, so the two expansions can agree only if the
        // item's own date is one of the repeat's days.
        ASSERT_TRUE(dump::falls_on(*rule, start));

        std::set<std::int32_t> palmtop, libical;
        // The same bound, 9 * 366 = 3294 days and exclusive, cuts off both sets; with different
        // bounds they could differ at the end although the rules agree.
        for (std::int32_t d = start; d < start + 9 * 366; ++d)
            if (dump::falls_on(*rule, d)) palmtop.insert(d);
        const icaltimetype dtstart = icaltime_from_string(format("%04d%02d%02d", c.y, c.m, c.d).c_str());
        // c.rrule was just compared with what the export writes, so expanding it tests the
        // exported rule.
        icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(c.rrule), dtstart);
        ASSERT_NE(it, nullptr);
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            const std::int32_t d = day_number(t.year, t.month, t.day);
            if (d >= start + 9 * 366) break;
            libical.insert(d);
        }
        icalrecur_iterator_free(it);
        EXPECT_EQ(palmtop, libical);
        // Keeps two nearly empty sets from passing as equal. The leap-day row sets the figure:
        // nine years from 29 February 2024 hold just 2024, 2028 and 2032.
        EXPECT_GE(palmtop.size(), 3u);
    }
}

// X-VELMORAK-STATE is taken when it agrees with the component; a to-do's
// X-VELMORAK-PRIORITY gives its priority characters.
TEST(IcsExport, StateAndPriorityReadBack) {
    pin_zone("America/New_York");
    const std::string alarm = "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:x\nTRIGGER:-PT5M\nEND:VALARM\n";
    const std::string timed = "DTSTART:20240315T090000\nDTEND:20240315T100000\n";
    const std::string day = "DTSTART;VALUE=DATE:20240315\nDTEND;VALUE=DATE:20240316\n";
    // A state that contradicts its component gives way to the usual one for its kind: 0x86 timed,
    // 0x87 timed with alarm, 0x26 all day, 0x14 open to-do, 0x16 completed. So 81 stands beside a
    // VALARM but turns into 0x86 without one.
    struct Case {
        const char* name;
        std::string component;
        int state;
        // Holds both priority characters, NULs included. A single one has to be written as
        // std::string("3\0", 2), since without the length the string would end at the NUL.
        std::string prio;
    } cases[] = {
        {"alarm without view bits", "VEVENT\n" + timed + "X-VELMORAK-STATE:81\n" + alarm, 0x81, std::string(2, '\0')},
        {"lower case hex", "VEVENT\n" + timed + "X-VELMORAK-STATE:c7\n" + alarm, 0xC7, std::string(2, '\0')},
        {"alarm bit without VALARM", "VEVENT\n" + timed + "X-VELMORAK-STATE:81\n", 0x86, std::string(2, '\0')},
        {"VALARM without alarm bit", "VEVENT\n" + timed + "X-VELMORAK-STATE:80\n" + alarm, 0x87, std::string(2, '\0')},
        {"event bit with a time", "VEVENT\n" + timed + "X-VELMORAK-STATE:26\n", 0x86, std::string(2, '\0')},
        {"all day", "VEVENT\n" + day + "X-VELMORAK-STATE:22\n", 0x22, std::string(2, '\0')},
        {"all day without event bit", "VEVENT\n" + day + "X-VELMORAK-STATE:86\n", 0x26, std::string(2, '\0')},
        {"to-do bit on an event", "VEVENT\n" + day + "X-VELMORAK-STATE:34\n", 0x26, std::string(2, '\0')},
        {"to-do", "VTODO\nDTSTART;VALUE=DATE:20240315\nX-VELMORAK-STATE:10\nX-VELMORAK-PRIORITY:A1\n", 0x10, "A1"},
        {"checked off, one character",
         "VTODO\nDTSTART;VALUE=DATE:20240315\nSTATUS:COMPLETED\nX-VELMORAK-STATE:16\nX-VELMORAK-PRIORITY:3\n", 0x16,
         std::string("3\0", 2)},
        {"checked off but not completed", "VTODO\nDTSTART;VALUE=DATE:20240315\nX-VELMORAK-STATE:16\n", 0x14,
         std::string(2, '\0')},
        {"completed but not checked off",
         "VTODO\nDTSTART;VALUE=DATE:20240315\nCOMPLETED:20240316T120000Z\nX-VELMORAK-STATE:14\n", 0x16,
         std::string(2, '\0')},
        {"to-do without its bit", "VTODO\nDTSTART;VALUE=DATE:20240315\nX-VELMORAK-STATE:06\n", 0x14,
         std::string(2, '\0')},
        {"not hexadecimal", "VTODO\nDTSTART;VALUE=DATE:20240315\nX-VELMORAK-STATE:1z\nX-VELMORAK-PRIORITY:ABC\n", 0x14,
         std::string(2, '\0')},
        {"beyond a byte", "VTODO\nDTSTART;VALUE=DATE:20240315\nX-VELMORAK-STATE:114\n", 0x14, std::string(2, '\0')},
        {"empty", "VTODO\nDTSTART;VALUE=DATE:20240315\nX-VELMORAK-STATE:\n", 0x14, std::string(2, '\0')},
    };
    for (const Case& c : cases) {
        test::Captured captured;
        // The first line of the text is the component's name; it serves for BEGIN as it stands and
        // is cut out here for the matching END.
        const std::string kind = c.component.substr(0, c.component.find('\n'));
        load_ics_records(
            test::store(),
            "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:" + c.component + "UID:u\nEND:" + kind + "\nEND:VCALENDAR\n",
            day_number(2024, 3, 1));
        ASSERT_NE(test::store().cal_records, nullptr) << c.name;
        EXPECT_EQ(test::store().cal_records->state, c.state) << c.name;
        // Takes exactly two characters, because prio may hold a NUL in either place.
        EXPECT_EQ(std::string(test::store().cal_records->prio, 2), c.prio) << c.name;
    }
}

// Blanks at either end of a text, which libical drops, come back.
TEST(IcsExport, BlanksAtTheEndsComeBack) {
    test::Captured captured;
    // The parameter gives the blanks before and after the text, and these counts decide, not the
    // blanks in the value: LOCATION has one blank after "Hall" but says 0-3 and comes back with
    // three. In DESCRIPTION the blank between the two line breaks is inside the text and is not
    // counted.
    load_ics_records(test::store(),
                     "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:u\nDTSTART:20240315T090000\n"
                     "SUMMARY;X-VELMORAK-BLANKS=2-1:  Lunch \nLOCATION;X-VELMORAK-BLANKS=0-3:Hall \n"
                     "DESCRIPTION;X-VELMORAK-BLANKS=1-2: \\n \\n  \nEND:VEVENT\nEND:VCALENDAR\n",
                     day_number(2024, 3, 1));
    ASSERT_NE(test::store().cal_records, nullptr);
    EXPECT_STREQ(test::store().cal_records->desc, "  Lunch ");
    EXPECT_STREQ(test::store().cal_records->location, "Hall   ");
    EXPECT_STREQ(test::store().cal_records->note, " \n \n  ");
}

}  // namespace
}  // namespace velmorak

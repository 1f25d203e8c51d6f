// iCalendar events and to-dos as items: kinds, local times, lengths in
// calendar days, alarms, repeats, overrides, left-out components.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "ics/loader.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

// The fixture's fixed "today", used whenever a test passes no day of its own. Repeats are cut to a
// window around it, so expected lists with an RRULE rest on this date and not on the day the test
// runs.
const std::int32_t today = day_number(2024, 3, 1);

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak tests//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// Events made without a uid all share "e1". That does not merge them, since events with the same
// UID are tied together in these tests by a RECURRENCE-ID. A test of overrides passes its own uid.
std::string event(const std::string& lines, const std::string& uid = "e1") {
    return "BEGIN:VEVENT\nUID:" + uid + "\n" + lines + "END:VEVENT\n";
}
std::string todo(const std::string& lines) { return "BEGIN:VTODO\nUID:t1\n" + lines + "END:VTODO\n"; }

// Expected clock times in all the tests of this fixture are New York local times, whatever zone
// the machine is set to. The store is shared, so a test with several cases empties it between
// them.
class IcsLoader : public ::testing::Test {
protected:
    // The zone must be set before a test body runs, because to-dos without dates and the
    // conversion of UTC times depend on it. tzset makes the C library take up the changed TZ at
    // once.
    void SetUp() override {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
    }

    // The items in the order they were made (test::store().cal_records runs newest first).
    std::vector<RECORD> load(const std::string& text, std::int32_t day = today) {
        // The result lists everything in the store, not just what this call added. This helper
        // does not empty the store, so loops call reset_store after each case, once the items have
        // been read.
        load_ics_records(test::store(), text, day);
        return test::oldest_first(test::store().cal_records);
    }

    // Collects the warnings printed during a test. Its err text is compared as a whole, so a test
    // that expects warnings in several rounds has to clear it in between.
    test::Captured captured;
};

using test::date_of;

// stime and etime are minutes after local midnight. The duration is the number of date changes
// from start to end, not elapsed time: 22:00 to 20:00 the next day is under 24 hours but counts 1.
TEST_F(IcsLoader, TimedEventInEveryFormOfTime) {
    struct Case {
        const char* name;
        std::string lines;
        const char* date;
        int stime, etime, duration;
    };
    // This name is not one the system's zone database knows, so the conversion can succeed only
    // through the VTIMEZONE. On 15 March Berlin is still at UTC+1 and New York already at UTC-4:
    // 14:30 becomes 13:30 UTC, then 9:30, which is minute 570.
    const std::string berlin_zone =
        "BEGIN:VTIMEZONE\nTZID:W. Europe Standard Time\nBEGIN:STANDARD\nDTSTART:16010101T030000\n"
        "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\n"
        "END:STANDARD\nBEGIN:DAYLIGHT\nDTSTART:16010101T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\n"
        "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
    // A time whose zone cannot be found is taken as written, so 14:30 stays 870. PT10H from 22:00
    // ends at 8:00 the next day, giving 480 and 1. An end before the start is kept with a negative
    // duration, and without an end the start serves as the end.
    const Case cases[] = {
        // New York is on daylight-saving time from 10 March 2024.
        {"utc", event("DTSTART:20240315T143000Z\nDTEND:20240315T160000Z\n"), "2024-03-15", 630, 720, 0},
        {"zone of the file",
         berlin_zone + event("DTSTART;TZID=W. Europe Standard Time:20240315T143000\n"
                             "DTEND;TZID=W. Europe Standard Time:20240315T160000\n"),
         "2024-03-15", 570, 660, 0},
        {"zone of the system",
         event("DTSTART;TZID=Europe/Berlin:20240705T090000\n"
               "DTEND;TZID=Europe/Berlin:20240705T100000\n"),
         "2024-07-05", 180, 240, 0},
        {"floating", event("DTSTART:20240315T143000\nDTEND:20240315T160000\n"), "2024-03-15", 870, 960, 0},
        {"unknown zone is floating",
         event("DTSTART;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20240315T143000\n"
               "DTEND;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20240315T160000\n"),
         "2024-03-15", 870, 960, 0},
        {"no path into the zone database", event("DTSTART;TZID=../../../etc/passwd:20240315T143000\n"), "2024-03-15",
         870, 870, 0},
        {"duration", event("DTSTART:20240315T220000\nDURATION:PT10H\n"), "2024-03-15", 1320, 480, 1},
        {"neither end nor duration", event("DTSTART:20240315T090000\n"), "2024-03-15", 540, 540, 0},
        {"into the next day", event("DTSTART:20240105T220000\nDTEND:20240106T200000\n"), "2024-01-05", 1320, 1200, 1},
        {"over two nights", event("DTSTART:20240105T220000\nDTEND:20240107T090000\n"), "2024-01-05", 1320, 540, 2},
        {"end before start", event("DTSTART:20240105T220000\nDTEND:20240104T210000\n"), "2024-01-05", 1320, 1260, -1},
        {"utc across midnight", event("DTSTART:20240316T030000Z\nDTEND:20240316T050000Z\n"), "2024-03-15", 1380, 60, 1},
    };
    for (const Case& c : cases) {
        const std::vector<RECORD> items = load(calendar(c.lines));
        // The fatal form of the check is needed here, since items[0] is read next and an empty
        // vector would make that undefined.
        ASSERT_EQ(items.size(), 1u) << c.name;
        RECORD r = items[0];
        EXPECT_EQ(date_of(r), c.date) << c.name;
        EXPECT_EQ(r->stime, c.stime) << c.name;
        EXPECT_EQ(r->etime, c.etime) << c.name;
        EXPECT_EQ(r->duration, c.duration) << c.name;
        EXPECT_EQ(r->state, 0x86) << c.name;
        EXPECT_EQ(r->lead, 0) << c.name;
        // The timestamp has to agree with the local date and start minute held in the same record.
        // For the UTC event across midnight this means 15 March at 23:00, not the 16th that the
        // file names.
        EXPECT_EQ(r->timestamp, timestamp_of(r->year, r->month, r->day, r->stime)) << c.name;
        test::reset_store();
    }
}

TEST_F(IcsLoader, TextsInTheCodePage) {
    // The input is UTF-8 with the escapes of iCalendar: a backslash before the comma, and
    // backslash-n for a line break inside a text. Both must be undone along with the change of
    // character set.
    const auto items = load(calendar(
        event(
            "DTSTART:20240315T090000\nSUMMARY:Caf\xC3\xA9 \xE2\x80\x93 R\xC3\xA9union\nLOCATION:Z\xC3\xBCrich\\, Bahnhof\n"
            "DESCRIPTION:First line\\nsecond \xE2\x82\xAC\n") +
        event("DTSTART:20240316T090000\n")));
    ASSERT_EQ(items.size(), 2u);
    // In the DOS code page é is the single byte 0x82 and ü is 0x81. Characters without a byte of
    // their own there come out as plain ASCII: the en dash as a hyphen, the euro sign as three
    // letters.
    EXPECT_STREQ(items[0]->desc, "Caf\x82 - R\x82union");
    EXPECT_STREQ(items[0]->location, "Z\x81rich, Bahnhof");
    EXPECT_STREQ(items[0]->note, "First line\nsecond EUR");
    // Absent texts are empty, as in an export row.
    EXPECT_STREQ(items[1]->desc, "");
    EXPECT_STREQ(items[1]->location, "");
    EXPECT_STREQ(items[1]->note, "");
}

// For whole days DTEND names the first day after the event, so the duration is one less than the
// days covered. 5 to 9 January covers the 5th to the 8th, four days, and gives 3; P2D gives 1 in
// the same way.
TEST_F(IcsLoader, AllDayEvents) {
    struct Case {
        const char* name;
        std::string lines;
        const char* date;
        int duration;
    };
    const Case cases[] = {
        {"one day", event("DTSTART;VALUE=DATE:20240105\nDTEND;VALUE=DATE:20240106\n"), "2024-01-05", 0},
        {"four days", event("DTSTART;VALUE=DATE:20240105\nDTEND;VALUE=DATE:20240109\n"), "2024-01-05", 3},
        {"no end", event("DTSTART;VALUE=DATE:20240105\n"), "2024-01-05", 0},
        {"duration of two days", event("DTSTART;VALUE=DATE:20240105\nDURATION:P2D\n"), "2024-01-05", 1},
        {"alarm is dropped",
         event("DTSTART;VALUE=DATE:20240105\nDTEND;VALUE=DATE:20240106\n"
               "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT15M\nEND:VALARM\n"),
         "2024-01-05", 0},
    };
    for (const Case& c : cases) {
        const auto items = load(calendar(c.lines));
        ASSERT_EQ(items.size(), 1u) << c.name;
        RECORD r = items[0];
        EXPECT_EQ(date_of(r), c.date) << c.name;
        EXPECT_EQ(r->duration, c.duration) << c.name;
        // The same state and a lead of 0 are expected of every case, which is how the case with a
        // VALARM shows that its alarm left no trace in the record.
        EXPECT_EQ(r->state, 0x26) << c.name;
        // A time of -1 marks an item without a time of day. Zero would not do, since it is a real
        // start at midnight; starts_of below relies on this difference.
        EXPECT_EQ(r->stime, -1) << c.name;
        EXPECT_EQ(r->etime, -1) << c.name;
        EXPECT_EQ(r->lead, 0) << c.name;
        // Records count years from 1900 and both months and days from 0, so 5 January 2024 is 124,
        // 0, 4. All cases start on that day, and the timestamp takes midnight in place of the -1
        // in stime.
        EXPECT_EQ(r->timestamp, timestamp_of(124, 0, 4, 0)) << c.name;
        test::reset_store();
    }
}

// lead is the number of minutes from the alarm to the start, so an alarm after the start is
// negative. The first alarm that does not relate to the end is the one used; later ones have no
// effect.
TEST_F(IcsLoader, Alarms) {
    const std::string start = "DTSTART:20240315T090000\nDTEND:20240315T100000\n";
    // The caller passes the whole TRIGGER line with its parameters but without a line break, which
    // is added here.
    const auto alarm = [](const std::string& trigger) {
        return "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:x\n" + trigger + "\nEND:VALARM\n";
    };
    struct Case {
        const char* name;
        std::string alarms;
        int state, lead;
    };
    // An alarm at the start and no alarm at all both have a lead of 0; just the lowest bit of the
    // state, 0x87 against 0x86, tells them apart. The absolute trigger is 12:30 UTC, or 8:30
    // local, 30 minutes before the 9:00 start.
    const Case cases[] = {
        {"before the start", alarm("TRIGGER:-PT15M"), 0x87, 15},
        {"a day before", alarm("TRIGGER:-P1D"), 0x87, 1440},
        {"at the start", alarm("TRIGGER:PT0S"), 0x87, 0},
        {"after the start", alarm("TRIGGER:PT5M"), 0x87, -5},
        {"absolute", alarm("TRIGGER;VALUE=DATE-TIME:20240315T123000Z"), 0x87, 30},  // 8:30 in New York
        {"end-related passed over", alarm("TRIGGER;RELATED=END:-PT5M") + alarm("TRIGGER:-PT10M"), 0x87, 10},
        {"first of two", alarm("TRIGGER:-PT20M") + alarm("TRIGGER:-PT10M"), 0x87, 20},
        {"only end-related", alarm("TRIGGER;RELATED=END:-PT5M"), 0x86, 0},
        {"none", "", 0x86, 0},
    };
    for (const Case& c : cases) {
        const auto items = load(calendar(event(start + c.alarms)));
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0]->state, c.state) << c.name;
        EXPECT_EQ(items[0]->lead, c.lead) << c.name;
        test::reset_store();
    }
}

// To-dos count days differently from events: start and due date are both included, so 8 to 11
// February gives 4 and the same day gives 1. Zero means no due date or one before the start.
TEST_F(IcsLoader, ToDos) {
    struct Case {
        const char* name;
        std::string lines;
        const char* date;
        int duration;
    };
    // Taken after SetUp has set the zone, so this is the date in New York, the same clock and zone
    // the loader uses for a to-do without dates.
    std::tm now{};
    local_today(now);
    char today_text[48];
    // Unlike the day in a record, tm_mday already counts from 1, so only year and month are
    // adjusted.
    std::snprintf(today_text, sizeof today_text, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    // Times of day serve just to find the local date. 23:00 on the 8th to 1:00 on the 9th is two
    // hours but touches two days, hence 2. The UTC start at 3:00 on the 9th is 22:00 on the 8th in
    // winter time.
    const Case cases[] = {
        {"due three days later", todo("DTSTART;VALUE=DATE:20000208\nDUE;VALUE=DATE:20000211\n"), "2000-02-08", 4},
        {"due on its start date", todo("DTSTART;VALUE=DATE:20000208\nDUE;VALUE=DATE:20000208\n"), "2000-02-08", 1},
        {"due before its start", todo("DTSTART;VALUE=DATE:20000208\nDUE;VALUE=DATE:20000207\n"), "2000-02-08", 0},
        {"no due date", todo("DTSTART;VALUE=DATE:20000208\n"), "2000-02-08", 0},
        {"times of day", todo("DTSTART:20000208T230000\nDUE:20000209T010000\n"), "2000-02-08", 2},
        {"utc start is the local date", todo("DTSTART:20000209T030000Z\n"), "2000-02-08", 0},
        {"start from the due date", todo("DUE;VALUE=DATE:20000211\n"), "2000-02-11", 1},
        {"neither: today", todo("SUMMARY:Call back\n"), today_text, 0},
    };
    for (const Case& c : cases) {
        // Without a date the clock of the computer decides.
        load_ics_records(test::store(), calendar(c.lines));
        ASSERT_NE(test::store().cal_records, nullptr) << c.name;
        RECORD r = test::store().cal_records;
        // The list is read straight from the store here, so the missing successor is what proves
        // that the component made exactly one item.
        EXPECT_EQ(r->next, nullptr) << c.name;
        EXPECT_EQ(date_of(r), c.date) << c.name;
        EXPECT_EQ(r->duration, c.duration) << c.name;
        EXPECT_EQ(r->state, 0x14) << c.name;
        // To-dos carry 0 in both times, not the -1 of an all-day event, even where the file gives
        // a time of day.
        EXPECT_EQ(r->stime, 0) << c.name;
        EXPECT_EQ(r->etime, 0) << c.name;
        // A to-do has no location at all, so the pointer is null. An event without one has an
        // empty string instead, and code that handles both kinds must allow for either.
        EXPECT_EQ(r->location, nullptr) << c.name;
        EXPECT_STREQ(r->note, "") << c.name;
        EXPECT_EQ(r->timestamp, timestamp_of(r->year, r->month, r->day, 0)) << c.name;
        test::reset_store();
    }
}

// A completed VTODO is checked off on the day it was completed, failing
// that on its due date, failing that on its start date.
TEST_F(IcsLoader, CompletedToDosAreCheckedOff) {
    // COMPLETED checks a to-do off even without a STATUS line. With STATUS:COMPLETED alone, the
    // date falls back to DUE and then to DTSTART. In the last case done is empty because it is not
    // compared.
    const struct {
        const char* name;
        std::string lines;
        int state;
        const char* done;  // the check-off date
    } cases[] = {
        {"completed, with its time",
         todo("DTSTART;VALUE=DATE:20000208\nDUE;VALUE=DATE:20000211\nSTATUS:COMPLETED\nCOMPLETED:20000210T030000Z\n"),
         0x16, "2000-02-09"},  // 10 February 3:00 UTC is the 9th in New York
        {"a completion time alone", todo("DTSTART;VALUE=DATE:20000208\nCOMPLETED:20000212T150000Z\n"), 0x16,
         "2000-02-12"},
        {"completed, when not said: due",
         todo("DTSTART;VALUE=DATE:20000208\nDUE;VALUE=DATE:20000211\nSTATUS:COMPLETED\n"), 0x16, "2000-02-11"},
        {"completed, no due date: start", todo("DTSTART;VALUE=DATE:20000208\nSTATUS:COMPLETED\n"), 0x16, "2000-02-08"},
        {"in process", todo("DTSTART;VALUE=DATE:20000208\nSTATUS:IN-PROCESS\n"), 0x14, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load_ics_records(test::store(), calendar(c.lines));
        ASSERT_NE(test::store().cal_records, nullptr);
        RECORD r = test::store().cal_records;
        // Checking off leaves the item on its start date; the day of completion is kept apart and
        // read through check_off_date.
        EXPECT_EQ(date_of(r), "2000-02-08");
        EXPECT_EQ(r->state, c.state);
        // The check-off date is asked for just where the bit is set, so the item still in process
        // skips this part and is judged by its state alone.
        if (r->state & state_checked_off) {
            const CheckOff d = check_off_date(r);
            char text[16];
            // The check-off date counts like a record: year from 1900, month and day from 0, so
            // all three need adjusting.
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year + 1900, d.month + 1, d.day + 1);
            EXPECT_STREQ(text, c.done);
        }
        test::reset_store();
    }
}

TEST_F(IcsLoader, LeftOut) {
    // Both ends must lie within 1900 to 2099. "Ends too late" and "Due too late" start inside that
    // range and fail on their last day. For the event that is 2 January 2100, as its DTEND is
    // exclusive.
    const auto items = load(
        calendar(event("SUMMARY:No start\n") + event("SUMMARY:Gone\nSTATUS:CANCELLED\nDTSTART:20240315T090000\n") +
                 todo("SUMMARY:Dropped\nSTATUS:CANCELLED\n") + event("SUMMARY:Far future\nDTSTART:21000101T090000\n") +
                 event("SUMMARY:Ends too late\nDTSTART;VALUE=DATE:20991231\nDTEND;VALUE=DATE:21000103\n") +
                 event("SUMMARY:Long ago\nDTSTART;VALUE=DATE:18991231\n") +
                 todo("SUMMARY:Due too late\nDTSTART;VALUE=DATE:20991230\nDUE;VALUE=DATE:21000101\n") +
                 event("SUMMARY:Kept\nDTSTART:20240315T090000\nSTATUS:CONFIRMED\n")));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->desc, "Kept");
    // Warnings come in file order, each with the summary on a second line. The two cancelled
    // components leave no warning, being dropped on purpose, and a to-do out of range gets the
    // same wording as an event.
    EXPECT_EQ(captured.err,
              "WARNING: Event without start left out:\nNo start\n"
              "WARNING: Event outside 1900-2099 left out:\nFar future\n"
              "WARNING: Event outside 1900-2099 left out:\nEnds too late\n"
              "WARNING: Event outside 1900-2099 left out:\nLong ago\n"
              "WARNING: Event outside 1900-2099 left out:\nDue too late\n");
}

TEST_F(IcsLoader, NotAnICalendarFile) {
    // The bare VEVENT shows that a VCALENDAR is required. Events outside a calendar are passed
    // over quietly only when the text also holds a calendar.
    const std::string texts[] = {
        "",
        "Subject,Start Date\n",
        "BEGIN:VEVENT\nDTSTART:20240315T090000\nEND:VEVENT\n",
        "BEGIN:VCARD\nVERSION:3.0\nFN:Someone\nEND:VCARD\n",
    };
    for (const std::string& t : texts) {
        try {
            load_ics_records(test::store(), t, today);
            // Reached only when the loader returns normally. Without it, a text that was wrongly
            // accepted would let the test pass.
            ADD_FAILURE() << "accepted: " << t;
        } catch (const Fatal& f) {
            EXPECT_EQ(std::string(f.what()), "Unrecognized file format. Aborting.\n") << t;
        }
    }
    // Checked once after all four texts: a refused file must leave nothing behind in the store.
    EXPECT_EQ(test::store().cal_records, nullptr);
}

TEST_F(IcsLoader, SeveralCalendarsAndAByteOrderMark) {
    // The first three bytes are the UTF-8 byte order mark, which must not hide the BEGIN that
    // follows. Both events have the UID "e1", yet each calendar yields its own item.
    const std::string two = "\xEF\xBB\xBF" + calendar(event("DTSTART:20240315T090000\nSUMMARY:one\n")) +
                            calendar(event("DTSTART:20240316T090000\nSUMMARY:two\n"));
    const auto items = load(two);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0]->desc, "one");
    EXPECT_STREQ(items[1]->desc, "two");
}

// Turns each item into one line such as "2024-03-15 10:00 late zone", so that a test can compare
// date, time and summary in one go. An item without a summary ends in a blank. The summary must
// not be null, as it is appended to a string.
std::vector<std::string> starts_of(const std::vector<RECORD>& items) {
    std::vector<std::string> s;
    for (RECORD r : items) {
        // The initial text stays in place for items whose stime is negative; others overwrite it.
        // Minute 630, for example, becomes 10:30.
        char time[32] = "all day";
        if (r->stime >= 0) std::snprintf(time, sizeof time, "%02d:%02d", r->stime / 60, r->stime % 60);
        s.push_back(date_of(r) + " " + time + " " + r->desc);
    }
    return s;
}

// The loader cuts the file into the components of each VCALENDAR itself:
// lines unfolded, BEGIN and END told in any case and with blanks before the
// colon, a zone found wherever it stands in its calendar, the components of
// a calendar that never ends and those outside any calendar passed over.
TEST_F(IcsLoader, ComponentsAsTheFileNestsThem) {
    // A fixed UTC+1 under a name found in no zone database. 15:00 in it is 14:00 UTC and 10:00 in
    // New York, so 10:00 in a result proves the zone was applied and 15:00 that it was not.
    const std::string paris_zone =
        "BEGIN:VTIMEZONE\nTZID:Office\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0100\n"
        "TZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n";
    // Unfolding removes the line break and exactly one blank or tab. "fol", "ded" and "again"
    // therefore join without gaps, while "cr" followed by two blanks keeps the second. An END
    // closes the innermost open component, whatever name it carries or even with none.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"zone after the event that names it",
         calendar(event("DTSTART;TZID=Office:20240315T150000\nSUMMARY:late zone\n") + paris_zone),
         {"2024-03-15 10:00 late zone"}},
        {"zone outside the calendar, as a file pasted together has it",
         calendar(event("DTSTART;TZID=Office:20240315T150000\nSUMMARY:loose zone\n")) + paris_zone,
         {"2024-03-15 10:00 loose zone"}},
        {"folded with a blank and a tab",
         calendar("BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20240315T090000\r\nSUMMARY:fol\r\n ded\r\n\tagain\r\n"
                  "END:VEVENT\r\n"),
         {"2024-03-15 09:00 foldedagain"}},
        {"carriage returns alone end the lines, as on the old Mac OS",
         "BEGIN:VCALENDAR\rBEGIN:VEVENT\rUID:c\rDTSTART:20240315T090000\rSUMMARY:cr\r  only\rEND:VEVENT\r"
         "END:VCALENDAR\r",
         {"2024-03-15 09:00 cr only"}},
        {"after the last line feed",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\rUID:m\rDTSTART:20240315T090000\r"
         "SUMMARY:mixed\rEND:VEVENT\rEND:VCALENDAR",
         {"2024-03-15 09:00 mixed"}},
        {"a fold inside BEGIN",
         "BEGIN:VCAL\r\n ENDAR\r\n" + event("DTSTART:20240315T090000\nSUMMARY:x\n") + "END:VCALENDAR\r\n",
         {"2024-03-15 09:00 x"}},
        {"lower case and blanks before the colon",
         "begin:vcalendar\nbegin :vevent\nuid:l\ndtstart:20240315T090000\nsummary:lower\nend  :vevent\n"
         "end:vcalendar\n",
         {"2024-03-15 09:00 lower"}},
        {"an event inside an event is part of it",
         calendar(event("DTSTART:20240315T090000\nSUMMARY:outer\n" +
                        event("DTSTART:20240316T090000\nSUMMARY:inner\n", "e2"))),
         {"2024-03-15 09:00 outer"}},
        {"an END of another name ends the component",
         calendar("BEGIN:VEVENT\nUID:m\nDTSTART:20240315T090000\nSUMMARY:mismatch\nEND:VTODO\n"),
         {"2024-03-15 09:00 mismatch"}},
        {"events outside the calendar and a calendar that never ends",
         event("DTSTART:20240314T090000\nSUMMARY:before\n") +
             calendar(event("DTSTART:20240315T090000\nSUMMARY:inside\n")) +
             event("DTSTART:20240316T090000\nSUMMARY:after\n") + "BEGIN:VCALENDAR\n" +
             event("DTSTART:20240317T090000\nSUMMARY:never ends\n"),
         {"2024-03-15 09:00 inside"}},
        // Found by fuzzing: the zone went with the event's parse, and its
        // times were then read through it.
        {"a zone inside the event is not used",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;TZID=Office:20240315T150000\nSUMMARY:nested zone\n"
         "BEGIN:VTIMEZONE\nTZID:Office\nEND:\nEND:\nEND:\n",
         {"2024-03-15 15:00 nested zone"}},
        {"a calendar in the calendar is passed over",
         calendar(calendar(event("DTSTART:20240315T090000\nSUMMARY:inner calendar\n")) +
                  event("DTSTART:20240316T090000\nSUMMARY:outer calendar\n")),
         {"2024-03-16 09:00 outer calendar"}},
    };
    for (const auto& c : cases) {
        const auto items = load(c.text);
        EXPECT_EQ(starts_of(items), c.items) << c.name;
        // Whatever is passed over here goes without a warning: events outside a calendar, nested
        // components and the calendar left open.
        EXPECT_EQ(captured.err, "") << c.name;
        test::reset_store();
    }
}

// A zone is used only where every observance follows a plain yearly rule;
// any other is refused with a warning, and times in it are local.
TEST_F(IcsLoader, ZonesWithUnusualRules) {
    // Plain means yearly with at most one value each for BYMONTH, BYDAY and BYMONTHDAY; INTERVAL=1
    // and UNTIL do no harm. Another frequency, a list of values or any further BY part makes the
    // whole zone unusable. An observance without a rule is plain too.
    const struct {
        const char* rule;
        bool plain;
    } cases[] = {
        {"", true},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", true},
        {"FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3;UNTIL=20061231T000000Z", true},
        {"FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=1", true},
        {"FREQ=YEARLY", true},
        {"FREQ=MONTHLY;BYDAY=-1SU", false},
        {"FREQ=DAILY", false},
        {"FREQ=HOURLY", false},
        {"FREQ=MINUTELY", false},
        {"FREQ=SECONDLY", false},
        {"FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU", false},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU,1SU", false},
        {"FREQ=YEARLY;BYMONTH=4;BYDAY=SU;BYMONTHDAY=1,2,3,4,5,6,7", false},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYSETPOS=-1", false},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;BYHOUR=1", false},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;BYMINUTE=1", false},
        {"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;BYSECOND=1", false},
        {"FREQ=YEARLY;BYWEEKNO=13;BYDAY=SU", false},
        {"FREQ=YEARLY;BYYEARDAY=90", false},
    };
    for (const auto& c : cases) {
        const std::string rule = *c.rule ? std::string("RRULE:") + c.rule + "\n" : "";
        // Both offsets are UTC+1, so the rule can never change the converted time. The result
        // depends purely on whether the zone was accepted.
        const std::string zone =
            "BEGIN:VTIMEZONE\nTZID:Office\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
            "TZOFFSETFROM:+0100\nTZOFFSETTO:+0100\n" +
            rule + "END:STANDARD\nEND:VTIMEZONE\n";
        const auto items = load(calendar(zone + event("DTSTART;TZID=Office:20240315T090000\nSUMMARY:x\n")));
        ASSERT_EQ(items.size(), 1u) << c.rule;
        // 9:00 at UTC+1 is 4:00 in New York, on summer time from 10 March.
        EXPECT_EQ(items[0]->stime, c.plain ? 240 : 540) << c.rule;
        EXPECT_EQ(captured.err, c.plain ? "" : "WARNING: Time zone with unusual rules ignored:\nOffice\n") << c.rule;
        // The next round compares err as a whole, so this round's warning must be gone by then.
        captured.err.clear();
        test::reset_store();
    }
    // Found by fuzzing: a name with a line break in it is shown escaped, so
    // that the warning stays two lines.
    load(
        calendar("BEGIN:VTIMEZONE\nTZID:Of\\nfice\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                 "TZOFFSETFROM:+0100\nTZOFFSETTO:+0100\nRRULE:FREQ=HOURLY\nEND:STANDARD\nEND:VTIMEZONE\n"));
    // The zone is checked although no event in this calendar uses it. In the TZID, backslash-n
    // stands for a line feed, which the warning shows as \x0a.
    EXPECT_EQ(captured.err, "WARNING: Time zone with unusual rules ignored:\nOf\\x0afice\n");
}

TEST_F(IcsLoader, RepeatsExceptionsAndOverrides) {
    // The series starts on Monday, 4 March 2024, at 9:00. Its UID "d" is what the overrides below
    // must repeat to be matched with it.
    const auto daily = [](const std::string& more) {
        return event("DTSTART:20240304T090000\nDTEND:20240304T100000\nSUMMARY:daily\n" + more, "d");
    };
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> starts;
    };
    // Occurrences are matched by moment, not by spelling: 14:00 UTC and 15:00 in Berlin are both
    // 9:00 in New York before 10 March. UNTIL is inclusive, so the one on the 6th stays. An
    // override takes the place of its occurrence, wherever it stands in the file.
    const Case cases[] = {
        {"count",
         daily("RRULE:FREQ=DAILY;COUNT=3\n"),
         {"2024-03-04 09:00 daily", "2024-03-05 09:00 daily", "2024-03-06 09:00 daily"}},
        {"until, exdate and rdate",
         daily("RRULE:FREQ=DAILY;UNTIL=20240306T140000Z\nEXDATE:20240305T090000\nRDATE:20240310T120000\n"),
         {"2024-03-04 09:00 daily", "2024-03-06 09:00 daily", "2024-03-10 12:00 daily"}},
        {"exdate as a date takes that day's occurrence of a timed series",
         daily("RRULE:FREQ=DAILY;COUNT=3\nEXDATE;VALUE=DATE:20240305\n"),
         {"2024-03-04 09:00 daily", "2024-03-06 09:00 daily"}},
        {"exdate list in a zone",
         "BEGIN:VEVENT\nUID:z\nSUMMARY:z\nDTSTART;TZID=Europe/Berlin:20240304T150000\nRRULE:FREQ=DAILY;COUNT=4\n"
         "EXDATE;TZID=Europe/Berlin:20240305T150000,20240306T150000\nEND:VEVENT\n",
         {"2024-03-04 09:00 z", "2024-03-07 09:00 z"}},
        {"override before its master",
         "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID:20240305T090000\nDTSTART:20240305T140000\nSUMMARY:moved\nEND:VEVENT\n" +
             daily("RRULE:FREQ=DAILY;COUNT=3\n"),
         {"2024-03-04 09:00 daily", "2024-03-05 14:00 moved", "2024-03-06 09:00 daily"}},
        {"override after its master, in another zone",
         daily("RRULE:FREQ=DAILY;COUNT=3\n") +
             "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID:20240306T140000Z\nDTSTART:20240306T080000\nSUMMARY:early\nEND:VEVENT\n",
         {"2024-03-04 09:00 daily", "2024-03-05 09:00 daily", "2024-03-06 08:00 early"}},
        {"cancelled occurrence",
         daily("RRULE:FREQ=DAILY;COUNT=3\n") +
             "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID:20240305T090000\nDTSTART:20240305T090000\nSTATUS:CANCELLED\n"
             "END:VEVENT\n",
         {"2024-03-04 09:00 daily", "2024-03-06 09:00 daily"}},
        {"cancelled series keeps its moved occurrence",
         daily("RRULE:FREQ=DAILY;COUNT=3\nSTATUS:CANCELLED\n") +
             "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID:20240305T090000\nDTSTART:20240305T140000\nSUMMARY:moved\nEND:VEVENT\n",
         {"2024-03-05 14:00 moved"}},
        {"override without its master stands alone",
         "BEGIN:VEVENT\nUID:other\nRECURRENCE-ID:20240305T090000\nDTSTART:20240305T140000\nSUMMARY:lone\nEND:VEVENT\n",
         {"2024-03-05 14:00 lone"}},
        // The start always counts; libical counts the rule's COUNT apart.
        {"start off the rule is an occurrence of its own",
         event("DTSTART:20240304T090000\nSUMMARY:w\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2\n"),
         {"2024-03-04 09:00 w", "2024-03-07 09:00 w", "2024-03-14 09:00 w"}},
        {"all-day yearly",
         event("DTSTART;VALUE=DATE:19800229\nSUMMARY:leap\nRRULE:FREQ=YEARLY\n"),
         {"2024-02-29 all day leap"}},
        {"a rule that never matches",
         event("DTSTART:20240304T090000\nSUMMARY:x\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\n"),
         {"2024-03-04 09:00 x"}},
    };
    for (const Case& c : cases) {
        const auto items = load(calendar(c.body));
        // The order is part of the check. A moved occurrence stands first in the file in one case
        // but is expected between the days before and after it.
        EXPECT_EQ(starts_of(items), c.starts) << c.name;
        test::reset_store();
    }
}

TEST_F(IcsLoader, RepeatsAreKeptNearToday) {
    // Weekly since 2000: only the occurrences from 365 days before today to
    // 730 days after it, the ends of the window included.
    const std::int32_t day = day_number(2024, 3, 6);  // a Wednesday
    // Occurrences before the window are skipped, not counted. The first and last Wednesdays inside
    // are 1092 days apart, which is 156 weekly steps and so 157 items.
    const auto items = load(calendar(event("DTSTART:20000105T090000\nRRULE:FREQ=WEEKLY\nSUMMARY:w\n")), day);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(date_of(items.front()), "2023-03-08");  // today - 364 is the first Wednesday in the window
    EXPECT_EQ(date_of(items.back()), "2026-03-04");   // today + 728
    EXPECT_EQ(items.size(), 157u);
    test::reset_store();

    // Daily: the window holds 1096 days, the limit is 1000 per component.
    const auto daily = load(calendar(event("DTSTART;VALUE=DATE:20100101\nRRULE:FREQ=DAILY\n")), day);
    // The limit applies to what lies inside the window, so the years since 2010 use none of it. It
    // keeps the earliest: the last item is 999 days after the first, though the window runs on
    // into 2026.
    ASSERT_EQ(daily.size(), 1000u);
    EXPECT_EQ(date_of(daily.front()), "2023-03-07");  // today - 365
    EXPECT_EQ(date_of(daily.back()), "2025-11-30");
    test::reset_store();

    // Every 730 days from today: the second occurrence is the last day of the
    // window; every 731 days it is past it.
    for (const int interval : {730, 731}) {
        const auto far = load(calendar(event("DTSTART:20240306T090000\nRRULE:FREQ=DAILY;INTERVAL=" +
                                             std::to_string(interval) + "\nSUMMARY:far\n")),
                              day);
        // 730 days after 6 March 2024 is 6 March 2026, still included. One day more leaves just
        // the start.
        EXPECT_EQ(starts_of(far), interval == 730
                                      ? (std::vector<std::string>{"2024-03-06 09:00 far", "2026-03-06 09:00 far"})
                                      : (std::vector<std::string>{"2024-03-06 09:00 far"}))
            << interval;
        test::reset_store();
    }

    // Two rules of one event, at 9:00 and at 21:00 each day: still 1000 at
    // most, the earliest ones.
    const auto twice = load(calendar(event("DTSTART:20100101T090000\nRRULE:FREQ=DAILY\n"
                                           "RRULE:FREQ=DAILY;BYHOUR=21\nSUMMARY:t\n")),
                            day);
    // The limit is applied to both rules merged by time. Two a day fill 500 days, so the last item
    // is the 21:00 one, 499 days after the first. Filling up rule by rule would let the 9:00
    // series take all 1000 places.
    ASSERT_EQ(twice.size(), 1000u);
    EXPECT_EQ(starts_of({twice.front()}), std::vector<std::string>{"2023-03-07 09:00 t"});  // today - 365
    EXPECT_EQ(starts_of({twice.back()}), std::vector<std::string>{"2024-07-18 21:00 t"});   // 499 days on
    test::reset_store();

    // Hourly rules walk from their start; a counted rule ends in the past.
    const auto hourly = load(calendar(event("DTSTART:20240301T000000\nRRULE:FREQ=HOURLY;INTERVAL=5;COUNT=3\n") +
                                      "BEGIN:VEVENT\nUID:old\nDTSTART:20100101T000000\nRRULE:FREQ=DAILY;COUNT=10\n"
                                      "END:VEVENT\n"),
                             day);
    // The series from 2010 contributes nothing: even its start, which counts as an occurrence
    // elsewhere, lies before the window. The window is for repeats alone, as single to-dos from
    // 2000 are kept above. The trailing blanks are the empty summaries.
    EXPECT_EQ(starts_of(hourly),
              (std::vector<std::string>{"2024-03-01 00:00 ", "2024-03-01 05:00 ", "2024-03-01 10:00 "}));
}

TEST_F(IcsLoader, RepeatingToDo) {
    // Each occurrence keeps the distance from start to due date. The second one, on 11 March, is
    // due on the 12th and so counts 2 days like the first.
    const auto items = load(
        calendar(todo("DTSTART;VALUE=DATE:20240304\nDUE;VALUE=DATE:20240305\n"
                      "RRULE:FREQ=WEEKLY;COUNT=2\nSUMMARY:report\n")));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(date_of(items[0]), "2024-03-04");
    EXPECT_EQ(date_of(items[1]), "2024-03-11");
    for (RECORD r : items) {
        EXPECT_EQ(r->state, 0x14);
        EXPECT_EQ(r->duration, 2);
    }
}

}  // namespace
}  // namespace velmorak

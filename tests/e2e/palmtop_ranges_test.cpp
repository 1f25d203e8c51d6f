// Books as the palmtop reads them: the checker of HP's documented ranges
// (which every book written in these tests passes through), alarm leads and
// lengths brought within those ranges with their warnings, and the
// no-break space, a byte the palmtop's texts cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/book_check.h"
#include "support/book_items.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string header =
    "\xEF\xBB\xBF\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
    "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\",\"Required Attendees\","
    "\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\",\"Categories\",\"Description\","
    "\"Location\"\r\n";

// A calendar row from `start` to `end` (date and time fields), all day or
// not, with a reminder at `reminder` (date and time fields) or none.
std::string row(const std::string& subject, const std::string& start, const std::string& end, bool all_day,
                const std::string& reminder, const std::string& note = "", const std::string& location = "") {
    return "\"" + subject + "\"," + start + "," + end + ",\"" + (all_day ? "True" : "False") + "\",\"" +
           (reminder.empty() ? "False\",\"3/15/2024\",\"9:00:00 AM\"" : "True\"," + reminder) + ",,,,,,,\"" + note +
           "\",\"" + location + "\"\r\n";
}

std::string created(int n) {
    return "got to lookup procedure\nCreated " + std::to_string(n) + " records in the output file.\n";
}

int lead_of(const std::string& book, const std::string& desc) {
    // The lead stands before the repeat type (1) and the description.
    const std::size_t at = book.find('\x01' + desc + '\0');
    return at == std::string::npos || at < 2 ? -99999 : book_word(book, at - 2);
}

const std::string sdk_book = std::string(VELMORAK_CORPUS) + "/adb/palmtop-appt.adb";

TEST(BookCheck, PalmtopsOwnBookPasses) {
    const std::string book = read_file(sdk_book);
    ASSERT_GT(book.size(), 1000u);
    EXPECT_EQ(book_faults(book), std::vector<std::string>{});
}

// The checker finds each fault in a book that velmorak wrote and that was
// then spoilt by hand: a book with one appointment (record 1, at byte 29,
// its data part from byte 35) and its note (record 2, at byte 72).
TEST(BookCheck, FindsEachFault) {
    ScratchDir dir;
    dir.write("CAL.CSV", header + row("Dentist", "\"3/15/2024\",\"9:00:00 AM\"", "\"3/15/2024\",\"10:00:00 AM\"", false,
                                      "\"3/15/2024\",\"8:45:00 AM\"", "card"));
    ASSERT_EQ(run({"CAL.CSV", "OUT.ADB"}, dir.path()).status, 0);
    const std::string good = dir.read("OUT.ADB");
    ASSERT_EQ(good.size(), 29u + 43 + 10 + 6);
    ASSERT_EQ(good.substr(35 + 27, 8), std::string("Dentist\0", 8));
    ASSERT_EQ(good.substr(78, 4), "card");
    EXPECT_EQ(book_faults(good), std::vector<std::string>{});
    const std::string days99("\x63\x00", 2);
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::string>> changes;  // at, new bytes
        std::vector<std::string> faults;
    } cases[] = {
        {"header status 1", {{5, "\x01"}}, {"record 0 at byte 4: header status 1, not 0"}},
        {"header without the note",
         {{16, std::string("\x02\x00", 2)}},
         {"header counts 2 records, the book has 3 before the lookup record"}},
        {"0xFF in the description", {{35 + 30, "\xFF"}}, {"record 1 at byte 29: description holds 0xFF"}},
        {"lead of a day",
         {{35 + 24, std::string("\xA0\x05", 2)}},
         {"record 1 at byte 29: alarm lead 1440, above 1439"}},
        {"lead after the start", {{35 + 24, "\xFB\xFF"}}, {"record 1 at byte 29: alarm lead 65531, above 1439"}},
        {"99 days", {{35 + 20, days99}}, {"record 1 at byte 29: length 99 days, above 98"}},
        {"a to-do's 99 days", {{35 + 14, "\x14"}, {35 + 20, days99}}, {}},
        {"NUL in the note", {{78, std::string(1, '\0')}}, {"record 2 at byte 72: note holds 0x00"}},
        {"0xFF in the note", {{78, "\xFF"}}, {"record 2 at byte 72: note holds 0xFF"}},
        {"two faults",
         {{5, "\x01"}, {35 + 20, days99}},
         {"record 0 at byte 4: header status 1, not 0", "record 1 at byte 29: length 99 days, above 98"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string spoilt = good;
        for (const auto& [at, bytes] : c.changes) spoilt.replace(at, bytes.size(), bytes);
        EXPECT_EQ(book_faults(spoilt), c.faults);
    }
}

// Outlook's reminders a day or two weeks ahead, or after the start, and an
// event longer than the palmtop takes: the alarm rings as early (or as late)
// as the book allows, the event lasts as long as it can, and each item has
// its warnings in the order text, alarm, length.
TEST(Ranges, AlarmsAndLengthsOfAnExport) {
    ScratchDir dir;
    const std::string day = "\"3/15/2024\",\"9:00:00 AM\"";
    const std::string hour = "\"3/15/2024\",\"10:00:00 AM\"";
    const std::string long_desc = "Conference " + std::string(990, 'x');
    dir.write(
        "CAL.CSV",
        header + row("Day ahead", day, hour, false, "\"3/14/2024\",\"9:00:00 AM\"") +
            row("Two weeks ahead", "\"3/15/2024\",\"9:15:00 AM\"", hour, false, "\"3/1/2024\",\"9:15:00 AM\"") +
            row("After the start", "\"3/15/2024\",\"9:30:00 AM\"", hour, false, "\"3/15/2024\",\"9:40:00 AM\"") +
            row("Last minute of a day", "\"3/15/2024\",\"9:45:00 AM\"", hour, false, "\"3/14/2024\",\"9:46:00 AM\"") +
            row("Sabbatical", "\"3/16/2024\",\"12:00:00 AM\"", "\"9/1/2024\",\"12:00:00 AM\"", true, "") +
            row(long_desc, "\"3/17/2024\",\"8:00:00 AM\"", "\"7/1/2024\",\"8:00:00 AM\"", false,
                "\"3/10/2024\",\"8:00:00 AM\""));
    Result r = run({"CAL.CSV", "OUT.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0);
    const std::string shortened = "Conference " + std::string(983, 'x');
    EXPECT_EQ(r.err,
              "WARNING: Alarm moved to fit the appointment book:\nDay ahead\n"
              "WARNING: Alarm moved to fit the appointment book:\nTwo weeks ahead\n"
              "WARNING: Alarm moved to fit the appointment book:\nAfter the start\n"
              "WARNING: Length set to fit the appointment book:\nSabbatical\n"
              "WARNING: Text shortened to fit the appointment book:\n" +
                  shortened +
                  "\n"
                  "WARNING: Alarm moved to fit the appointment book:\n" +
                  shortened +
                  "\n"
                  "WARNING: Length set to fit the appointment book:\n" +
                  shortened + "\n" + created(6));
    const std::string book = dir.read("OUT.ADB");
    EXPECT_EQ(lead_of(book, "Day ahead"), 1439);
    EXPECT_EQ(lead_of(book, "Two weeks ahead"), 1439);
    EXPECT_EQ(lead_of(book, "After the start"), 0);
    EXPECT_EQ(lead_of(book, "Last minute of a day"), 1439);
    const auto items = items_of(book);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[4].desc, "Sabbatical");
    EXPECT_EQ(items[4].duration, 98);
    EXPECT_EQ(items[5].state, 0x87);
    EXPECT_EQ(items[5].duration, 98);
    EXPECT_EQ(lead_of(book, shortened), 1439);
}

#ifndef VELMORAK_NO_ICAL
// An iCalendar alarm two days ahead and an event of a hundred days.
TEST(Ranges, AlarmsAndLengthsOfACalendar) {
    if (windows_build()) GTEST_SKIP() << "the Windows build reads no iCalendar input";
    ScratchDir dir;
    dir.write("CAL.ICS",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
              "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nSUMMARY:Review\r\n"
              "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P2D\r\nEND:VALARM\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20240401\r\nDTEND;VALUE=DATE:20240710\r\n"
              "SUMMARY:Exhibition\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    Result r = run({"CAL.ICS", "OUT.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "WARNING: Alarm moved to fit the appointment book:\nReview\n"
              "WARNING: Length set to fit the appointment book:\nExhibition\n" +
                  created(2));
    const std::string book = dir.read("OUT.ADB");
    EXPECT_EQ(lead_of(book, "Review"), 1439);
    const auto items = items_of(book);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].duration, 98);
}
#endif

// A small book as the palmtop writes it: one appointment on 15 March 2024
// at 9:00-10:00 whose description is "Team", a no-break space (0xFF in code
// page 850) and "call".
std::string palmtop_book() {
    std::string b("hcD\0", 4);
    b += std::string("\x00\x00\x19\x00\x00\x00\x02\x01\x32\x00\x00\x00\x02\x00", 14) + std::string(11, '\0');
    b += std::string("\x0b\x02\x2d\x00\x00\x00\x27\x00\x25\x00\x26\x00\x27\x00\xff\xff\xff\xff\xff\xff", 20);
    b += std::string("\x86\x7c\x02\x0e\x1c\x02\x00\x00\x58\x02\x00\x00\x01", 13);
    b += std::string(
        "Team\xff"
        "call\0\0\0",
        12);
    b += std::string("\x1f\x00\x06\x00\x00\x00", 6);
    return b;
}

// Outlook writes a no-break space (U+00A0) where the user typed one; code
// page 850 has it as 0xFF, which the palmtop's texts cannot hold. Exports
// and calendars bring a blank in its place, and a book's 0xFF counts as a
// blank when duplicates are looked for; the book itself keeps its byte.
TEST(Ranges, NoBreakSpaces) {
    ScratchDir dir;
    const std::string nbsp = "\xC2\xA0";
    dir.write(
        "CAL.CSV",
        header +
            row("Team" + nbsp + "call", "\"3/15/2024\",\"9:00:00 AM\"", "\"3/15/2024\",\"10:00:00 AM\"", false, "") +
            row("Lunch" + nbsp + "break", "\"3/15/2024\",\"12:00:00 PM\"", "\"3/15/2024\",\"1:00:00 PM\"", false, "",
                "Bring" + nbsp + "soup", "Caf\xC3\xA9" + nbsp + "Nord"));
    Result r = run({"CAL.CSV", "NEW.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, created(2));
    const std::string fresh = dir.read("NEW.ADB");
    auto items = items_of(fresh);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].desc, "Team call");
    EXPECT_EQ(items[1].desc, "Lunch break");
    EXPECT_NE(fresh.find(std::string("Lunch break\0\0Caf\x82 Nord\0", 22)), std::string::npos);
    EXPECT_NE(fresh.find("Bring soup"), std::string::npos);

    // The palmtop's own "Team<0xFF>call" is the export's "Team call".
    dir.write("BOOK.ADB", palmtop_book());
    ASSERT_EQ(book_faults(palmtop_book()), std::vector<std::string>{"record 1 at byte 29: description holds 0xFF"});
    r = run({"CAL.CSV", "BOOK.ADB", "OUT.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Eliminated duplicate record.\n" + created(1));
    items = items_of(dir.read("OUT.ADB"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].desc, "Lunch break");

    // velmorak-dump shows the book's text as stored.
    RunOptions dump;
    dump.program = VELMORAK_DUMP_BIN;
    r = run({"BOOK.ADB"}, dir.path(), dump);
    EXPECT_NE(r.out.find("\"Team" + nbsp + "call\""), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("BOOK.ADB"), palmtop_book());

#ifndef VELMORAK_NO_ICAL
    if (windows_build()) return;  // the Windows build reads no iCalendar input
    dir.write("CAL.ICS",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240315T090000\r\n"
              "DTEND:20240315T100000\r\nSUMMARY:Team" +
                  nbsp + "call\r\nLOCATION:Room" + nbsp + "4\r\nDESCRIPTION:Bring" + nbsp +
                  "slides\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    r = run({"CAL.ICS", "ICS.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0);
    const std::string ics = dir.read("ICS.ADB");
    EXPECT_NE(ics.find(std::string("Team call\0\0Room 4\0", 18)), std::string::npos);
    EXPECT_NE(ics.find("Bring slides"), std::string::npos);
    r = run({"CAL.ICS", "BOOK.ADB", "ICS2.ADB"}, dir.path());
    EXPECT_EQ(r.err, "Eliminated duplicate record.\nNo non duplicate records to create.\n");
#endif
}

}  // namespace
}  // namespace velmorak::test

// Outlook exports end to end: the real exports of the corpus become the
// items of the book written, and exports the converter cannot read end the
// run with their report.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace velmorak::test {
namespace {

// The fields of a data record of the written book, as far as an export
// decides them.
struct BookItem {
    int state, year, month, day, stime, duration, etime, lead;
    std::string desc, location;
    bool has_note;
};

int word(const std::string& b, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Walks the records of a book: after the 4-byte signature, each record has
// a 6-byte header (type, status, length, number). Data records (type 11)
// hold the item; its texts start at data offset 27, NUL-terminated.
std::vector<BookItem> items_of(const std::string& book) {
    std::vector<BookItem> items;
    std::size_t at = 4;
    while (at + 6 <= book.size()) {
        const int type = static_cast<unsigned char>(book[at]);
        const std::size_t length = static_cast<std::uint16_t>(word(book, at + 2));
        if (length < 6 || at + length > book.size()) {
            ADD_FAILURE() << "record at " << at << " runs past the end";
            break;
        }
        const std::string data = book.substr(at + 6, length - 6);
        if (type == 11) {
            BookItem it{};
            it.state = static_cast<unsigned char>(data[14]);
            it.year = static_cast<unsigned char>(data[15]);
            it.month = data[16];
            it.day = data[17];
            it.stime = word(data, 18);
            it.duration = word(data, 20);
            it.etime = word(data, 22);
            it.lead = word(data, 24);
            it.desc = data.c_str() + 27;
            it.location = data.c_str() + word(data, 4);
            it.has_note = word(data, 8) != -1;
            items.push_back(it);
        }
        if (type == 31) break;  // the lookup record closes the book
        at += length;
    }
    return items;
}

const BookItem* find(const std::vector<BookItem>& items, const std::string& desc, int day) {
    for (const BookItem& it : items)
        if (it.desc == desc && it.day == day) return &it;
    return nullptr;
}

// The two Outlook exports of the corpus: a European calendar (byte-order mark, dates
// with dots, 24-hour times, long multi-line descriptions) and a Dutch one
// (dates with dashes, a description that is one line break).
TEST(CsvExports, RealOutlookExportsConvert) {
    ScratchDir dir;
    const std::string corpus = std::string(VELMORAK_CORPUS) + "/outlook-calendar/";
    RunOptions opts;
    opts.tz = "Europe/Amsterdam";
    Result r = run({corpus + "calendar_export.csv", corpus + "webcalendar-issue-193.csv", "OUT.ADB"}, dir.path(), opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Handling " + corpus + "webcalendar-issue-193.csv\nHandling " + corpus + "calendar_export.csv\n");
    EXPECT_EQ(r.err, "got to lookup procedure\nCreated 10 records in the output file.\n");

    const std::vector<BookItem> items = items_of(dir.read("OUT.ADB"));
    ASSERT_EQ(items.size(), 10u);
    std::map<int, int> kinds;
    for (const BookItem& it : items) ++kinds[it.state];
    EXPECT_EQ(kinds, (std::map<int, int>{{0x26, 3}, {0x86, 4}, {0x87, 3}}));

    // In date order: the Dutch all-day event of March 2021 comes first.
    EXPECT_EQ(items[0].desc, "Serververhuizing + back-up");
    EXPECT_EQ(items[0].state, 0x26);
    EXPECT_EQ(items[0].year, 121);
    EXPECT_EQ(items[0].month, 2);
    EXPECT_EQ(items[0].day, 8);
    EXPECT_EQ(items[0].duration, 0);  // one day: it ends at the next midnight

    const BookItem* event = find(items, "Harbour site visit", 6);  // 7.11.2023, all day
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->state, 0x26);
    EXPECT_EQ(event->duration, 0);
    EXPECT_EQ(event->location, "Quay Road 7, Dockside; 2nd floor");

    const BookItem* midnight = find(items, "Harbour site visit",
                                    13);  // 14.11.2023 0:00 to 15.11.2023 0:00, not all day
    ASSERT_NE(midnight, nullptr);
    EXPECT_EQ(midnight->state, 0x86);
    EXPECT_EQ(midnight->stime, 0);
    EXPECT_EQ(midnight->etime, 0);
    EXPECT_EQ(midnight->duration, 1);

    const BookItem* alarm = find(items, "Weekly review - planning", 0);  // 1.11.2023 10:15 to 10:30
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->state, 0x87);
    EXPECT_EQ(alarm->year, 123);
    EXPECT_EQ(alarm->month, 10);
    EXPECT_EQ(alarm->stime, 615);
    EXPECT_EQ(alarm->etime, 630);
    EXPECT_EQ(alarm->lead, 15);
    EXPECT_TRUE(alarm->has_note);

    const BookItem* late = find(items, "Supplier call", 13);  // 14.11.2023 16:00 to 17:00
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->state, 0x86);
    EXPECT_EQ(late->stime, 960);
    EXPECT_EQ(late->etime, 1020);
    EXPECT_EQ(late->lead, 0);
}

// The bundled exports, field by field: appointments, the all-day event and
// the to-dos with their lengths in days.
TEST(CsvExports, BundledExamplesGiveTheseItems) {
    ScratchDir dir;
    const std::string examples = VELMORAK_EXAMPLES;
    Result r = run({examples + "/calendar.csv", examples + "/tasks.csv", "NEW.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<BookItem> items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), 9u);
    struct Want {
        const char* desc;
        int state, month, day, stime, etime, duration, lead;
    } const want[] = {
        {"Dentist", 0x87, 2, 1, 540, 585, 0, 30},
        {"Review of \"Plan B\"", 0x86, 2, 3, 840, 930, 0, 0},
        {"Spring holiday", 0x26, 2, 14, -1, -1, 1, 0},  // 3/15 to 3/17 midnight: two days
        {"Team lunch", 0x86, 2, 18, 750, 810, 0, 0},
        {"Flight to Denver", 0x87, 2, 25, 1095, 1205, 0, 120},
        {"File tax return", 0x14, 3, 0, 0, 0, 15, 0},  // 4/1 due 4/15
        {"Renew passport", 0x14, 3, 4, 0, 0, 29, 0},
        {"Call plumber", 0x14, 3, 5, 0, 0, 1, 0},  // due on its start date
        {"Plan garden", 0x14, 3, 9, 0, 0, 15, 0},
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(want[k].desc);
        EXPECT_EQ(items[k].desc, want[k].desc);
        EXPECT_EQ(items[k].state, want[k].state);
        EXPECT_EQ(items[k].year, 127);
        EXPECT_EQ(items[k].month, want[k].month);
        EXPECT_EQ(items[k].day, want[k].day);
        EXPECT_EQ(items[k].duration, want[k].duration);
        // A to-do's start word holds its priority, and it has no times the
        // export decides.
        if (want[k].state != 0x14) {
            EXPECT_EQ(items[k].stime, want[k].stime);
            EXPECT_EQ(items[k].etime, want[k].etime);
            EXPECT_EQ(items[k].lead, want[k].lead);
        }
    }
}

const std::string calendar_header =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\",\"Reminder on/off\","
    "\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\",\"Required Attendees\",\"Optional Attendees\","
    "\"Meeting Resources\",\"Billing Information\",\"Categories\",\"Description\",\"Location\",\"Mileage\","
    "\"Priority\",\"Private\",\"Sensitivity\",\"Show time as\"\r\n";
const std::string good_row =
    "\"Lunch\",\"1/5/2024\",\"12:00:00 PM\",\"1/5/2024\",\"1:00:00 PM\",\"False\",\"False\",\"1/5/2024\","
    "\"11:45:00 AM\",,,,,,,\"\",\"\",,\"Normal\",\"False\",\"Normal\",\"2\"\r\n";

// What the converter decides about an export it cannot read: the report on
// the standard error stream, status 1, and no book.
TEST(CsvExports, UnreadableExportsEndTheRun) {
    struct Case {
        const char* what;
        std::string bytes, err;
    } const cases[] = {
        {"no header", "", "Unrecognized file format. Aborting.\n"},
        {"a contact list", "\"Title\",\"First Name\",\"Last Name\"\r\n\"Mr.\",\"Bob\",\"Smith\"\r\n",
         "Unrecognized file format. Aborting.\n"},
        // A syntax report names the file and the physical line on which the
        // faulty field stands, the header being line 1.
        {"a time of 13 PM",
         calendar_header + good_row + "\"Tea\",\"1/5/2024\",\"13:00:00 PM\",\"1/5/2024\",\"1:00:00 PM\"\r\n",
         "EXPORT.CSV:3: Syntax error in 'time': no such time!\n\"13:00:00 PM<***HERE***>\",\"1/5/2024\",\"1:00:00 PM\"\n"},
        {"the 30th of February", calendar_header + "\"Tea\",\"2/30/2024\",\"1:00 PM\"\r\n",
         "EXPORT.CSV:2: Syntax error in 'date': no such date!\n\"2/30/2024<***HERE***>\",\"1:00 PM\"\n"},
        {"a date in words", calendar_header + "\"Tea\",\"Jan 5 2024\",\"1:00 PM\"\r\n",
         "EXPORT.CSV:2: Syntax error in 'date': month/day/year expected!\n\"Jan 5 2024<***HERE***>\",\"1:00 PM\"\n"},
        // The export's first unambiguous slash date is day first: so are the others.
        {"a date in words where slash dates are day first",
         calendar_header + "\"Easter\",\"21/04/2020\",\"9:00 AM\",\"21/04/2020\",\"10:00 AM\",\"False\",\"False\","
                           "\"21/04/2020\",\"9:00 AM\"\r\n\"Tea\",\"Jan 5 2024\",\"1:00 PM\"\r\n",
         "EXPORT.CSV:3: Syntax error in 'date': day/month/year expected!\n\"Jan 5 2024<***HERE***>\",\"1:00 PM\"\n"},
        {"an unclosed flag", calendar_header + "\"Tea\",\"1/5/2024\",\"1:00 PM\",\"1/5/2024\",\"2:00 PM\",\"False\r\n",
         "EXPORT.CSV:2: Syntax error after 'flag': unexpected end of line!\n\"False\n<***HERE***>"},
        {"a row cut short", calendar_header + "\"Tea\",\"1/5/2024\"\r\n",
         "EXPORT.CSV:2: Syntax error before 'time': `\"' expected!\n<***HERE***>\n"},
        {"a bare empty time", calendar_header + "\"Tea\",\"1/5/2024\",,\"1/5/2024\"\r\n",
         "EXPORT.CSV:2: Syntax error before 'time': `\"' expected!\n<***HERE***>,\"1/5/2024\"\n"},
        // A text over two lines: the date after it stands on the row's third line.
        {"a date after a subject of three lines",
         calendar_header + good_row + "\"Tea\r\nfor\r\ntwo\",\"2/30/2024\",\"1:00 PM\"\r\n",
         "EXPORT.CSV:5: Syntax error in 'date': no such date!\n\"2/30/2024<***HERE***>\",\"1:00 PM\"\n"},
        {"a time after a note of two lines",
         calendar_header + "\"Tea\",\"1/5/2024\",\"1:00 PM\",\"1/5/2024\",\"2:00 PM\",\"False\",\"False\","
                           "\"1/5/2024\",\"1:00 PM\",,,,,,,\"Bring\r\ncake\",\"\"\r\n"
                           "\"Tea\",\"1/6/2024\",\"25:00\"\r\n",
         "EXPORT.CSV:4: Syntax error in 'time': no such time!\n\"25:00<***HERE***>\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.write("EXPORT.CSV", c.bytes);
        Result r = run({"EXPORT.CSV", "OUT.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Handling EXPORT.CSV\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"EXPORT.CSV"});
    }
}

// Exports as other programs save them: with a byte-order mark, with dates
// of the European and ISO forms, without seconds, and with more columns.
TEST(CsvExports, ExportsOfOtherRegionsAndPrograms) {
    ScratchDir dir;
    dir.write("CAL.CSV", "\xEF\xBB\xBF" + calendar_header +
                             "\"Standup\",\"2024-01-08\",\"09:30\",\"2024-01-08\",\"09:45\",\"False\",\"True\","
                             "\"2024-01-08\",\"09:20\",,,,,,,\"Daily\",\"Room \"\"Ada\"\"\"\r\n" +
                             "\"Retro\",\"12.1.2024\",\"3:00 PM\",\"12.1.2024\",\"4:00 PM\",\"False\",\"False\","
                             "\"12.1.2024\",\"2:45 PM\",,,,,,,\"\",\"\",,,,,,,,,,\r\n");
    Result r = run({"CAL.CSV", "OUT.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "got to lookup procedure\nCreated 2 records in the output file.\n");
    const std::vector<BookItem> items = items_of(dir.read("OUT.ADB"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].desc, "Standup");
    EXPECT_EQ(items[0].location, "Room \"Ada\"");
    EXPECT_EQ(items[0].year, 124);
    EXPECT_EQ(items[0].day, 7);
    EXPECT_EQ(items[0].stime, 570);
    EXPECT_EQ(items[0].lead, 10);
    EXPECT_EQ(items[1].desc, "Retro");
    EXPECT_EQ(items[1].day, 11);
    EXPECT_EQ(items[1].stime, 900);
}

// An empty date is today in the local zone: at 20:00 UTC on 15 March 2024
// it is already the 16th in Tokyo, and still the 15th in UTC.
TEST(CsvExports, EmptyDateIsTodayInTheLocalZone) {
    if (windows_build()) GTEST_SKIP() << "Windows takes its zone from its settings, not from a TZ zone name";
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
    const struct {
        const char* tz;
        const char* clock;  // the same instant, in the zone's own time
        int day;            // 0 is the 1st
    } cases[] = {
        {"Asia/Tokyo", "2024-03-16 05:00:00", 15},
        {"UTC", "2024-03-15 20:00:00", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ScratchDir dir;
        dir.write("CAL.CSV", calendar_header +
                                 "\"Today\",,\"9:00:00 AM\",,\"10:00:00 AM\",\"False\",\"False\",,\"8:45:00 AM\""
                                 ",,,,,,,\"\",\"\",,\"Normal\",\"False\",\"Normal\",\"2\"\r\n");
        RunOptions opts = at_time(c.clock);
        opts.tz = c.tz;
        Result r = run({"CAL.CSV", "OUT.ADB"}, dir.path(), opts);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<BookItem> items = items_of(dir.read("OUT.ADB"));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].year, 124);
        EXPECT_EQ(items[0].month, 2);
        EXPECT_EQ(items[0].day, c.day);
        EXPECT_EQ(items[0].stime, 540);
        EXPECT_EQ(items[0].duration, 0);
    }
}

// An all-day event that the export starts at 8:00 AM: the book written
// from it holds the event, and the next run over the same export and book
// finds it there instead of writing it again.
TEST(CsvExports, AllDayEventAtEightIsFoundAgain) {
    ScratchDir dir;
    dir.write("CAL.CSV",
              calendar_header +
                  "\"Trade fair\",\"3/15/2024\",\"8:00:00 AM\",\"3/16/2024\",\"5:00:00 PM\",\"True\",\"False\","
                  "\"3/15/2024\",\"7:45:00 AM\",,,,,,,\"\",\"Hall 4\",,\"Normal\",\"False\",\"Normal\",\"2\"\r\n");
    Result first = run({"CAL.CSV", "BOOK.ADB"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "got to lookup procedure\nCreated 1 records in the output file.\n");
    const std::vector<BookItem> items = items_of(dir.read("BOOK.ADB"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].state, 0x26);
    EXPECT_EQ(items[0].day, 14);
    EXPECT_EQ(items[0].duration, 1);  // it ends during the 16th, which it keeps

    Result again = run({"CAL.CSV", "BOOK.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "Handling BOOK.ADB\nHandling CAL.CSV\n");
    EXPECT_EQ(again.err, "Eliminated duplicate record.\nNo non duplicate records to create.\n");
    EXPECT_EQ(dir.read("NEW.ADB"), "");
}

}  // namespace
}  // namespace velmorak::test

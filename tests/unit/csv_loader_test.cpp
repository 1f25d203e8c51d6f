// Telling calendar and task exports apart, and the items their rows become:
// dates, times, lengths in calendar days, alarm leads, state bytes and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv_helpers.h"
#include "platform/clock.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using test::fatal_of;

// Description is column 16 of these 22 and Location column 17, the positions that appt() fills.
const std::string calendar_header =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
    "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\",\"Required "
    "Attendees\",\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\",\"Categories\","
    "\"Description\",\"Location\",\"Mileage\",\"Priority\",\"Private\",\"Sensitivity\",\"Show time as\"\n";
// Notes is column 15 here, one before the calendar's Description, which is what lets the two kinds
// be told apart by position.
const std::string task_header =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder "
    "Time\",\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing "
    "Information\",\"Categories\",\"Companies\",\"Contacts\",\"Notes\",\"Priority\",\"Private\","
    "\"Role\",\"Schedule+ Priority\",\"Sensitivity\",\"Status\"\n";

// A calendar row from its first nine columns (each quoted) on.
std::string appt(const std::string& first_nine, const std::string& note = "Note", const std::string& loc = "Loc") {
    // Seven commas lead from column 9 to column 16, leaving 10 to 15 empty. The note and the
    // location go in as they are, so a caller that wants a quotation mark in them has to pass it
    // doubled.
    return first_nine + ",,,,,,,\"" + note + "\",\"" + loc + "\",,\"Normal\",\"False\",\"Normal\",\"2\"\n";
}

// The type determine_type finds: 1 for a calendar, 2 for tasks, 0 if it ends the run. Returning 0
// is not enough for a pass, since the error text is checked too, so a run that ends for some other
// reason still shows up as a failure.
int classify(const std::string& bytes) {
    // The export is built on a bare pointer to this stream, so the stream has to be declared first
    // and outlive it.
    auto stream = TextStream::from_bytes(bytes);
    Export ex = test::export_of(stream.get());
    int type = 0;
    std::string error = fatal_of([&] { type = determine_type(ex); });
    if (error != "(no error)") {
        EXPECT_EQ(error, "Unrecognized file format. Aborting.\n");
        return 0;
    }
    return type;
}

// Reads an export as the driver does; the items oldest first.
std::vector<RECORD> load_stream(std::unique_ptr<TextStream> stream) {
    // Items go into the store that all loads share. A test that loads twice and looks at the items
    // again calls reset_store() in between, or it would find those of the first load as well. The
    // list has its newest item at the head, hence the reordering.
    load_export(test::store(), *stream);
    return test::oldest_first(test::store().cal_records);
}

std::vector<RECORD> load(const std::string& bytes) { return test::load_export_bytes(bytes); }

// A missing file is reported with ADD_FAILURE and not with an ASSERT, which can only be used in a
// function returning void. The caller then gets an empty list.
std::vector<RECORD> load_file(const std::string& path) {
    auto stream = TextStream::open_file(path);
    if (!stream) ADD_FAILURE() << "cannot open " << path;
    return stream ? load_stream(std::move(stream)) : std::vector<RECORD>{};
}

// Builds a header line of `columns` quoted names, counted from 1, with `name` in column `at` and
// `name2` in column `at2`. A position of 0 or past the last column matches nothing: header_of(15,
// 16, "x", 15, "Description") names only column 15. The remaining columns get filler names that
// decide nothing.
std::string header_of(int columns, int at, const std::string& name, int at2 = 0, const std::string& name2 = "") {
    std::string h;
    for (int k = 1; k <= columns; ++k) {
        if (k > 1) h += ",";
        h += "\"" + (k == at ? name : k == at2 ? name2 : "Column " + std::to_string(k)) + "\"";
    }
    return h + "\n";
}

// A header and the type it must give: 1 for a calendar, 2 for tasks.
struct HeaderCase {
    std::string header;
    int type;  // 0: not recognised
};

// A column 16 that begins with "Description" means a calendar, a column 15 that begins with
// "Notes" means tasks, in upper or lower case, and the calendar wins when both are there. More
// text may follow the word, but a shorter one such as "Descr" or "Note" does not count. The cases
// with a long or two-line first column push the others one place to the right, so a Description
// written to column 15 ends up in 16.
TEST(DetermineType, ColumnsFifteenAndSixteenDecide) {
    test::Captured scope;
    const std::string long_name(3000, 'x');
    const HeaderCase cases[] = {
        {calendar_header, 1},
        {task_header, 2},
        {header_of(16, 16, "DESCRIPTION"), 1},
        {header_of(16, 16, "Description of the item"), 1},
        {header_of(16, 16, "Descr", 15, "Notes"), 2},
        {header_of(16, 16, "Descr"), 0},
        {header_of(16, 15, "Notes", 16, "Description"), 1},
        {header_of(15, 15, "notes"), 2},
        {header_of(20, 15, "Notes and remarks"), 2},
        {header_of(15, 15, "Note"), 0},
        {header_of(14, 14, "Notes"), 0},
        {header_of(100, 16, "Description"), 1},  // any number of columns
        {header_of(120, 15, "Notes"), 2},
        {"\xEF\xBB\xBF" + calendar_header, 1},  // byte-order mark
        {"\xEF\xBB\xBF" + task_header, 2},
        {"\"" + long_name + "\"," + calendar_header, 1},  // 23 columns, known by their names
        {"\"" + long_name + "\"," + header_of(15, 16, "x", 15, "Description"), 1},
        {"\"Sub\nject\"," + header_of(15, 15, "Description"), 1},  // a header text over two lines
        {"", 0},
        {"\n", 0},
        {"Subject,Start Date\n", 1},
        {"Subject,End Date\n", 0},
    };
    // The message shows only the first 200 bytes, because some headers carry a name of 3000
    // characters.
    for (const HeaderCase& c : cases) EXPECT_EQ(classify(c.header), c.type) << c.header.substr(0, 200);
}

// The loader takes its rows from where determine_type stops. Reading too little of a header that
// runs over two lines would leave its tail as a row, and reading ahead would lose the first item.
TEST(DetermineType, ReadsTheHeaderAndNothingMore) {
    test::Captured scope;
    auto stream = TextStream::from_bytes("\"a\nb\"," + header_of(15, 15, "Description") + "first row\n");
    Export ex = test::export_of(stream.get());
    EXPECT_EQ(determine_type(ex), 1);
    std::string next;
    EXPECT_TRUE(stream->read_line(next));
    EXPECT_EQ(next, "first row\n");
}

// The fields one item must have. Years count from 1900, months and days from 0, so 5 January 1999
// is 99, 0, 4. Times are minutes after midnight, 9:00 being 540, and -1 where there is none;
// `lead` is in minutes too. The key is year * 535680 + month * 44640 + day * 1440 + start minute,
// which makes that day's 9:00 53032320 + 5760 + 540 = 53038620. In these tables `state` is 0x86
// for a plain appointment, 0x87 for one with an alarm, 0x26 for an all-day event and 0x14 for a
// task.
struct Expected {
    const char* desc;
    int year, month, day, stime, etime, duration, lead, state;
    std::int32_t timestamp;
};

void expect_items(const std::vector<RECORD>& items, const std::vector<Expected>& expected) {
    // Unequal counts stop the helper here, before an index could run past the shorter list.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const RECORD r = items[k];
        const Expected& e = expected[k];
        SCOPED_TRACE(e.desc);
        EXPECT_STREQ(r->desc, e.desc);
        EXPECT_EQ(r->year, e.year);
        EXPECT_EQ(r->month, e.month);
        EXPECT_EQ(r->day, e.day);
        EXPECT_EQ(r->stime, e.stime);
        EXPECT_EQ(r->etime, e.etime);
        EXPECT_EQ(r->duration, e.duration);
        EXPECT_EQ(r->lead, e.lead);
        EXPECT_EQ(r->state, e.state);
        EXPECT_EQ(r->timestamp, e.timestamp);
        // The values from here on are the same for appointments and tasks, so they are not part of
        // the table.
        EXPECT_EQ(r->reptype, 1);
        EXPECT_EQ(r->notenum, -1);
        EXPECT_EQ(r->prio[0], 0);
        EXPECT_EQ(r->prio[1], 0);
        EXPECT_EQ(r->category, nullptr);
    }
}

TEST(LoadAppointments, ExamplesGiveTheirFieldsAndKeys) {
    test::Captured scope;
    // The leads of the two clock-change rows depend on this zone: 23 hours are 1380 minutes and 25
    // hours are 1500, where a zone without the change would give 1440 for both.
    test::pin_zone("America/New_York");
    std::vector<RECORD> items = load_file(VELMORAK_FIXTURES "/csv/calendar_examples.csv");
    expect_items(items,
                 {
                     {"Meeting", 99, 0, 4, 540, 630, 0, 15, 0x87, 53038620},
                     {"No alarm", 99, 0, 4, 540, 630, 0, 0, 0x86, 53038620},
                     // All day: no times, no alarm; the key counts from 0:00.
                     {"Holiday", 99, 0, 4, -1, -1, 0, 0, 0x26, 53038080},
                     {"Three days off", 99, 0, 4, -1, -1, 2, 0, 0x26, 53038080},
                     // Lengths are calendar days, whatever the times of day.
                     {"Night shift", 99, 0, 4, 1320, 540, 2, 0, 0x86, 53039400},
                     {"Overnight", 99, 0, 4, 1320, 1200, 1, 0, 0x86, 53039400},
                     {"Backwards", 99, 0, 6, 1320, 1260, -2, 0, 0x86, 53042280},
                     {"Same-day event", 99, 0, 4, -1, -1, 0, 0, 0x26, 53038080},
                     {"Over the spring change", 120, 2, 6, 0, 0, 2, 0, 0x86, timestamp_of(120, 2, 6, 0)},
                     // A reminder a day before the clock change is 23 or 25 hours ahead.
                     {"Alarm a day before, spring", 120, 2, 7, 540, 600, 0, 1380, 0x87, timestamp_of(120, 2, 7, 540)},
                     {"Alarm a day before, fall", 120, 10, 0, 540, 600, 0, 1500, 0x87, timestamp_of(120, 10, 0, 540)},
                     {"European", 123, 10, 6, 960, 1020, 0, 15, 0x87, timestamp_of(123, 10, 6, 960)},
                 });
    EXPECT_STREQ(items[0]->note, "Agenda");
    EXPECT_STREQ(items[0]->location, "Room 1");
    // An appointment without these texts has empty strings, not null pointers.
    EXPECT_STREQ(items[1]->note, "");
    EXPECT_STREQ(items[1]->location, "");
}

// All-day rows whose times are not midnight: the key counts from 0:00 of
// the first day, and an end during the last day keeps that day.
TEST(LoadAppointments, AllDayRowsAtOtherTimes) {
    test::Captured scope;
    test::pin_zone("America/New_York");
    // Columns 6 to 9: all day, reminder off, and a reminder date and time that are filled in all
    // the same. With the reminder off, the 7:00 must give neither a lead nor an alarm state.
    const std::string flags = "\"True\",\"False\",\"3/15/2024\",\"7:00:00 AM\"";
    const std::vector<RECORD> items = load(
        calendar_header + appt("\"At eight\",\"3/15/2024\",\"8:00:00 AM\",\"3/15/2024\",\"5:00:00 PM\"," + flags) +
        appt("\"Ends in the afternoon\",\"3/15/2024\",\"12:00:00 AM\",\"3/17/2024\",\"5:00:00 PM\"," + flags) +
        appt("\"Ends at midnight\",\"3/15/2024\",\"12:00:00 AM\",\"3/17/2024\",\"12:00:00 AM\"," + flags) +
        appt("\"Eight to midnight\",\"3/15/2024\",\"8:00:00 AM\",\"3/17/2024\",\"12:00:00 AM\"," + flags) +
        appt("\"Ends in the morning\",\"3/15/2024\",\"8:00:00 AM\",\"3/16/2024\",\"0:01:00\"," + flags));
    // 15 March 2024 is day 14 of month 2 of year 124; 0:00 of it is key
    // 124 * 535680 + 2 * 44640 + 14 * 1440.
    const std::int32_t midnight = 66533760;
    // An end at 0:00 belongs to the day before: from the 15th to 0:00 on the 17th the last day is
    // the 16th, a length of 1. At 5:00 PM on the 17th that day counts and the length is 2, and a
    // single minute into the 16th is enough to make it 1. The start time plays no part.
    expect_items(items, {
                            {"At eight", 124, 2, 14, -1, -1, 0, 0, 0x26, midnight},
                            {"Ends in the afternoon", 124, 2, 14, -1, -1, 2, 0, 0x26, midnight},
                            {"Ends at midnight", 124, 2, 14, -1, -1, 1, 0, 0x26, midnight},
                            {"Eight to midnight", 124, 2, 14, -1, -1, 1, 0, 0x26, midnight},
                            {"Ends in the morning", 124, 2, 14, -1, -1, 1, 0, 0x26, midnight},
                        });
}

TEST(LoadTodos, ExamplesGiveTheirFieldsAndKeys) {
    test::Captured scope;
    test::pin_zone("America/New_York");
    std::vector<RECORD> items = load_file(VELMORAK_FIXTURES "/csv/tasks_examples.csv");
    // A task's length includes the first day, unlike an appointment's, so one due on its start
    // date has 1, and 0 is left for a task without a usable due date. From 5 January 2024 a length
    // of 367 reaches 366 days on, to 5 January 2025, because 2024 has a 29 February.
    expect_items(items, {
                            // Due through the start date plus n - 1: 2/8 to 2/11 is 4.
                            {"Report", 100, 1, 7, 0, 0, 4, 0, 0x14, 53622720},
                            {"Same day", 100, 1, 7, 0, 0, 1, 0, 0x14, 53622720},
                            {"Late start", 100, 1, 7, 0, 0, 0, 0, 0x14, 53622720},
                            {"A leap year", 124, 0, 4, 0, 0, 367, 0, 0x14, timestamp_of(124, 0, 4, 0)},
                        });
    EXPECT_STREQ(items[0]->note, "Draft first");
    // Tasks have no location column, and their pointer stays null where an appointment would have
    // an empty string.
    for (RECORD r : items) EXPECT_EQ(r->location, nullptr);
}

// "Today" in a zone nine hours east of UTC, as the system clock gives it.
TEST(LoadTodos, BareEmptyDatesAreTodayAndTheReminderTimeMayBeBare) {
    test::Captured scope;
    // The sign in a TZ string of this form counts west of UTC, so JST-9 is nine hours east,
    // without daylight-saving time.
    test::pin_zone("JST-9");
    const std::tm today = test::today_east_of_utc(9);
    std::vector<RECORD> items = load(task_header + "\"Whenever\",,,\"False\",,,,,,,,,,,\"n\"\n");
    // The date is taken before and after the load. If midnight passes in between, the check below
    // says so, instead of leaving a puzzling mismatch in the fields.
    const std::tm again = test::today_east_of_utc(9);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(today.tm_mday, again.tm_mday) << "the date changed during the test";
    EXPECT_EQ(items[0]->year, today.tm_year);
    EXPECT_EQ(items[0]->month, today.tm_mon);
    // tm_mday counts from 1, the record's day from 0.
    EXPECT_EQ(items[0]->day, today.tm_mday - 1);
    EXPECT_EQ(items[0]->duration, 0);  // no due date
    EXPECT_STREQ(items[0]->note, "n");
}

TEST(LoadAppointments, BareEmptyStartDateIsToday) {
    test::Captured scope;
    test::pin_zone("JST-9");
    const std::tm today = test::today_east_of_utc(9);
    // The start, end and reminder dates are all bare. The missing end date gives a length of 0, so
    // the item stays on today's date.
    std::vector<RECORD> items = load(calendar_header +
                                     appt("\"Now\",,\"9:00 AM\",,\"10:00 AM\",\"False\",\"False\",,\"9:00 AM\""));
    const std::tm again = test::today_east_of_utc(9);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(today.tm_mday, again.tm_mday) << "the date changed during the test";
    EXPECT_EQ(items[0]->year, today.tm_year);
    EXPECT_EQ(items[0]->month, today.tm_mon);
    EXPECT_EQ(items[0]->day, today.tm_mday - 1);
    EXPECT_EQ(items[0]->duration, 0);
}

// The first nine columns of a sound row, for appt() or for a row cut short. Its reminder is 15
// minutes before the start.
const std::string meeting =
    "\"Meeting\",\"1/5/99\",\"9:00:00 AM\",\"1/5/99\",\"10:30:00 AM\",\"False\",\"True\",\"1/5/99\",\"8:45:00 AM\"";

TEST(LoadAppointments, LinesThatCannotBeginARowAreSkipped) {
    test::Captured scope;
    const std::string row = appt(meeting);
    // A line that begins with DEL or a byte above ASCII is a row (an
    // unquoted subject, its quotes ordinary characters).
    std::vector<RECORD> items = load(calendar_header + "\n" + row + " " + row + "\t" + row + "\xA0" + row + "\x01" +
                                     row + "\x7F" + row.substr(1) + "\r\n" + row);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_STREQ(items[0]->desc, "Meeting");
    EXPECT_STREQ(items[1]->desc, " \"Meeting\"");  // Windows-1252 no-break space, a blank in the book
    EXPECT_STREQ(items[2]->desc, "\x7FMeeting\"");
    EXPECT_STREQ(items[3]->desc, "Meeting");
}

TEST(LoadAppointments, HeaderAloneGivesNoItems) {
    test::Captured scope;
    // No reset is needed between these loads, as none of them leaves an item behind.
    EXPECT_TRUE(load(calendar_header).empty());
    EXPECT_TRUE(load(task_header).empty());
    EXPECT_TRUE(load(calendar_header + "\n\n").empty());
}

TEST(LoadAppointments, ShortRows) {
    test::Captured scope;
    // Ends after its note: the location is empty.
    std::vector<RECORD> items = load(calendar_header + meeting + ",,,,,,,\"Note only\"\n");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->note, "Note only");
    EXPECT_STREQ(items[0]->location, "");

    // Ends after its reminder time: the row ends with its line, and the
    // next line is a row of its own.
    test::reset_store();
    // Had the first row gone on looking for its note, it would have swallowed the second. Its
    // reminder columns were complete, so the lead of 15 must survive the missing rest.
    items = load(calendar_header + meeting + "\n" + appt(meeting, "Second"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0]->note, "");
    EXPECT_STREQ(items[0]->location, "");
    EXPECT_EQ(items[0]->lead, 15);
    EXPECT_STREQ(items[1]->note, "Second");
}

// The columns after Location are not read, but a quoted text there may
// hold line breaks: the row ends after it, and the next line is the next
// row.
TEST(LoadAppointments, ALineBreakInAColumnNotReadStaysInItsRow) {
    test::Captured scope;
    // The break is in Mileage, column 18. If the loader stopped at the end of the line, the rest,
    // beginning with "km", would be taken for a row, because a letter can begin one.
    std::vector<RECORD> items = load(calendar_header + meeting + ",,,,,,,\"N\",\"L\",\"12\nkm\",\"Normal\"\n" +
                                     appt(meeting, "Second"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0]->note, "N");
    EXPECT_STREQ(items[0]->location, "L");
    EXPECT_STREQ(items[1]->note, "Second");
}

TEST(LoadAppointments, TextsAreReadWhole) {
    test::Captured scope;
    // A note far longer than any line buffer, and one over several lines.
    const std::string paragraph(20000, 'p');
    // The line breaks of the second note must be kept as they are, and the location behind it must
    // still be found. The third row shows that reading goes on at the right place after both long
    // texts.
    std::vector<RECORD> items = load(calendar_header + appt(meeting, paragraph) +
                                     appt(meeting, "one\n" + paragraph + "\nthree", "Hall") + appt(meeting));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::string(items[0]->note), paragraph);
    EXPECT_EQ(std::string(items[1]->note), "one\n" + paragraph + "\nthree");
    EXPECT_STREQ(items[1]->location, "Hall");
    EXPECT_STREQ(items[2]->note, "Note");
}

TEST(LoadAppointments, DoubledQuotesKeepTheColumnsInPlace) {
    test::Captured scope;
    // The texts are passed with their quotation marks already doubled. Taking the first mark of a
    // pair for the end of the subject would upset the columns after it, so the date, the start at
    // 2:00 PM (840) and the lead of 30 are checked along with the texts.
    std::vector<RECORD> items = load(
        calendar_header +
        appt("\"Review of \"\"Plan B\"\"\",\"1/5/2024\",\"2:00 PM\",\"1/5/2024\",\"3:00 PM\",\"False\",\"True\","
             "\"1/5/2024\",\"1:30 PM\"",
             "Bring \"\"the\"\" draft", "Room \"\"4\"\""));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->desc, "Review of \"Plan B\"");
    EXPECT_EQ(items[0]->year, 124);
    EXPECT_EQ(items[0]->stime, 840);
    EXPECT_EQ(items[0]->lead, 30);
    EXPECT_EQ(items[0]->state, 0x87);
    EXPECT_STREQ(items[0]->note, "Bring \"the\" draft");
    EXPECT_STREQ(items[0]->location, "Room \"4\"");
}

TEST(LoadAppointments, ANulEndsTheRowsText) {
    test::Captured scope;
    // The NUL is added as a std::string of length 1, because in a plain literal it would end the
    // text being joined. The note then has no closing quotation mark, yet this is no error: the
    // note ends there, the location is empty and the next line is read as a new row.
    std::vector<RECORD> items = load(calendar_header + meeting + ",,,,,,,\"Cut here" + std::string(1, '\0') +
                                     " lost\",\"Lost\"\n" + appt(meeting));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0]->note, "Cut here");
    EXPECT_STREQ(items[0]->location, "");
    EXPECT_STREQ(items[1]->note, "Note");
}

// A bad field ends the run with a message that quotes the row from that field on, with
// <***HERE***> at the point where reading stopped. The item is already in the store by then, with
// its subject set.
TEST(LoadAppointments, BadFieldsEndTheRunAfterTheirItemWasMade) {
    test::Captured scope;
    struct Case {
        std::string row, message;
    } cases[] = {
        {"\"A\",\"1/5/99\",,\"1/5/99\"\n", "Syntax error before 'time': `\"' expected!\n<***HERE***>,\"1/5/99\"\n"},
        {"\"A\",\"1/5/99\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",\"False\",\"True\",\"1.5\",\"8:00 AM\"\n",
         "Syntax error in 'date': month/day/year expected!\n\"1.5<***HERE***>\",\"8:00 AM\"\n"},
        {"\"A\",\"1/5/99\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",\"False\",\"True\",\"1/5/99\",\"25:00\"\n",
         "Syntax error in 'time': no such time!\n\"25:00<***HERE***>\"\n"},
        {"\"A\",\"1/5/99\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",\"Fal\n",
         "Syntax error after 'flag': unexpected end of line!\n\"Fal\n<***HERE***>"},
        // The faults of a row are reported in the order of its columns.
        {"\"A\",\"2/30/99\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",\"Fal\n",
         "Syntax error in 'date': no such date!\n\"2/30/99<***HERE***>\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",\"Fal\n"},
        // The reminder is on: its time is needed (the row ends before it).
        {"\"A\",\"1/5/99\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",False,\"True\"\n",
         "Syntax error before 'time': `\"' expected!\n<***HERE***>\n"},
        {"\"A\",\"1/5/99\",\"\",\"1/5/99\",\"10:00 AM\",\"False\",\"False\"\n",
         "Syntax error in 'time': hours:minutes expected!\n\"<***HERE***>\",\"1/5/99\",\"10:00 AM\",\"False\",\"False\"\n"},
        {"\"A\",\"1/5/99\",\"9:00 AM\",\"1/5/99\",\"10:00 AM\",\"False\",\"True\",\"1/5/99\",\"9:00 AM\n",
         "Syntax error after 'time': unexpected end of line!\n\"9:00 AM\n<***HERE***>"},
    };
    for (const Case& c : cases) {
        test::reset_store();
        // A good row comes before the bad one, so the store holds two items when the error is
        // raised.
        EXPECT_EQ(fatal_of([&] { load(calendar_header + appt(meeting) + c.row); }), c.message) << c.row;
        // The newest item is at the head: "A" from the bad row, and behind it the meeting loaded
        // before.
        ASSERT_NE(test::store().cal_records, nullptr);
        ASSERT_NE(test::store().cal_records->next, nullptr);
        EXPECT_STREQ(test::store().cal_records->desc, "A");
    }
    test::reset_store();
    // Tasks go through the same date and time checks. Only the messages are compared here, so the
    // store need not be emptied between the two.
    EXPECT_EQ(fatal_of([&] { load(task_header + "\"T\",\"2/30/2024\",\"3/1/2024\"\n"); }),
              "Syntax error in 'date': no such date!\n\"2/30/2024<***HERE***>\",\"3/1/2024\"\n");
    EXPECT_EQ(fatal_of([&] { load(task_header + "\"T\",\"2/1/2024\",\"3/1/2024\",\"True\",\"2/1/2024\",\"9\"\n"); }),
              "Syntax error in 'time': hours:minutes expected!\n\"9<***HERE***>\"\n");
}

// The Outlook exports of the corpus, read in-process: a European one with a
// byte-order mark, dates with dots, 24-hour times and long multi-line
// descriptions, and a Dutch one with dashes.
TEST(LoadAppointments, RealOutlookExports) {
    test::Captured scope;
    test::pin_zone("Europe/Berlin");
    std::vector<RECORD> items = load_file(VELMORAK_CORPUS "/outlook-calendar/calendar_export.csv");
    ASSERT_EQ(items.size(), 9u);
    int events = 0, alarms = 0, plain = 0;
    for (RECORD r : items) {
        // Each comparison adds 0 or 1. The three sums make 9, the number of items, so no item has
        // a state other than these.
        events += r->state == 0x26;
        alarms += r->state == 0x87;
        plain += r->state == 0x86;
        EXPECT_EQ(r->year, 123);
        EXPECT_EQ(r->month, 10);
    }
    EXPECT_EQ(events, 2);
    EXPECT_EQ(alarms, 3);
    EXPECT_EQ(plain, 4);
    // Five of the nine are compared in full. The second visit has 0:00 as both its times and a
    // length of 1, but it is not marked all day: its times are 0, not -1, and its state is 0x86.
    expect_items({items[0], items[1], items[3], items[7], items[8]},
                 {
                     {"Harbour site visit", 123, 10, 6, -1, -1, 0, 0, 0x26, timestamp_of(123, 10, 6, 0)},
                     {"Harbour site visit", 123, 10, 13, 0, 0, 1, 0, 0x86, timestamp_of(123, 10, 13, 0)},
                     {"Weekly review - planning", 123, 10, 0, 615, 630, 0, 15, 0x87, timestamp_of(123, 10, 0, 615)},
                     {"Supplier call", 123, 10, 13, 960, 1020, 0, 0, 0x86, timestamp_of(123, 10, 13, 960)},
                     {"Quarterly figures", 123, 10, 29, 990, 1410, 0, 15, 0x87, timestamp_of(123, 10, 29, 990)},
                 });
    // A description of nothing but blanks and line breaks is kept as it is, neither trimmed nor
    // made empty.
    EXPECT_STREQ(items[0]->note, " \n\n \n\n");
    EXPECT_STREQ(items[0]->location, "Quay Road 7, Dockside; 2nd floor");
    // Its 452 characters, the quotation marks and apostrophes each one byte.
    EXPECT_EQ(std::string(items[3]->note).size(), 452u);
    // The same row twice, reminders apart: both are kept.
    EXPECT_EQ(items[5]->timestamp, items[6]->timestamp);
    EXPECT_STREQ(items[5]->desc, items[6]->desc);

    test::reset_store();
    // A second file goes into the same store, which is why it was emptied first; otherwise the
    // nine items from before would be counted too.
    items = load_file(VELMORAK_CORPUS "/outlook-calendar/webcalendar-issue-193.csv");
    expect_items(items, {{"Serververhuizing + back-up", 121, 2, 8, -1, -1, 0, 0, 0x26, timestamp_of(121, 2, 8, 0)}});
    EXPECT_STREQ(items[0]->note, "\n");
    EXPECT_STREQ(items[0]->location, "");
}

}  // namespace
}  // namespace velmorak

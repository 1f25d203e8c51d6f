// velmorak-dump's library part: the quoting of texts, the export rows read
// back through the converter's own loaders, the listing lines, and the
// command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "csv/loaders.h"
#include "csv/scanner.h"
#include "dump/dump.h"
#include "platform/error.h"
#include "platform/text_stream.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

// Overwrites TZ and has tzset read it again. Nothing puts the old zone back, so it stays in force
// for later tests in the same process. The tests that work out alarm times call this first,
// because the alarm case of 14 March 2027 depends on the hour New York skips that night.
void pin_new_york() {
    setenv("TZ", "America/New_York", 1);
    tzset();
}

// Reads `written` as velmorak reads a text column, followed by one more
// column, and returns the text; `next` receives that following column.
std::string read_text_back(const std::string& written, std::string& next) {
    // The comma and second column show where the scanner thinks the text ends. With a misplaced
    // closing quote, part of "next" would land in the text or the other way round. The added
    // newline also means the find below succeeds.
    std::string bytes = written + ",\"next\"\n";
    std::size_t nl = bytes.find('\n');
    // Only what follows the first newline goes into the stream, as the first line is handed over
    // in row.line. For a text with a line break, row.line is "first with its opening quote, and
    // the scanner must fetch second" from the stream to finish the field.
    auto stream = TextStream::from_bytes(bytes.substr(nl + 1));
    // The Export works on a bare pointer to the stream, and the row points at the Export, so both
    // locals must outlive the two get_text calls.
    Export ex = test::export_of(stream.get());
    ex.texts_code = TextCode::bytes;  // the UTF-8 as written
    Row row;
    row.line = bytes.substr(0, nl + 1);
    row.in = &ex;
    const char* text = nullptr;
    const char* after = nullptr;
    // Each call takes the next column from the row, so the text must be read before the column
    // after it.
    get_text(row, &text);
    get_text(row, &after);
    next = after;
    return text;
}

// The read text differs from the original where the export can't keep it exactly: Ctrl-Z is
// dropped, a final backslash gains a space, and code page 850 comes back as UTF-8.
struct QuoteCase {
    const char* name;
    std::string text;
    std::string written;
    std::string read;  // what velmorak takes it for
};

// Checks both directions for each text: the exact bytes csv_text writes, and what the converter's
// own get_text makes of those bytes.
TEST(DumpText, QuotesSoThatTheScannerReadsTheTextBack) {
    // A quote is normally doubled, but after a backslash it stays single and that backslash is
    // doubled instead: a\"b is written a\\"b. With two backslashes before the quote only the
    // nearer one is doubled, giving three. A backslash elsewhere is left alone. At the end of a
    // text a space is added, so that the backslash doesn't touch the closing quote. The Ctrl-Z
    // literal is split in two because \x1ab would be read as a single hex escape.
    const QuoteCase cases[] = {
        {"plain", "Dentist", "\"Dentist\"", "Dentist"},
        {"empty", "", "\"\"", ""},
        {"commas", "Smith, John", "\"Smith, John\"", "Smith, John"},
        {"quotes inside", "Review of \"Plan B\"", "\"Review of \"\"Plan B\"\"\"", "Review of \"Plan B\""},
        {"only a quote", "\"", "\"\"\"\"", "\""},
        {"backslash before a quote", "a\\\"b", "\"a\\\\\"b\"", "a\\\"b"},
        {"backslash, two quotes", "\\\"\"", "\"\\\\\"\"\"\"", "\\\"\""},
        {"two backslashes before a quote", "\\\\\"", "\"\\\\\\\"\"", "\\\\\""},
        {"backslash elsewhere", "C:\\DOS\\APPT", "\"C:\\DOS\\APPT\"", "C:\\DOS\\APPT"},
        {"ends in a backslash", "C:\\DOS\\", "\"C:\\DOS\\ \"", "C:\\DOS\\ "},
        {"only a backslash", "\\", "\"\\ \"", "\\ "},
        {"Ctrl-Z left out",
         "a\x1a"
         "b",
         "\"ab\"", "ab"},
        {"line break", "first\nsecond", "\"first\nsecond\"", "first\nsecond"},
        {"code page 850 as UTF-8", "Caf\x82", "\"Caf\xC3\xA9\"", "Caf\xC3\xA9"},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::Captured scope;
        EXPECT_EQ(dump::csv_text(c.text.c_str()), c.written);
        std::string next;
        EXPECT_EQ(read_text_back(c.written, next), c.read);
        EXPECT_EQ(next, "next");  // the field ended where it should
    }
}

// An item as a book holds it.
struct Item {
    // Decides the kind of item. In these tests 0x86 is an appointment, 0x87 one with an alarm,
    // 0x26 an event and 0x14 a to-do, while 0x00 and 0x02 list as "other".
    std::uint8_t state;
    // Written as people write them, with a full year and counting from 1; make() turns them into
    // the record's form.
    int year, month, day;  // calendar date
    // Times are minutes after midnight, so 570 is 9:30, and lead is minutes before the start.
    // Duration is in days and depends on the kind: an appointment ends that many days after its
    // start day, an event covers one day more than the number, and a to-do is due duration - 1
    // days after its start, with 0 for no due date.
    int stime, etime, duration, lead;
    const char* desc;
    const char* location = nullptr;
    const char* note = nullptr;
    const char* category = nullptr;
    // make() copies exactly two characters, so a priority of one character is padded, as in "1 ".
    const char* prio = "  ";
    int done = 0;  // checked off on this day of the start's month
};

// Builds the record in the test store. The record counts years from 1900 and months and days from
// 0, so 15 March 2024 becomes 124, 2, 14. Nothing is checked here: month 13 is stored as 12 and
// year 2100 as 200, which lets the tests build impossible dates.
RECORD make(const Item& it) {
    RECORD r = test::store().new_rec(&test::store().adb_records);
    r->state = it.state;
    r->year = static_cast<std::uint8_t>(it.year - 1900);
    r->month = static_cast<std::int8_t>(it.month - 1);
    r->day = static_cast<std::int8_t>(it.day - 1);
    // Untimed items keep the times that new_rec gave them; the values in the Item are ignored for
    // them.
    if (it.state & state_timed) {
        r->stime = static_cast<std::int16_t>(it.stime);
        r->etime = static_cast<std::int16_t>(it.etime);
        r->lead = static_cast<std::int16_t>(it.lead);
    }
    r->duration = static_cast<std::int16_t>(it.duration);
    r->prio[0] = it.prio[0];
    r->prio[1] = it.prio[1];
    r->desc = it.desc;
    r->location = it.location;
    r->note = it.note;
    r->category = it.category;
    // Must follow the date and stime assignments, since the timestamp is computed from the
    // record's fields and not from the Item.
    r->timestamp = timestamp_of(r->year, r->month, r->day, r->stime);
    // The check-off takes its year and month from the start, so it can only fall in the same
    // month; a test that needs another month calls set_check_off itself.
    if (it.done)
        set_check_off(r, {r->year, static_cast<std::uint8_t>(r->month), static_cast<std::uint8_t>(it.done - 1)});
    return r;
}

// The items that velmorak's loaders make of an export, in file order.
std::vector<RECORD> load(const std::string& bytes) { return test::load_export_bytes(bytes); }

// Makes a null text comparable and printable, and keeps it distinct from an empty one.
std::string str(const char* t) { return t ? t : "(none)"; }

struct TripCase {
    const char* name;
    Item item;
    std::string row;        // the exported row, byte for byte
    std::string desc_back;  // the description velmorak reads
};

// Makes a record, compares its exported row byte for byte, then loads header and row through the
// converter and compares the resulting record with the first one.
TEST(DumpRow, ComesBackAsTheSameItem) {
    pin_new_york();
    // The last five columns are the same in every calendar case, and they carry the CRLF that ends
    // the row.
    const std::string cal_tail = "\"\",\"Normal\",\"False\",\"Normal\",\"2\"\r\n";
    // The expected dates follow from duration and lead. The flight's lead of 600 minutes counts
    // elapsed time: 9:00 AM less ten hours would be 11:00 PM by the clock, but the skipped hour
    // makes it 10:00 PM. The New year alarm is 30 - 60 minutes, so 11:30 PM on the day before. The
    // fair starts on 28 February 2024 with duration 2 and ends at midnight three days later, 2
    // March, as that year has a 29th. Taxes starts on 8 February with duration 4 and is due on the
    // 11th.
    const TripCase cases[] = {
        {"appointment",
         {0x86, 2024, 3, 15, 570, 630, 0, 0, "Dentist", "Elm St, 12", nullptr, "Health"},
         "\"Dentist\",\"3/15/2024\",\"9:30:00 AM\",\"3/15/2024\",\"10:30:00 AM\",\"False\",\"False\","
         "\"3/15/2024\",\"9:30:00 AM\",\"\",\"\",\"\",\"\",\"\",\"Health\",\"\",\"Elm St, 12\"," +
             cal_tail,
         "Dentist"},
        {"alarm, its lead across the change to daylight-saving time",
         {0x87, 2027, 3, 14, 540, 600, 0, 600, "Flight \"LH 400\"", nullptr, "Gate B\nTerminal 1"},
         "\"Flight \"\"LH 400\"\"\",\"3/14/2027\",\"9:00:00 AM\",\"3/14/2027\",\"10:00:00 AM\",\"False\",\"True\","
         "\"3/13/2027\",\"10:00:00 PM\",\"\",\"\",\"\",\"\",\"\",\"\",\"Gate B\nTerminal 1\",\"\"," +
             cal_tail,
         "Flight \"LH 400\""},
        {"alarm the evening before, noon and midnight",
         {0x87, 2024, 1, 1, 30, 720, 0, 60, "New year"},
         "\"New year\",\"1/1/2024\",\"12:30:00 AM\",\"1/1/2024\",\"12:00:00 PM\",\"False\",\"True\","
         "\"12/31/2023\",\"11:30:00 PM\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"," +
             cal_tail,
         "New year"},
        {"appointment over three days",
         {0x86, 1999, 1, 5, 1320, 540, 2, 0, "Night shift"},
         "\"Night shift\",\"1/5/1999\",\"10:00:00 PM\",\"1/7/1999\",\"9:00:00 AM\",\"False\",\"False\","
         "\"1/5/1999\",\"10:00:00 PM\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"," +
             cal_tail,
         "Night shift"},
        {"one-day event ends at the next midnight",
         {0x26, 2027, 3, 15, 0, 0, 0, 0, "Holiday"},
         "\"Holiday\",\"3/15/2027\",\"12:00:00 AM\",\"3/16/2027\",\"12:00:00 AM\",\"True\",\"False\","
         "\"3/15/2027\",\"12:00:00 AM\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"," +
             cal_tail,
         "Holiday"},
        {"three-day event over the end of February",
         {0x26, 2024, 2, 28, 0, 0, 2, 0, "Fair", "Hall 3"},
         "\"Fair\",\"2/28/2024\",\"12:00:00 AM\",\"3/2/2024\",\"12:00:00 AM\",\"True\",\"False\","
         "\"2/28/2024\",\"12:00:00 AM\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"Hall 3\"," +
             cal_tail,
         "Fair"},
        {"description ending in a backslash",
         {0x86, 2024, 3, 15, 570, 630, 0, 0, "Back up C:\\"},
         "\"Back up C:\\ \",\"3/15/2024\",\"9:30:00 AM\",\"3/15/2024\",\"10:30:00 AM\",\"False\",\"False\","
         "\"3/15/2024\",\"9:30:00 AM\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"," +
             cal_tail,
         "Back up C:\\ "},
        {"to-do due four days after its start",
         {0x14, 2000, 2, 8, 0, 0, 4, 0, "Taxes", nullptr, "Forms", "Home", "A1"},
         "\"Taxes\",\"2/8/2000\",\"2/11/2000\",\"False\",,,,\"0%\",\"0\",\"0\",\"\",\"Home\",\"\",\"\","
         "\"\",\"Forms\",\"Normal\",\"False\",\"\",\"A1\",\"Normal\",\"Not Started\"\r\n",
         "Taxes"},
        {"to-do due on its start date",
         {0x14, 2024, 12, 31, 0, 0, 1, 0, "Backup", nullptr, nullptr, nullptr, "1 "},
         "\"Backup\",\"12/31/2024\",\"12/31/2024\",\"False\",,,,\"0%\",\"0\",\"0\",\"\",\"\",\"\",\"\","
         "\"\",\"\",\"Normal\",\"False\",\"\",\"1\",\"Normal\",\"Not Started\"\r\n",
         "Backup"},
        {"to-do without a due date",
         {0x14, 2024, 3, 1, 0, 0, 0, 0, "Someday"},
         "\"Someday\",\"3/1/2024\",,\"False\",,,,\"0%\",\"0\",\"0\",\"\",\"\",\"\",\"\","
         "\"\",\"\",\"Normal\",\"False\",\"\",\"\",\"Normal\",\"Not Started\"\r\n",
         "Someday"},
    };
    for (const TripCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::Captured scope;
        RECORD r = make(c.item);
        bool todo = r->state & state_todo;
        std::string row = todo ? dump::tasks_row(r) : dump::calendar_row(r);
        EXPECT_EQ(row, c.row);
        // The header has to match the kind of row, because the converter tells a calendar export
        // from a tasks export by it.
        std::vector<RECORD> back = load((todo ? dump::tasks_header() : dump::calendar_header()) + row);
        // Stops the test here on a wrong count, since back[0] is used next.
        ASSERT_EQ(back.size(), 1u);
        RECORD b = back[0];
        EXPECT_EQ(b->state, r->state);
        EXPECT_EQ(b->timestamp, r->timestamp);
        EXPECT_EQ(str(b->desc), c.desc_back);
        EXPECT_EQ(b->year, r->year);
        EXPECT_EQ(b->month, r->month);
        EXPECT_EQ(b->day, r->day);
        EXPECT_EQ(b->duration, r->duration);
        // make() sets these three only for timed items, so there is nothing meaningful to compare
        // for the others.
        if (r->state & state_timed) {
            EXPECT_EQ(b->stime, r->stime);
            EXPECT_EQ(b->etime, r->etime);
            EXPECT_EQ(b->lead, r->lead);
        }
        // A missing note is exported as an empty column and must come back as an empty text; a
        // null would turn into "(none)" and fail.
        EXPECT_EQ(str(b->note), str(r->note ? r->note : ""));
        // The location is compared for calendar items only; no to-do case has one.
        if (!todo) {
            EXPECT_EQ(str(b->location), str(r->location ? r->location : ""));
        }
        EXPECT_EQ(scope.err, "");
    }
}

// An item the export can't hold gives an empty row. It is reported only if its dates or times are
// at fault; deleted items and items of another kind are skipped silently.
TEST(DumpRow, LeavesOutWhatTheExportCannotHold) {
    pin_new_york();
    const std::string warning = "WARNING: Item not exported, its date or time is impossible:\nX\n";
    struct Case {
        const char* name;
        Item item;
        std::int8_t status;
        // Several limits are met only after calculation. An alarm one minute before midnight on 1
        // January 1900 falls in 1899, an appointment from 31 December 2099 with duration 1 ends in
        // 2100, and a to-do from that day with duration 2 is due on 1 January 2100.
        std::string err;  // nothing: another kind of item, or a deleted one
    } cases[] = {
        {"year 2100", {0x86, 2100, 1, 1, 540, 600, 0, 0, "X"}, 0, warning},
        {"thirteenth month", {0x86, 2024, 13, 1, 540, 600, 0, 0, "X"}, 0, warning},
        {"30 February", {0x26, 2024, 2, 30, 0, 0, 0, 0, "X"}, 0, warning},
        {"start at minute 1440", {0x86, 2024, 1, 1, 1440, 600, 0, 0, "X"}, 0, warning},
        {"end before midnight", {0x86, 2024, 1, 1, 540, -1, 0, 0, "X"}, 0, warning},
        {"alarm before 1900", {0x87, 1900, 1, 1, 0, 60, 0, 1, "X"}, 0, warning},
        {"end after 2099", {0x86, 2099, 12, 31, 540, 600, 1, 0, "X"}, 0, warning},
        {"to-do due after 2099", {0x14, 2099, 12, 31, 0, 0, 2, 0, "X"}, 0, warning},
        {"deleted on the palmtop", {0x86, 2024, 1, 1, 540, 600, 0, 0, "X"}, 1, ""},
        {"neither appointment nor event", {0x00, 2024, 1, 1, 0, 0, 0, 0, "X"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Captured scope;
        RECORD r = make(c.item);
        r->deleted = c.status;
        // The & binds tighter than the ?:, so the state bit picks the function. State 0x00 goes to
        // calendar_row and must be turned away there.
        EXPECT_EQ(r->state & state_todo ? dump::tasks_row(r) : dump::calendar_row(r), "");
        EXPECT_EQ(scope.err, c.err);
    }
    // Each export takes only its own kinds.
    test::Captured scope;
    // Valid items given to the wrong function: the row stays empty and, as checked below, no
    // warning appears.
    EXPECT_EQ(dump::calendar_row(make({0x14, 2024, 1, 1, 0, 0, 0, 0, "X"})), "");
    EXPECT_EQ(dump::tasks_row(make({0x87, 2024, 1, 1, 540, 600, 0, 5, "X"})), "");
    EXPECT_EQ(dump::tasks_row(make({0x26, 2024, 1, 1, 0, 0, 0, 0, "X"})), "");
    EXPECT_EQ(scope.err, "");
}

// A checked-off to-do is completed on its check-off date, and comes back
// checked off on that date.
TEST(DumpRow, CheckedOffToDoIsCompleted) {
    test::Captured scope;
    // The due date is 1 March plus 2 - 1 days, so 2 March. The Item's done field is left at 0
    // because the check-off below falls in another month than the start.
    RECORD r = make({0x16, 2024, 3, 1, 0, 0, 2, 0, "Done"});
    set_check_off(r, {124, 1, 28});  // 29 February 2024
    const std::string row = dump::tasks_row(r);
    // The completion date lies before the start date and is still exported as it is. Being checked
    // off also changes the row to 100% and Completed.
    EXPECT_EQ(row,
              "\"Done\",\"3/1/2024\",\"3/2/2024\",\"False\",,,\"2/29/2024\",\"100%\",\"0\",\"0\",\"\",\"\",\"\","
              "\"\",\"\",\"\",\"Normal\",\"False\",\"\",\"\",\"Normal\",\"Completed\"\r\n");
    std::vector<RECORD> back = load(dump::tasks_header() + row);
    ASSERT_EQ(back.size(), 1u);
    // The loader must restore the checked-off state from the completed row, not just the date.
    EXPECT_EQ(back[0]->state, 0x16);
    EXPECT_EQ(back[0]->duration, 2);
    const CheckOff done = check_off_date(back[0]);
    EXPECT_EQ(done.year, 124);
    EXPECT_EQ(done.month, 1);
    EXPECT_EQ(done.day, 28);
    // A check-off date that the export cannot hold keeps the to-do out.
    RECORD bad = make({0x16, 2024, 3, 1, 0, 0, 2, 0, "X"});
    // Months count from 0, so 12 would be a thirteenth month. The start and due dates are valid;
    // the check-off alone causes the refusal.
    set_check_off(bad, {124, 12, 0});
    EXPECT_EQ(dump::tasks_row(bad), "");
    // The capture covers the whole test, so this also shows that the first to-do was exported and
    // loaded without a warning.
    EXPECT_EQ(scope.err, "WARNING: Item not exported, its date or time is impossible:\nX\n");
}

// Ties the headers that the dump writes to the converter's detection: type 1 for the calendar,
// type 2 for tasks.
TEST(DumpHeader, AreRecognisedByTheConverter) {
    test::Captured scope;
    EXPECT_EQ(load(dump::calendar_header()).size(), 0u);  // no error: a calendar export
    auto stream = TextStream::from_bytes(dump::calendar_header());
    Export calendar = test::export_of(stream.get());
    EXPECT_EQ(determine_type(calendar), 1);
    auto tasks_stream = TextStream::from_bytes(dump::tasks_header());
    Export tasks = test::export_of(tasks_stream.get());
    EXPECT_EQ(determine_type(tasks), 2);
}

// Compares single lines from item_line first, then the summary and the column widths that listing
// works out for a whole book.
TEST(DumpLines, OneLinePerItemAndItsNoteBelow) {
    test::Captured scope;
    // The due date is worked out as in the export: 5 July 1993 with duration 32 is 31 days on, 5
    // August. Repeat type 1 prints as once and 4 as weekly, while 5 falls back to its number. A
    // blank priority prints as a dash. In a note CRLF starts a new line, but a lone carriage
    // return is escaped as \x0d.
    struct Case {
        const char* name;
        Item item;
        std::int8_t status;
        std::int8_t reptype;
        std::string line;
    } cases[] = {
        {"appointment",
         {0x86, 2024, 3, 15, 570, 630, 0, 0, "Dentist"},
         0,
         1,
         "    7  appointment  2024-03-15  09:30-10:30  days 0   lead 0          once     state 0x86  \"Dentist\"\n"},
        {"alarm, location, category, note",
         {0x87, 1993, 7, 2, 1020, 1080, 0, 5, "Call", "Lane 1", "113 Jolly lane\r\nsecond line", "Work"},
         0,
         1,
         "    7  appt+alarm   1993-07-02  17:00-18:00  days 0   lead 5          once     state 0x87  \"Call\"  at \"Lane 1\"  [Work]\n"
         "       note: 113 Jolly lane\n"
         "             second line\n"},
        {"weekly event",
         {0x26, 2027, 3, 15, 0, 0, 1, 0, "Holiday"},
         0,
         4,
         "    7  event        2027-03-15  all day      days 1   -               weekly   state 0x26  \"Holiday\"\n"},
        {"to-do with a due date",
         {0x14, 1993, 7, 5, 0, 0, 32, 0, "Upload", nullptr, nullptr, nullptr, "2 "},
         0,
         1,
         "    7  to-do        1993-07-05  prio 2       days 32  due 1993-08-05  once     state 0x14  \"Upload\"\n"},
        {"to-do without",
         {0x10, 1993, 7, 7, 0, 0, 0, 0, "Later", nullptr, nullptr, nullptr, "A1"},
         0,
         1,
         "    7  to-do        1993-07-07  prio A1      days 0   no due date     once     state 0x10  \"Later\"\n"},
        {"checked-off to-do",
         {0x12, 1993, 7, 7, 0, 0, 0, 0, "Done", nullptr, nullptr, nullptr, "A1", 9},
         0,
         1,
         "    7  to-do        1993-07-07  prio A1      days 0   no due date     done 1993-07-09  once     state 0x12  \"Done\"\n"},
        {"to-do without priority",
         {0x14, 2027, 4, 6, 0, 0, 1, 0, "Call plumber"},
         0,
         1,
         "    7  to-do        2027-04-06  prio -       days 1   due 2027-04-06  once     state 0x14  \"Call plumber\"\n"},
        {"deleted, unknown kind and repeat",
         {0x02, 2024, 1, 1, 0, 0, 0, 0, ""},
         3,
         5,
         "    7  other        2024-01-01  -            days 0   -               repeat 5  state 0x02  status 0x03  \"\"\n"},
        // A book's control characters never reach the terminal; a note's
        // line breaks are its lines.
        {"control characters",
         {0x86, 2024, 3, 15, 570, 630, 0, 0, "\x1b[2JRed", "at\tdesk", "ring\x07\r\nsay \rhi", "\x1b"},
         0,
         1,
         "    7  appointment  2024-03-15  09:30-10:30  days 0   lead 0          once     state 0x86  "
         "\"\\x1b[2JRed\"  at \"at\\x09desk\"  [\\x1b]\n"
         "       note: ring\\x07\n"
         "             say \\x0dhi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECORD r = make(c.item);
        r->deleted = c.status;
        r->reptype = c.reptype;
        // The 7 is the item's number, printed right-aligned in five places.
        EXPECT_EQ(dump::item_line(r, 7), c.line);
    }

    dump::Book book;
    for (const Item& it : {Item{0x86, 2024, 1, 1, 0, 60, 0, 0, "a"}, Item{0x87, 2024, 1, 1, 0, 60, 0, 0, "b"},
                           Item{0x87, 2024, 1, 1, 0, 60, 0, 0, "c"}, Item{0x26, 2024, 1, 1, 0, 0, 0, 0, "d"},
                           Item{0x14, 2024, 1, 1, 0, 0, 0, 0, "e"}, Item{0x00, 2024, 1, 1, 0, 0, 0, 0, "f"}})
        book.items.push_back(make(it));
    // numbers runs parallel to items. The last entry is 9 and not 5, so that the check further
    // down can tell the given number from the position in the list.
    book.numbers = {0, 1, 2, 3, 4, 9};
    // The summary takes its note count from this field; none of these items has a note.
    book.notes = 2;
    std::string text = dump::listing(book);
    // The text ends in a newline, so the search starts one character before it and finds the
    // newline ahead of the last line. What follows is the summary.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "6 items: 1 appointments, 2 with alarm, 1 events, 1 to-dos, 1 other; 2 notes\n");
    EXPECT_NE(text.find("\n    9  other  "), std::string::npos);
    // Both lists must shrink together to stay parallel. With the only unknown item gone, the
    // summary drops its "other" part altogether instead of printing a zero.
    book.items.pop_back();
    book.numbers.pop_back();
    text = dump::listing(book);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "5 items: 1 appointments, 2 with alarm, 1 events, 1 to-dos; 2 notes\n");

    // A value wider than its column's least width widens the column for the
    // whole book, so the descriptions still start in one column; a column
    // that only one item fills is blank in the others.
    dump::Book wide;
    wide.items = {make({0x86, 2024, 1, 1, 0, 60, 0, 0, "a"}), make({0x87, 2024, 1, 1, 0, 60, 1000, 5, "b"})};
    // make() leaves reptype alone, so both items get theirs here: 1 for once, and a negative value
    // that no name covers, to make the column wide.
    wide.items[0]->reptype = 1;
    wide.items[1]->reptype = -100;
    wide.items[1]->deleted = 1;
    wide.numbers = {0, 12345};
    text = dump::listing(wide);
    // Cuts off the summary. The 1000 widens the days column to four places, "repeat -100" widens
    // the repeat column to eleven, and the status that only the second item has leaves a gap of
    // the same width in the first line.
    EXPECT_EQ(text.substr(0, text.find("2 items")),
              "    0  appointment  2024-01-01  00:00-01:00  days 0     lead 0          once         state 0x86"
              "               \"a\"\n"
              "12345  appt+alarm   2024-01-01  00:00-01:00  days 1000  lead 5          repeat -100  state 0x87"
              "  status 0x01  \"b\"\n");
}

// Status 2 stands for a usage error, with a message and the usage text on the error output; 0 is
// for help, which goes to the normal output.
TEST(DumpArgs, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{}, 2, "", "velmorak-dump: no book given\n" + dump::usage_text()},
        {{"--csv"}, 2, "", "velmorak-dump: no book given\n" + dump::usage_text()},
        {{"-x", "B.ADB"}, 2, "", "velmorak-dump: unknown option -x\n" + dump::usage_text()},
        {{"B.ADB", "--list"}, 2, "", "velmorak-dump: unknown option --list\n" + dump::usage_text()},
        {{"--csv", "--tasks-csv", "B.ADB"},
         2,
         "",
         "velmorak-dump: give one of --csv, --tasks-csv and --ics\n" + dump::usage_text()},
        {{"--ics", "--csv", "B.ADB"},
         2,
         "",
         "velmorak-dump: give one of --csv, --tasks-csv and --ics\n" + dump::usage_text()},
        {{"--help", "B.ADB"}, 0, dump::usage_text(), ""},
        {{"-h"}, 0, dump::usage_text(), ""},
        {{"B.ADB", "-h", "--csv"}, 0, dump::usage_text(), ""},
    };
    for (const Case& c : cases) {
        test::Captured scope;
        std::string out;
        // run() hands its normal output to this function, possibly in several pieces, so they are
        // appended. Error messages go through the captured error stream instead.
        int status = dump::run(c.args, [&](std::string_view t) { out += t; });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(scope.err, c.err);
    }
    // After "--" a name that begins with a dash is a book.
    test::Captured scope;
    // Even -h counts as a book here. A book that can't be opened doesn't stop the run: both names
    // are reported, in order, and the status is 1. The test relies on neither name existing in the
    // working directory.
    EXPECT_EQ(dump::run({"--", "-x.adb", "-h"}, [](std::string_view) {}), 1);
    EXPECT_EQ(scope.err, "-x.adb: No such file or directory\n-h: No such file or directory\n");
}

}  // namespace
}  // namespace velmorak

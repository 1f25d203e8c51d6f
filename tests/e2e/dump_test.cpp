// velmorak-dump end to end: the listing of real books, the messages for
// damaged ones, and the round trip: a book exported as CSV and fed back to
// velmorak together with the book is recognised item by item.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "support/exports.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

Result dump(const std::vector<std::string>& args, const std::string& cwd) {
    RunOptions opts;
    opts.program = VELMORAK_DUMP_BIN;
    return run(args, cwd, opts);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

// The closing report of a run that eliminated `eliminated` items and wrote
// `written`.
std::string report(int eliminated, int written) {
    std::string r = repeat("Eliminated duplicate record.\n", eliminated);
    if (written == 0) return r + "No non duplicate records to create.\n";
    return r + "got to lookup procedure\nCreated " + std::to_string(written) + " records in the output file.\n";
}

const std::string sdk_book = std::string(VELMORAK_CORPUS) + "/adb/palmtop-appt.adb";

// The book that velmorak writes from the bundled exports.
void make_example_book(const ScratchDir& dir) {
    Result r = run({std::string(VELMORAK_EXAMPLES) + "/calendar.csv", std::string(VELMORAK_EXAMPLES) + "/tasks.csv",
                    "EXAMPLE.ADB"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
}

// A book laid out as the palmtop writes it:
// two appointments with alarm (one naming the note), one with state 0x81
// and a location, to-dos with states 0x14 and 0x10 whose priorities are
// stored with a NUL second byte, one of them due 32 days on.
TEST(DumpListing, PalmtopBook) {
    ScratchDir dir;
    Result r = dump({sdk_book}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        sdk_book +
            "\n"
            "    0  appt+alarm   1993-07-02  09:00-10:00  days 0   lead 5          once     state 0x87  \"Team meetup\"\n"
            "    1  appt+alarm   1993-07-02  17:00-18:00  days 0   lead 5          once     state 0x87  \"Ring plumber\"\n"
            "       note: 42 Harbour way\n"
            "    2  appt+alarm   1993-07-04  16:15-17:15  days 0   lead 10         once     state 0x81  "
            "\"Collect the repaired bicycle\"  at \"Elmsworth\"\n"
            "    3  to-do        1993-07-05  prio 1       days 0   no due date     once     state 0x14  \"Buy lamp bulbs\"\n"
            "    4  to-do        1993-07-05  prio 2       days 32  due 1993-08-05  once     state 0x14  "
            "\"Renew library card\"\n"
            "    5  to-do        1993-07-07  prio 1       days 0   no due date     once     state 0x10  \"Water orchids\"\n"
            "6 items: 0 appointments, 3 with alarm, 0 events, 3 to-dos; 1 notes\n");
}

// A small book built here: the header record, a note record 4 that nothing
// names, a data record that names the missing note 7, and the lookup record.
std::string book_with_lost_notes() {
    std::string b("\x68\x63\x44\x00", 4);
    b += std::string("\x00\x01\x19\x00\x00\x00", 6) + std::string("\x02\x01\x32\x00\x00\x00\x02\x00", 8) +
         std::string(11, '\0');
    b += std::string("\x09\x00\x0b\x00\x04\x00", 6) + "hello";  // note record 4
    b += std::string("\x0b\x02\x27\x00\x00\x00", 6);            // data record, length 39
    b += std::string("\x21\x00\x1f\x00\x20\x00\x21\x00", 8);    // size 33; category, location, repeat offsets
    b += std::string("\x07\x00\xff\xff\xff\xff", 6);            // note 7; day links
    b += std::string("\x86\x7c\x02\x0e\x3a\x02\x00\x00\x76\x02\x00\x00\x01", 13);  // 15 March 2024 9:30-10:30
    b += std::string("Tea\0\0\0", 6);                                              // description, category, location
    b += std::string("\x1f\x00\x06\x00\x00\x00", 6);                               // lookup record
    return b;
}

TEST(DumpListing, NoteWarningsAsVelmorakPrintsThem) {
    ScratchDir dir;
    dir.write("LOST.ADB", book_with_lost_notes());
    const std::string warnings = "WARNING: Unreferenced note:\nhello\nWARNING: Referenced note does not exist:\nTea\n";
    Result r = dump({"LOST.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, warnings);
    EXPECT_EQ(r.out,
              "LOST.ADB\n"
              "    0  appointment  2024-03-15  09:30-10:30  days 0   lead 0          once     state 0x86  \"Tea\"\n"
              "1 items: 1 appointments, 0 with alarm, 0 events, 0 to-dos; 1 notes\n");
    Result v = run({"LOST.ADB", "OUT.ADB"}, dir.path());
    EXPECT_EQ(v.err, warnings + report(0, 0));
}

TEST(DumpListing, SeveralBooksEachOnItsOwn) {
    ScratchDir dir;
    dir.write("LOST.ADB", book_with_lost_notes());
    Result r = dump({"LOST.ADB", sdk_book, "LOST.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    // The note of the first book does not attach to the second's items.
    const std::string warnings = "WARNING: Unreferenced note:\nhello\nWARNING: Referenced note does not exist:\nTea\n";
    EXPECT_EQ(r.err, warnings + warnings);
    Result one = dump({"LOST.ADB"}, dir.path());
    Result sdk = dump({sdk_book}, dir.path());
    EXPECT_EQ(r.out, one.out + "\n" + sdk.out + "\n" + one.out);
}

// A damaged book gives velmorak's own message under the book's name, the
// books after it are still listed, and the status is 1.
TEST(DumpListing, DamagedBooks) {
    ScratchDir dir;
    const std::string good = book_with_lost_notes();
    dir.write("GOOD.ADB", good);
    const std::string good_listing = dump({"GOOD.ADB"}, dir.path()).out;
    const std::string good_warnings =
        "WARNING: Unreferenced note:\nhello\nWARNING: Referenced note does not exist:\nTea\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"three bytes", "hcD", "Not a HP100LX PIM file\n"},
        {"phone book", good.substr(0, 12) + "\x31" + good.substr(13), "Not an HP .ADB file (49)\n"},
        {"record length 5", good.substr(0, 6) + "\x05" + good.substr(7), "Format error in ADB file.\n"},
        {"cut inside the data record", good.substr(0, good.size() - 12), "Read error: unexpected end of file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("BAD.ADB", c.bytes);
        Result r = dump({"BAD.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "BAD.ADB: " + c.message);
        r = dump({"GOOD.ADB", "BAD.ADB", "GOOD.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, good_listing + "\n" + good_listing);
        EXPECT_EQ(r.err, good_warnings + "BAD.ADB: " + c.message + good_warnings);
        Result v = run({"BAD.ADB", "OUT.ADB"}, dir.path());
        EXPECT_EQ(v.status, 1);
        EXPECT_EQ(v.err, c.message);
    }
    // A book of the signature alone holds nothing.
    dir.write("SIGNATURE.ADB", good.substr(0, 4));
    Result r = dump({"SIGNATURE.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "SIGNATURE.ADB\n0 items: 0 appointments, 0 with alarm, 0 events, 0 to-dos; 0 notes\n");

    // A book that is not there, or no file, is named with the reason.
    ::mkdir(dir.file("FOLDER.ADB").c_str(), 0755);
    r = dump({"NOPE.ADB", "SIGNATURE.ADB", "FOLDER.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "NOPE.ADB: No such file or directory\nFOLDER.ADB: Is a directory\n");
    EXPECT_EQ(r.out, "SIGNATURE.ADB\n0 items: 0 appointments, 0 with alarm, 0 events, 0 to-dos; 0 notes\n");

    // The exports go on past a bad book too.
    dir.write("BAD.ADB", "hcD");
    const std::string rows = dump({"--csv", "GOOD.ADB"}, dir.path()).out;
    r = dump({"--csv", "BAD.ADB", "GOOD.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, rows);
    EXPECT_EQ(r.err, "BAD.ADB: Not a HP100LX PIM file\n" + good_warnings);
}

// An empty file, which velmorak leaves when a run had nothing new, is a book
// without items, for velmorak-dump and for velmorak's book inputs alike.
TEST(DumpListing, EmptyFileIsABookWithoutItems) {
    ScratchDir dir;
    dir.write("EMPTY.ADB", "");
    Result r = dump({"EMPTY.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "EMPTY.ADB\n0 items: 0 appointments, 0 with alarm, 0 events, 0 to-dos; 0 notes\n");
    dir.write("SIGNATURE.ADB", std::string("hcD\0", 4));
    for (std::string mode : {"--csv", "--tasks-csv"}) {
        r = dump({mode, "EMPTY.ADB"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, dump({mode, "SIGNATURE.ADB"}, dir.path()).out) << "the header line alone";
    }

    dir.write("cal.csv", calendar_columns +
                             "\"Tea\",\"3/15/2024\",\"9:30:00 AM\",\"3/15/2024\",\"10:30:00 AM\","
                             "\"False\",\"False\",\"3/15/2024\",\"9:30:00 AM\",,,,,,,\"\",\"\"\r\n");
    r = run({"cal.csv", "EMPTY.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling EMPTY.ADB\nHandling cal.csv\n");
    EXPECT_EQ(r.err, report(0, 1));
}

struct TripCase {
    const char* name;
    std::string book;                  // empty: the book velmorak writes from the bundled exports
    int calendar_rows, calendar_kept;  // rows of the calendar export, and those
    int task_rows, task_kept;          // whose state velmorak does not write
};

TEST(DumpRoundTrip, EveryItemComesBackAsADuplicate) {
    const TripCase cases[] = {
        {"book written from the bundled exports", "", 5, 0, 4, 0},
        {"bundled book", std::string(VELMORAK_EXAMPLES) + "/book.adb", 3, 0, 0, 0},
        // 0x81 and 0x10 come back as 0x87 and 0x14, which the book lacks.
        {"palmtop book", sdk_book, 3, 1, 3, 1},
    };
    for (const TripCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string book = c.book;
        if (book.empty()) {
            make_example_book(dir);
            book = "EXAMPLE.ADB";
        }
        for (const char* option : {"--csv", "--tasks-csv"}) {
            SCOPED_TRACE(option);
            Result e = dump({option, book}, dir.path());
            ASSERT_EQ(e.status, 0) << e.err;
            EXPECT_EQ(e.err, "");
            // Rows end in CR LF; the line breaks inside these books' notes are
            // bare LFs.
            int rows = -1;  // the header line
            for (std::size_t at = 0; (at = e.out.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
            bool calendar = std::string(option) == "--csv";
            EXPECT_EQ(rows, calendar ? c.calendar_rows : c.task_rows);
            dir.write("EXPORT.CSV", e.out);

            Result v = run({"EXPORT.CSV", book, "NEW.ADB"}, dir.path());
            EXPECT_EQ(v.status, 0);
            int kept = calendar ? c.calendar_kept : c.task_kept;
            EXPECT_EQ(v.err, report(rows - kept, kept));
        }
    }
}

// Exported without the book and written again by velmorak, the items of a
// book that velmorak wrote come back field for field: the new book is the
// same file, byte for byte. The real Outlook exports bring multi-line
// descriptions, European dates, 24-hour times, UTF-8 texts and all-day events
// with reminders; the task export brings checked-off to-dos.
TEST(DumpRoundTrip, RewrittenBookIsTheSame) {
    const std::string corpus = std::string(VELMORAK_CORPUS) + "/outlook-calendar/";
    const std::string examples = std::string(VELMORAK_EXAMPLES) + "/";
    struct Case {
        const char* name;
        std::vector<std::string> exports;
        const char* tz;
    } cases[] = {
        {"bundled exports", {examples + "calendar.csv", examples + "tasks.csv"}, "America/New_York"},
        {"real Outlook exports",
         {corpus + "calendar_export.csv", corpus + "webcalendar-issue-193.csv"},
         "Europe/Berlin"},
        // Outlook's own task layout, with two tasks checked off on their
        // completion dates.
        {"Outlook task export",
         {std::string(VELMORAK_FIXTURES) + "/corpus/outlook-tasks/outlook-tasks-en.csv"},
         "America/New_York"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        RunOptions opts;
        opts.tz = c.tz;
        RunOptions dump_opts = opts;
        dump_opts.program = VELMORAK_DUMP_BIN;
        std::vector<std::string> args = c.exports;
        args.push_back("BOOK.ADB");
        Result v = run(args, dir.path(), opts);
        ASSERT_EQ(v.status, 0) << v.err;
        // The bundled calendar's note of three lines is held with CR LF
        // line breaks, and the exports give LF back.
        if (c.name == std::string("bundled exports")) {
            EXPECT_NE(dir.read("BOOK.ADB").find("Agenda:\r\n1. Budget\r\n2. Timeline"), std::string::npos);
        }
        Result cal = run({"--csv", "BOOK.ADB"}, dir.path(), dump_opts);
        Result tasks = run({"--tasks-csv", "BOOK.ADB"}, dir.path(), dump_opts);
        ASSERT_EQ(cal.status, 0) << cal.err;
        ASSERT_EQ(tasks.status, 0) << tasks.err;
        dir.write("CAL.CSV", cal.out);
        dir.write("TASKS.CSV", tasks.out);
        Result again = run({"CAL.CSV", "TASKS.CSV", "AGAIN.ADB"}, dir.path(), opts);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, v.err);  // the same count, no warning
        EXPECT_EQ(dir.read("AGAIN.ADB"), dir.read("BOOK.ADB"));
    }
}

// 29 February 2000, a leap day of a year divisible by 100, in the listing
// and in both exports, which read back give the items the book holds.
TEST(DumpRoundTrip, LeapDayOf2000) {
    ScratchDir dir;
    dir.write("cal.csv", calendar_columns +
                             "\"Leap day\",\"2/29/2000\",\"9:00:00 AM\",\"2/29/2000\",\"10:00:00 AM\",\"False\","
                             "\"False\",\"2/29/2000\",\"9:00:00 AM\",,,,,,,\"\",\"\"\r\n");
    dir.write("tasks.csv", task_columns + "\"Leap task\",\"2/29/2000\",\"3/1/2000\",\"False\",,,,,,,,,,,\"\"\r\n");
    Result v = run({"cal.csv", "tasks.csv", "BOOK.ADB"}, dir.path());
    ASSERT_EQ(v.status, 0) << v.err;
    Result list = dump({"BOOK.ADB"}, dir.path());
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_NE(list.out.find("  2000-02-29  09:00-10:00  "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  due 2000-03-01  "), std::string::npos) << list.out;
    const struct {
        const char* option;
        const char* row;
    } exports[] = {
        {"--csv", "\r\n\"Leap day\",\"2/29/2000\",\"9:00:00 AM\",\"2/29/2000\",\"10:00:00 AM\","},
        {"--tasks-csv", "\r\n\"Leap task\",\"2/29/2000\",\"3/1/2000\","},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.option);
        Result out = dump({e.option, "BOOK.ADB"}, dir.path());
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.err, "");
        EXPECT_NE(out.out.find(e.row), std::string::npos) << out.out;
        dir.write("EXPORT.CSV", out.out);
        Result again = run({"EXPORT.CSV", "BOOK.ADB", "NEW.ADB"}, dir.path());
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err, report(1, 0));
    }
}

// Under a locale whose dates put the day first, where velmorak reads slash
// dates day first, the export writes year-month-day, which it reads alike.
TEST(DumpRoundTrip, DayFirstLocale) {
    if (locale_t gb = ::newlocale(LC_ALL_MASK, "en_GB.UTF-8", nullptr))
        ::freelocale(gb);
    else
        GTEST_SKIP() << "locale en_GB.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    ScratchDir dir;
    RunOptions opts;
    opts.env = {{"LC_ALL", "en_GB.UTF-8"}};
    RunOptions dump_opts = opts;
    dump_opts.program = VELMORAK_DUMP_BIN;
    const std::string book = std::string(VELMORAK_EXAMPLES) + "/book.adb";
    Result e = run({"--csv", book}, dir.path(), dump_opts);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.out.find("\r\n\"Spring holiday\",\"2027-03-15\",\"12:00:00 AM\",\"2027-03-17\","), std::string::npos)
        << e.out;
    dir.write("EXPORT.CSV", e.out);
    Result v = run({"EXPORT.CSV", book, "NEW.ADB"}, dir.path(), opts);
    EXPECT_EQ(v.err, report(3, 0));

    Result us = dump({"--csv", book}, dir.path());
    EXPECT_NE(us.out.find("\r\n\"Spring holiday\",\"3/15/2027\",\"12:00:00 AM\",\"3/17/2027\","), std::string::npos)
        << us.out;
}

// The version that CMake gives the project.
std::string project_version() {
    std::string cmake = read_file(std::string(VELMORAK_MAN_DIR) + "/../CMakeLists.txt");
    const std::string lead = "project(velmorak VERSION ";
    const std::size_t at = cmake.find(lead);
    if (at == std::string::npos) return "";
    const std::size_t from = at + lead.size();
    return cmake.substr(from, cmake.find_first_not_of("0123456789.", from) - from);
}

TEST(DumpCommandLine, UsageHelpAndVersion) {
    ScratchDir dir;
    Result help = dump({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_EQ(help.out.rfind("usage: velmorak-dump [--csv | --tasks-csv | --ics] BOOK.ADB...\n", 0), 0u) << help.out;

    Result v = dump({"--version"}, dir.path());
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "velmorak-dump " + project_version() + "\n");
    EXPECT_NE(project_version(), "");

    const std::pair<std::vector<std::string>, std::string> errors[] = {
        {{}, "velmorak-dump: no book given\n"},
        {{"--csv"}, "velmorak-dump: no book given\n"},
        {{"--list", "B.ADB"}, "velmorak-dump: unknown option --list\n"},
    };
    for (const auto& [args, message] : errors) {
        Result r = dump(args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + help.out);
    }
}

// A full disk, as the test's own node of the full device gives it (only
// root may make one).
TEST(DumpCommandLine, FullDiskIsAWriteError) {
    ScratchDir dir;
    if (!make_device(dir, "full", 1, 7)) GTEST_SKIP() << "making a device node needs root";
    RunOptions opts;
    opts.program = "/bin/sh";
    Result r = run({"-c", std::string("exec '") + VELMORAK_DUMP_BIN + "' --csv '" + sdk_book + "' > full"}, dir.path(),
                   opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Write error: No space left on device\n");
}

}  // namespace
}  // namespace velmorak::test

// What only the Windows build of the programs does, run where the tests run
// velmorak.exe (through wine on Linux): names as Windows writes them, with
// backslashes and drive letters and without regard to case, a book that
// Windows marks read-only, and .ics inputs refused where libical is not
// built in. Skipped when the programs under test are not the Windows ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/book_items.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string tasks =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
    "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
    "\"Categories\",\"Companies\",\"Contacts\",\"Notes\"\r\n"
    "\"Pay rent\",\"1/2/24\",\"1/3/24\",\"False\",\"1/2/24\",\"9:00:00 AM\",,,,,,,,,\"by cheque\"\r\n";

const std::string created = "got to lookup procedure\nCreated 1 records in the output file.\n";

// A task export of one to-do, quotes in its subject doubled as Outlook does.
std::string task_export(const std::string& subject, const std::string& date = "1/2/24") {
    std::string quoted;
    for (char c : subject) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return tasks.substr(0, tasks.find("\r\n") + 2) + "\"" + quoted + "\",\"" + date + "\",\"" + date +
           "\",\"False\",\"" + date + "\",\"9:00:00 AM\",,,,,,,,,\"\"\r\n";
}

// The book that velmorak writes for `export_bytes`.
std::string book_of(const std::string& export_bytes, const RunOptions& opts = {}) {
    ScratchDir dir;
    dir.write("tasks.csv", export_bytes);
    Result r = run({"tasks.csv", "NEW.ADB"}, dir.path(), opts);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.exists("NEW.ADB") ? dir.read("NEW.ADB") : std::string();
}

// A Linux path as a Windows program under wine names it: drive Z: is the
// root of the Linux file system.
std::string on_drive_z(const std::string& path) {
    std::string name = "Z:" + path;
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

class WindowsBuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windows_build()) GTEST_SKIP() << "the programs under test are not the Windows build";
    }
};

TEST_F(WindowsBuild, BackslashesAndDriveLetters) {
    ScratchDir dir;
    ::mkdir(dir.file("sub").c_str(), 0755);
    dir.write("sub/tasks.csv", tasks);
    Result plain = run({"sub/tasks.csv", "PLAIN.ADB"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string book = dir.read("PLAIN.ADB");

    struct Case {
        std::string input, output, file;
    } cases[] = {
        {"sub\\tasks.csv", "sub\\NEW.ADB", "sub/NEW.ADB"},
        {on_drive_z(dir.file("sub/tasks.csv")), on_drive_z(dir.file("FULL.ADB")), "FULL.ADB"},
        {"Z:sub\\tasks.csv", "Z:DRIVE.ADB", "DRIVE.ADB"},  // the current folder of drive Z:
    };
    for (const auto& c : cases) {
        Result r = run({c.input, c.output}, dir.path());
        EXPECT_EQ(r.status, 0) << c.output << ": " << r.err;
        EXPECT_EQ(r.out, "Handling " + c.input + "\n");
        EXPECT_EQ(r.err, created);
        EXPECT_EQ(dir.read(c.file), book) << c.output;
    }
    // The temporary files went where their outputs went, and were moved.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"DRIVE.ADB", "FULL.ADB", "PLAIN.ADB", "sub"}));
}

TEST_F(WindowsBuild, NamesIgnoreCase) {
    ScratchDir dir;
    dir.write("tasks.csv", tasks);
    Result r = run({"TASKS.CSV", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Handling TASKS.CSV\n");
    EXPECT_EQ(r.err, created);
    const std::string book = dir.read("NEW.ADB");

    // An output named in other letters is the same file, replaced in place.
    r = run({"tasks.csv", "new.adb"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"NEW.ADB", "tasks.csv"}));
    EXPECT_EQ(dir.read("NEW.ADB"), book);

    // And an input named so is still an input.
    for (std::string output : {"TASKS.CSV", "Tasks.Csv"}) {
        r = run({"tasks.csv", output}, dir.path());
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_EQ(r.err, usage("Output file must not be one of the input files."));
    }
    EXPECT_EQ(dir.read("tasks.csv"), tasks);
}

TEST_F(WindowsBuild, ReadOnlyBookIsNotReplaced) {
    ScratchDir dir;
    dir.write("tasks.csv", tasks);
    dir.write("RO.ADB", earlier_output());
    ::chmod(dir.file("RO.ADB").c_str(), 0444);  // read-only to Windows programs
    Result r = run({"tasks.csv", "RO.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage("Unable to open output file.\nRO.ADB: Permission denied"));
    EXPECT_EQ(dir.read("RO.ADB"), earlier_output());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"RO.ADB", "tasks.csv"}));
}

TEST_F(WindowsBuild, IcsInputsAreRefused) {
    ScratchDir dir;
    dir.write("tasks.csv", tasks);
    dir.write("cal.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    dir.write("OLD.ADB", earlier_output());
    Result r = run({"cal.ics", "tasks.csv", "OLD.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Handling tasks.csv\nHandling cal.ics\n");
    EXPECT_EQ(r.err, usage("iCalendar input is not available in this build."));
    EXPECT_EQ(dir.read("OLD.ADB"), earlier_output());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"OLD.ADB", "cal.ics", "tasks.csv"}));
}

// Code page 850 through Windows' own tables: where Windows has a "best fit"
// for a character that the code page lacks, it is used; where it has none,
// "?". Each UTF-8 export (with its byte-order mark) gives a to-do with the
// expected bytes.
TEST_F(WindowsBuild, CodePageByWindowsBestFit) {
    const struct {
        const char* utf8;
        const char* cp850;
    } cases[] = {
        // The typographic quotes and dash as with iconv; the euro sign has
        // no best fit in code page 850 (iconv writes "EUR").
        {"It\xE2\x80\x99s \xE2\x80\x9Con\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC"
         "5",
         "It's \"on\" - ?5"},
        {"Da\xC4\x9F", "Dag"},  // a best fit (iconv: "?")
        {"\xE4\xB8\xAD\xE6\x96\x87 ok", "?? ok"},
        {"bad \xFF byte", "bad ? byte"},
        {"cut \xE2\x82 short", "cut ? short"},
        {"\xC3\x85se \xC3\x9F",
         "\x8F"
         "se \xE1"},
    };
    for (const auto& c : cases) {
        const std::vector<BookItem> items = items_of(book_of("\xEF\xBB\xBF" + task_export(c.utf8)));
        ASSERT_EQ(items.size(), 1u) << c.utf8;
        EXPECT_EQ(items[0].desc, c.cp850) << c.utf8;
    }
}

// Slash dates follow the short date format of the region settings, which
// wine takes from LANG (or LC_ALL), not from LC_TIME.
TEST_F(WindowsBuild, SlashDatesFollowTheRegion) {
    const auto region = [](const std::string& lang) {
        RunOptions opts;
        opts.env = {{"LC_ALL", ""}, {"LC_TIME", ""}, {"LANG", lang}};
        return opts;
    };
    if (book_of(task_export("Easter", "21/04/2020"), region("en_GB.UTF-8")).empty())
        GTEST_SKIP() << "locale en_GB.UTF-8 is not installed (.ci/run generates it)";
    const struct {
        const char* lang;
        const char* slashes;
        const char* iso;
    } cases[] = {
        {"en_GB.UTF-8", "4/5/2020", "2020-05-04"},
        {"en_GB.UTF-8", "21/04/2020", "2020-04-21"},
        {"en_US.UTF-8", "4/5/2020", "2020-04-05"},
        {"C", "4/5/2020", "2020-04-05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(book_of(task_export("Easter", c.slashes), region(c.lang)), book_of(task_export("Easter", c.iso)))
            << c.lang << " " << c.slashes;
}

// The local clock of Windows gives the books of the Linux program, whose
// clock is the C library's with the tz database: alarm leads and lengths
// in days across the clock changes of every year that Windows records the
// rules of (for New York from 1987, when the rules of 2000 to 2006 began,
// for Berlin from 1996). The times stay clear of the hour that the clock
// shows twice, whose reading the C library leaves to chance.
TEST_F(WindowsBuild, SameBookAsLinuxAcrossClockChanges) {
    using namespace std::chrono;
    const std::string header =
        "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
        "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\",\"Required Attendees\","
        "\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\",\"Categories\",\"Description\","
        "\"Location\",\"Mileage\",\"Priority\",\"Private\",\"Sensitivity\",\"Show time as\"\r\n";
    const auto text = [](sys_days d) {
        const year_month_day ymd{d};
        return std::to_string(static_cast<unsigned>(ymd.month())) + "/" +
               std::to_string(static_cast<unsigned>(ymd.day())) + "/" + std::to_string(static_cast<int>(ymd.year()));
    };
    const auto row = [&](const std::string& subject, sys_days start, const char* stime, sys_days end, const char* etime,
                         bool all_day, sys_days alarm, const char* atime) {
        return "\"" + subject + "\",\"" + text(start) + "\",\"" + stime + "\",\"" + text(end) + "\",\"" + etime +
               "\",\"" + (all_day ? "True" : "False") + "\",\"True\",\"" + text(alarm) + "\",\"" + atime +
               "\",,,,,,,\"\",\"\",,\"Normal\",\"False\",\"Normal\",\"2\"\r\n";
    };
    const struct {
        const char* tz;
        int first_year;
    } zones[] = {{"America/New_York", 1987}, {"Europe/Berlin", 1996}};
    ScratchDir dir;
    // The Linux program, under a name that has no Windows build beside it.
    const std::string linux_program = dir.file("velmorak-linux");
    write_file(linux_program, read_file(VELMORAK_BIN));
    ::chmod(linux_program.c_str(), 0755);
    for (const auto& z : zones) {
        std::string rows;
        for (int y = z.first_year; y <= 2037; ++y)
            for (unsigned m : {3u, 4u, 10u, 11u})
                for (sys_days d = sys_days{year{y} / month{m} / Sunday[1]}; year_month_day{d}.month() == month{m};
                     d += days{7}) {
                    const sys_days sat = d - days{1}, mon = d + days{1};
                    rows += row("Brunch", d, "9:00:00 AM", d, "11:00:00 AM", false, sat, "8:00:00 PM");
                    rows += row("Night", sat, "11:00:00 PM", d, "9:00:00 AM", false, sat, "10:30:00 PM");
                    rows += row("Weekend", sat, "12:00:00 AM", mon, "12:00:00 AM", true, sat - days{1}, "6:00:00 PM");
                }
        dir.write("cal.csv", header + rows);
        RunOptions opts;
        opts.tz = z.tz;
        Result windows = run({"cal.csv", "WIN.ADB"}, dir.path(), opts);
        opts.program = linux_program;
        Result linux = run({"cal.csv", "LINUX.ADB"}, dir.path(), opts);
        ASSERT_EQ(linux.status, 0) << linux.err;
        EXPECT_EQ(windows.status, 0) << z.tz;
        EXPECT_EQ(windows.err, linux.err) << z.tz;
        EXPECT_TRUE(dir.read("WIN.ADB") == dir.read("LINUX.ADB")) << z.tz;
    }
}

}  // namespace
}  // namespace velmorak::test

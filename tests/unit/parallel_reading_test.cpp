// Books read on a thread of their own while the exports are read, exports
// read in pieces by several threads at once, and the duplicates looked for
// by several threads: the same run as reading every input row after row,
// one after the other. Each case runs four ways (one thread; every way of
// more threads forced; the way of two processors; as the program decides)
// and every way must give the same status, the same standard output and
// message stream byte for byte, and the same book, or none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/error.h"
#include "support/capture.h"
#include "support/exports.h"

namespace velmorak {
namespace {

const std::string corpus = std::string(VELMORAK_CORPUS) + "/";
const std::string fixtures = std::string(VELMORAK_FIXTURES) + "/";

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<no file>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Outcome {
    int status;
    std::string out, err, book;
};

Outcome run_with(ParallelReading mode, test::Scratch& dir, const std::vector<std::string>& inputs) {
    std::vector<std::string> args = inputs;
    args.push_back(dir.file("out.adb"));
    ::unlink(args.back().c_str());
    Outcome o{};
    {
        test::Captured c;
        try {
            o.status = run(args, mode);
        } catch (const Fatal& f) {
            o.status = 1;
            c.err += f.what();
        }
        o.out = c.out;
        o.err = c.err;
    }
    o.book = slurp(args.back());
    dir.made("out.adb");
    return o;
}

// The run of one thread, after checking that every other way gives the
// same run.
Outcome same_every_way(test::Scratch& dir, const std::vector<std::string>& inputs) {
    const Outcome one = run_with(ParallelReading::never, dir, inputs);
    for (ParallelReading mode : {ParallelReading::always, ParallelReading::two_threads, ParallelReading::automatic}) {
        const Outcome more = run_with(mode, dir, inputs);
        EXPECT_EQ(more.status, one.status);
        EXPECT_EQ(more.out, one.out);
        EXPECT_EQ(more.err, one.err);
        EXPECT_TRUE(more.book == one.book);
    }
    return one;
}

// A row of the calendar layout on one day: from `start` to 3 PM, the
// reminder's date and time given (9 AM), the note in quotes (line breaks
// and all), and no quotes where there is no location. Appended piece by
// piece: GCC 12 warns of an overlap where a short literal is put before a
// temporary string.
std::string calendar_row(const std::string& subject, const std::string& date, const char* start, bool alarm,
                         const std::string& note, const std::string& location, const char* end = "\r\n") {
    std::string row = "\"";
    row += subject;
    row += "\",\"";
    row += date;
    row += "\",\"";
    row += start;
    row += "\",\"";
    row += date;
    row += "\",\"3:00:00 PM\",\"False\",\"";
    row += alarm ? "True" : "False";
    row += "\",\"";
    row += date;
    row += "\",\"9:00:00 AM\",,,,,,,\"";
    row += note;
    row += "\",";
    if (!location.empty()) {
        row += '"';
        row += location;
        row += '"';
    }
    row += end;
    return row;
}

// A slash date of the day `day` after 1 January of `year`, in months of 28
// days.
std::string slash_date(int day, int year) {
    std::string date = std::to_string(1 + day / 28 % 12);
    date += '/';
    date += std::to_string(1 + day % 28);
    date += '/';
    date += std::to_string(year + day / 336);
    return date;
}

// An export of `n` appointments, two a day, with a warning's worth of odd
// rows: a book made from it holds them all.
std::string export_of(int n, int first_day) {
    std::string csv = test::calendar_columns;
    for (int k = 0; k < n; ++k)
        csv += calendar_row("Meeting " + std::to_string(k), slash_date(first_day + k / 2, 2001),
                            k % 2 ? "2:00:00 PM" : "9:30:00 AM", false, "Bring the notes", k % 3 ? "Room 4" : "");
    return csv;
}

TEST(ParallelReading, SameRunAsOneAfterTheOther) {
    test::Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    // Books made by velmorak from exports: a later run finds their items
    // again and eliminates them.
    dir.write("early.csv", export_of(300, 0));
    dir.write("late.csv", export_of(300, 200));
    for (const char* name : {"early", "late"}) {
        Outcome made = run_with(ParallelReading::never, dir, {dir.file(std::string(name) + ".csv")});
        ASSERT_EQ(made.status, 0) << made.err;
        dir.write(std::string(name) + ".adb", made.book);
    }
    dir.write("both.csv", export_of(600, 0));
    dir.write("bad.adb", "not an appointment book at all");
    dir.write("bad.csv", test::calendar_columns + "\"Lunch\",\"13/45/2024\",\"9:00:00 AM\"\r\n");
    const std::string palmtop = corpus + "adb/palmtop-appt.adb";
    const std::string example = fixtures + "output/example.adb";
    const std::string tasks = corpus + "outlook-tasks/outlook-tasks-en.csv";
    const std::string calendar = corpus + "outlook-calendar/calendar_export.csv";
    const std::string ics = corpus + "ics/google-calendar-kiev-tz.ics";
    const std::vector<std::vector<std::string>> cases = {
        {dir.file("both.csv"), dir.file("early.adb"), dir.file("late.adb")},
        {dir.file("both.csv"), tasks, dir.file("late.adb"), palmtop, dir.file("early.adb"), example},
        {calendar, tasks, palmtop, example},
        {dir.file("early.adb"), dir.file("both.csv"), dir.file("late.adb"), calendar},
        {dir.file("both.csv"), ics, dir.file("early.adb")},
        // Smaller exports before and after the largest, read on the other
        // thread: their items join the list where one thread puts them.
        {dir.file("early.csv"), dir.file("both.csv"), dir.file("late.csv"), tasks, dir.file("early.adb")},
        // A book that ends the run: nothing of the exports read before it
        // in time, or after it in order, is shown.
        {dir.file("both.csv"), dir.file("early.adb"), dir.file("bad.adb"), dir.file("late.adb")},
        {dir.file("early.adb"), dir.file("bad.adb"), dir.file("both.csv")},
        // An export that ends the run, with books before and after it.
        {dir.file("late.adb"), dir.file("bad.csv"), dir.file("early.adb")},
        {dir.file("bad.csv"), dir.file("both.csv"), dir.file("early.adb")},
        {dir.file("both.csv"), dir.file("missing.adb"), dir.file("early.adb")},
        {dir.file("both.csv"), dir.file("early.adb"), dir.file("notes.txt")},
        {dir.file("early.adb"), dir.file("late.adb")},
        {dir.file("both.csv")},
    };
    int eliminated = 0;
    for (const auto& inputs : cases) {
        SCOPED_TRACE(inputs.front() + " ... " + inputs.back());
        const Outcome one = same_every_way(dir, inputs);
        for (std::size_t p = 0; (p = one.err.find("Eliminated duplicate record.\n", p)) != std::string::npos; ++p)
            ++eliminated;
    }
    // The first case alone finds all 600 items of both.csv in its books.
    EXPECT_GE(eliminated, 600);
}

// Row `k` of an export of three rows a day, a note of several lines in its
// quotes.
std::string calendar_row(int k, const std::string& note, const char* end = "\r\n") {
    return calendar_row("Row " + std::to_string(k), slash_date(k / 3, 2003), k % 2 ? "2:00:00 PM" : "9:30:00 AM",
                        k % 5 == 0, note, "Room " + std::to_string(k % 7), end);
}

// Inside a note: a line that reads as a whole row of the header's 17 fields,
// where a piece of the export could be taken to begin.
const std::string lookalike =
    "Lookalike,1/2/2003,9:30:00 AM,1/2/2003,3:00:00 PM,False,False,1/2/2003,9:00:00 AM,,,,,,,note,Room 9";

std::string export_with_notes(int rows, const std::function<void(int, std::string&)>& change = nullptr) {
    std::string csv = test::calendar_columns;
    for (int k = 0; k < rows; ++k) {
        std::string note;
        if (k % 3 == 0) note = "First line, of three\n\"\"Quoted\"\", at the start\nlast line";
        if (k % 3 == 1) note = "Say \"\"hello\"\",\r\n\r\n  and, then \"\"more\"\"\n";
        std::string row = calendar_row(k, note, k % 4 ? "\r\n" : "\n");
        if (change) change(k, row);
        csv += row;
        // Lines that hold no item, as some exports have between rows.
        if (k % 11 == 0) csv += "\r\n   \r\n";
    }
    return csv;
}

std::string task_export_of(int rows) {
    std::string csv = test::task_columns;
    for (int k = 0; k < rows; ++k) {
        std::string date = "\"";
        date += std::to_string(1 + k % 12);
        date += '/';
        date += std::to_string(1 + k % 28);
        date += "/2004\"";
        csv += "\"Task ";
        csv += std::to_string(k);
        csv += "\",";
        csv += date;
        csv += ',';
        csv += date;
        csv += ",\"False\",,,";
        // Every third one done on its due date.
        if (k % 3 == 0) csv += date;
        csv += k % 3 == 0 ? ",\"100\"" : ",\"0\"";
        csv += ",\"0:00\",\"0:00\",,,,,\"Notes\nof task ";
        csv += std::to_string(k);
        csv += "\"\r\n";
    }
    return csv;
}

TEST(ParallelReading, ExportInPiecesSameAsRowAfterRow) {
    test::Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    dir.write("notes.csv", export_with_notes(240));
    // Notes that read as rows: a piece taken to begin at one of them reads
    // a few items that are none before its rows are rows again.
    dir.write("lookalikes.csv", export_with_notes(240, [](int k, std::string& row) {
                  if (k % 2 == 0)
                      row = calendar_row(k, lookalike + "\n" + lookalike + "\n" + lookalike + "\n" + lookalike);
              }));
    // A fault late in the export is reported at its line.
    const std::string late_fault = export_with_notes(240, [](int k, std::string& row) {
        if (k == 200) row.replace(row.find("\"3:00:00 PM\""), 12, "\"3:77:00 PM\"");
    });
    dir.write("late-fault.csv", late_fault);
    dir.write("early-fault.csv", export_with_notes(240, [](int k, std::string& row) {
                  if (k == 5) row.replace(row.find("\"3:00:00 PM\""), 12, "\"3:77:00 PM\"");
              }));
    // The text ends at a Ctrl-Z a little after the middle.
    dir.write("ctrl-z.csv", export_with_notes(240, [](int k, std::string& row) {
                  if (k == 130) row += "\x1A";
              }));
    // The code page is told by the whole file, whichever piece holds the
    // first letter beyond ASCII: UTF-8 here, Windows-1252 where one byte of
    // the file is no UTF-8.
    dir.write("late-utf8.csv", export_with_notes(240, [](int k, std::string& row) {
                  if (k == 190) row.replace(row.find("Row"), 3, "Caf\xC3\xA9");
              }));
    dir.write("late-1252.csv", export_with_notes(240, [](int k, std::string& row) {
                  if (k == 20) row.replace(row.find("Row"), 3, "Caf\xC3\xA9");
                  if (k == 230) row.replace(row.find("Row"), 3, "Caf\xE9");
              }));
    // Rows of more fields than the header: no line begins a piece.
    dir.write("wide.csv", export_with_notes(240, [](int, std::string& row) { row.insert(row.size() - 2, ",extra"); }));
    // A quote that nothing closes runs to the end of the file.
    dir.write("unclosed.csv", export_with_notes(240, [](int k, std::string& row) {
                  if (k == 235) row.replace(row.find("\",\"Room"), 2, "");
              }));
    dir.write("tasks.csv", task_export_of(300));
    dir.write("short.csv", test::calendar_columns + calendar_row(1, "One"));
    dir.write("header.csv", test::calendar_columns);

    Outcome made = run_with(ParallelReading::never, dir, {dir.file("notes.csv")});
    ASSERT_EQ(made.status, 0) << made.err;
    dir.write("notes.adb", made.book);

    int faults = 0;
    for (const char* name :
         {"notes.csv", "lookalikes.csv", "late-fault.csv", "early-fault.csv", "ctrl-z.csv", "late-utf8.csv",
          "late-1252.csv", "wide.csv", "unclosed.csv", "tasks.csv", "short.csv", "header.csv"}) {
        for (const std::vector<std::string>& inputs :
             {std::vector<std::string>{dir.file(name)},
              {dir.file(name), dir.file("tasks.csv"), dir.file("notes.adb")}}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(inputs.size()) + " inputs");
            const Outcome one = same_every_way(dir, inputs);
            faults += one.status != 0;
        }
    }
    // Only the faults end their runs; a report names the line that its row
    // begins on.
    EXPECT_EQ(faults, 4);
    const std::string before = late_fault.substr(0, late_fault.find("\"Row 200\""));
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const std::string report = dir.file("late-fault.csv") + ":" + std::to_string(line) +
                               ": Syntax error in 'time': no such time!\n";
    const Outcome fault = run_with(ParallelReading::always, dir, {dir.file("late-fault.csv")});
    EXPECT_EQ(fault.err.substr(0, report.size()), report);
}

}  // namespace
}  // namespace velmorak

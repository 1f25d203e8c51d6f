// Books, and all exports but the largest, read on a thread of their own
// while the rest is read: the same run as reading every input one after the
// other. Each case runs three ways (one after the other, two threads forced,
// as the program decides) and every way must give the same status, the same
// standard output and message stream byte for byte, and the same book, or
// none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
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

// An export of `n` appointments, two a day, with a warning's worth of odd
// rows: a book made from it holds them all.
std::string export_of(int n, int first_day) {
    std::string csv = test::calendar_columns;
    for (int k = 0; k < n; ++k) {
        const int day = first_day + k / 2;
        // Appended piece by piece: GCC 12 warns of an overlap where a short
        // literal is put before a temporary string.
        std::string date = "\"";
        date += std::to_string(1 + day / 28 % 12);
        date += '/';
        date += std::to_string(1 + day % 28);
        date += '/';
        date += std::to_string(2001 + day / 336);
        date += '"';
        csv += "\"Meeting ";
        csv += std::to_string(k);
        csv += "\",";
        csv += date;
        csv += ',';
        csv += k % 2 ? "\"2:00:00 PM\"" : "\"9:30:00 AM\"";
        csv += ',';
        csv += date;
        csv += ",\"3:00:00 PM\",\"False\",\"False\",";
        csv += date;
        csv += ",\"9:00:00 AM\",,,,,,,\"Bring the notes\",";
        csv += k % 3 ? "\"Room 4\"" : "";
        csv += "\r\n";
    }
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
        const Outcome one = run_with(ParallelReading::never, dir, inputs);
        for (ParallelReading mode : {ParallelReading::always, ParallelReading::automatic}) {
            const Outcome two = run_with(mode, dir, inputs);
            EXPECT_EQ(two.status, one.status);
            EXPECT_EQ(two.out, one.out);
            EXPECT_EQ(two.err, one.err);
            EXPECT_TRUE(two.book == one.book);
        }
        for (std::size_t p = 0; (p = one.err.find("Eliminated duplicate record.\n", p)) != std::string::npos; ++p)
            ++eliminated;
    }
    // The first case alone finds all 600 items of both.csv in its books.
    EXPECT_GE(eliminated, 600);
}

}  // namespace
}  // namespace velmorak

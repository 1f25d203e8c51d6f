// The output book end to end: what a run writes, what a second run leaves
// out because the book already holds it, and runs that cannot write their
// book, which leave an existing output as it was and no temporary file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string task_header =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
    "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
    "\"Categories\",\"Companies\",\"Contacts\",\"Notes\"\r\n";

std::string task_row(const std::string& subject, const std::string& start, const std::string& due,
                     const std::string& notes) {
    return "\"" + subject + "\",\"" + start + "\",\"" + due + "\",\"False\",\"" + start +
           "\",\"9:00:00 AM\",,,,,,,,,\"" + notes + "\"\r\n";
}

const std::vector<std::string> names(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

TEST(Output, SecondRunLeavesOutWhatTheBookHolds) {
    ScratchDir dir;
    dir.write("TASKS.CSV", task_header + task_row("Pay rent", "1/2/24", "1/3/24", "by cheque") +
                               task_row("Call Bob", "1/1/24", "1/1/24", ""));
    Result r = run({"TASKS.CSV", "BOOK.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "got to lookup procedure\nCreated 2 records in the output file.\n");
    std::string book = dir.read("BOOK.ADB");
    EXPECT_EQ(book.size(), 29u + 44 + 44 + 15 + 6);  // header, two to-dos, a note, lookup

    // Everything already in the book: nothing to write.
    r = run({"TASKS.CSV", "BOOK.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling BOOK.ADB\nHandling TASKS.CSV\n");
    EXPECT_EQ(r.err,
              "Eliminated duplicate record.\nEliminated duplicate record.\n"
              "No non duplicate records to create.\n");
    EXPECT_EQ(dir.read("NEW.ADB"), "");

    // A new task beside the old ones: only it is written.
    dir.write("MORE.CSV", task_header + task_row("PAY RENT AGAIN", "1/2/24", "1/3/24", "") +
                              task_row("Pay", "1/2/24", "1/3/24", ""));
    r = run({"MORE.CSV", "BOOK.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "Eliminated duplicate record.\n"
              "got to lookup procedure\nCreated 1 records in the output file.\n");
    std::string written = dir.read("NEW.ADB");
    ASSERT_EQ(written.size(), 29u + 6 + 30 + 3 + 6);
    EXPECT_EQ(written.substr(29 + 6 + 27, 4), std::string("Pay\0", 4));
    EXPECT_EQ(dir.list(), names({"BOOK.ADB", "MORE.CSV", "NEW.ADB", "TASKS.CSV"}));
}

// The bundled exports give this book, checked by hand once: the five calendar
// items and four to-dos in date order, six of them with their note records.
TEST(Output, BundledExamples) {
    ScratchDir dir;
    const std::string calendar = std::string(VELMORAK_EXAMPLES) + "/calendar.csv";
    const std::string tasks = std::string(VELMORAK_EXAMPLES) + "/tasks.csv";
    Result r = run({calendar, tasks, "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling " + tasks + "\nHandling " + calendar + "\n");
    EXPECT_EQ(r.err, "got to lookup procedure\nCreated 9 records in the output file.\n");
    EXPECT_EQ(dir.read("NEW.ADB"), read_file(std::string(VELMORAK_FIXTURES) + "/output/example.adb"));
}

TEST(Output, WriteFailureKeepsTheOldBook) {
    ScratchDir dir;
    std::string rows;
    for (int k = 0; k < 50; ++k) rows += task_row("Task " + std::to_string(k), "1/2/24", "1/3/24", "");
    dir.write("TASKS.CSV", task_header + rows);
    dir.write("OUT.ADB", earlier_output());
    RunOptions opts;
    opts.fsize_limit = 1000;  // the new book needs more than 2000 bytes
    Result r = run({"TASKS.CSV", "OUT.ADB"}, dir.path(), opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Handling TASKS.CSV\n");
    EXPECT_EQ(r.err, "got to lookup procedure\nWrite error: File too large\n");
    EXPECT_EQ(dir.read("OUT.ADB"), earlier_output());
    EXPECT_EQ(dir.list(), names({"OUT.ADB", "TASKS.CSV"}));
}

TEST(Output, TooManyRecordsForOneBook) {
    ScratchDir dir;
    std::string csv = task_header;
    for (int k = 0; k < 32767; ++k) csv += task_row("T", "1/2/24", "1/2/24", "");
    dir.write("TASKS.CSV", csv);
    dir.write("OUT.ADB", earlier_output());
    Result r = run({"TASKS.CSV", "OUT.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Too many records for one appointment book: 32767 (at most 32766).\n");
    EXPECT_EQ(dir.read("OUT.ADB"), earlier_output());
    EXPECT_EQ(dir.list(), names({"OUT.ADB", "TASKS.CSV"}));
}

}  // namespace
}  // namespace velmorak::test

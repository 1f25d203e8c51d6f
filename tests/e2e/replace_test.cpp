// What velmorak may replace: only a book it wrote itself. Arguments in the
// wrong order (the palmtop's book named last, the output forgotten, an
// export named last) are refused before anything is created or announced,
// and every file stays byte for byte as it was; the weekly re-sync into the
// same NEW.ADB goes on working.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/exports.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

std::string appointment(const std::string& subject, const std::string& date) {
    return "\"" + subject + "\",\"" + date + "\",\"9:00:00 AM\",\"" + date +
           "\",\"10:00:00 AM\",\"False\",\"False\",\"" + date + "\",\"9:00:00 AM\",,,,,,,\"\",\"\"\r\n";
}

const std::string tasks =
    task_columns + "\"Call the bank\",\"1/2/24\",\"1/3/24\",\"False\",\"1/2/24\",\"9:00:00 AM\",,,,,,,,,\"\"\r\n";

// The palmtop's own book as its appointment book writes it: besides the
// items, a field definition record, and a lookup record with its index and
// the table behind it. It holds the appointment "Gym" of 2 January 2024,
// 9:00 to 10:00.
std::string palmtop_book() {
    std::string b("hcD\0", 4);
    b += std::string("\x00\x00\x19\x00\x00\x00", 6);  // header record
    b += std::string("\x02\x01\x32\x00\x00\x00\x03\x00", 8) + std::string(11, '\0');
    b += std::string("\x06\x00\x0E\x00\x00\x00", 6);  // a field definition
    b += std::string("\x01\x00\x00\x00\x1B\x00\x00\x00", 8);
    b += std::string("\x0B\x00\x27\x00\x00\x00", 6);  // data record
    b += std::string("\x21\x00\x1F\x00\x20\x00\x21\x00\xFF\xFF", 10);
    b += std::string("\xFF\xFF\xFF\xFF\x86\x7C\x00\x01", 8);
    b += std::string("\x1C\x02\x00\x00\x58\x02\x00\x00\x01", 9);
    b += std::string("Gym\0\0\0", 6);
    b += std::string("\x1F\x00\x12\x00\x00\x00", 6);  // lookup record and its index
    b += std::string("\x04\x00\x00\x00\x1D\x00\x00\x00\x2B\x00\x00\x00", 12);
    return b + std::string(64, '\x5A');  // the table behind it
}

struct Refusal {
    std::vector<std::string> args;
    std::string message;
    bool as_nobody = false;
};

// Runs each case in a directory holding `files` and checks that it is
// refused with its message before anything is announced, and that the
// directory holds exactly the files it held, byte for byte.
void expect_refused(const std::map<std::string, std::string>& files, const std::vector<Refusal>& cases) {
    ScratchDir dir;
    ::mkdir(dir.file("sub").c_str(), 0755);
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    ASSERT_EQ(::symlink("APPT.ADB", dir.file("link.adb").c_str()), 0);
    if (files.count("secret.adb")) ::chmod(dir.file("secret.adb").c_str(), 0);
    const auto before = dir.list();
    for (const auto& c : cases) {
        if (c.as_nobody && windows_build()) continue;  // wine runs as the user who made its prefix
        Result r = run(c.args, dir.path(), {.as_nobody = c.as_nobody});
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_EQ(r.err, usage(c.message)) << c.args.back();
        EXPECT_EQ(dir.list(), before) << c.args.back();
        for (const auto& [name, bytes] : files) EXPECT_EQ(dir.read(name), bytes) << c.args.back() << " " << name;
    }
}

const std::string export_name = "Output file must not be a CSV or ICS file.";
const std::string not_ours = "Output file exists and is not a book written by velmorak.";

TEST(Replace, OutputNamedLikeAnExport) {
    const std::map<std::string, std::string> files = {
        {"cal.csv", calendar_columns + appointment("Gym", "1/2/2024")},
        {"tasks.csv", tasks},
        {"APPT.ADB", palmtop_book()},
        {"NEW.ICS", earlier_output()},  // even a book of velmorak's
    };
    expect_refused(files,
                   {
                       {{"cal.csv", "tasks.csv"}, export_name},             // the output forgotten
                       {{"APPT.ADB", "cal.csv"}, export_name},              // an export named last
                       {{"cal.csv", "APPT.ADB", "Week.Csv"}, export_name},  // in any case, there or not
                       {{"cal.csv", "google.ics"}, export_name},
                       {{"cal.csv", "NEW.ICS"}, export_name},
                       {{"cal.csv", "sub/copy.csv.bak"}, export_name},  // anywhere in the name
                       {{"cal.csv", "old.ics.d/NEW"}, export_name},     // the directory part too
                       // The output being an input is told first.
                       {{"cal.csv", "tasks.csv", "tasks.csv"}, "Output file must not be one of the input files."},
                   });
}

TEST(Replace, ExistingFilesThatVelmorakDidNotWrite) {
    std::string cut = earlier_output();
    cut.resize(cut.size() - 6);  // no lookup record
    std::string phone_book = earlier_output();
    phone_book[4 + 6 + 2] = '\x33';  // the header of another kind of database
    const std::map<std::string, std::string> files = {
        {"cal.csv", calendar_columns + appointment("Gym", "1/2/2024")},
        {"APPT.ADB", palmtop_book()},
        {"letter.doc", "Dear Sir,\r\n"},
        {"tasks", tasks},                            // an export without its extension
        {"cut.adb", cut},                            // a book of velmorak's cut short
        {"tail.adb", earlier_output() + "x"},        // with bytes behind the lookup record
        {"signature.adb", std::string("hcD\0", 4)},  // no header record
        {"phone.adb", phone_book},
        {"secret.adb", earlier_output()},  // one that the user may not read
    };
    std::vector<Refusal> cases = {
        {{"cal.csv", "APPT.ADB"}, not_ours},  // the palmtop's book named last
        {{"cal.csv", "link.adb"}, not_ours},  // the same through a link
        {{"cal.csv", "letter.doc"}, not_ours},
        {{"cal.csv", "tasks"}, not_ours},
        {{"cal.csv", "cut.adb"}, not_ours},
        {{"cal.csv", "tail.adb"}, not_ours},
        {{"cal.csv", "signature.adb"}, not_ours},
        {{"cal.csv", "phone.adb"}, not_ours},
        {{"cal.csv", "secret.adb"}, not_ours, true},
        // Refused before its open would fail (a missing input is never reached).
        {{"gone.csv", "APPT.ADB"}, not_ours},
    };
    expect_refused(files, cases);
}

// An empty file (the output of a run with nothing new) and velmorak's own
// books are replaced; ".ADB" in a name counts before ".CSV", as it does for
// inputs.
TEST(Replace, WeeklyResync) {
    ScratchDir dir;
    dir.write("APPT.ADB", palmtop_book());
    dir.write("week1.csv", calendar_columns + appointment("Gym", "1/2/2024") + appointment("Dentist", "1/3/2024"));
    dir.write("week2.csv", calendar_columns + appointment("Gym", "1/2/2024") + appointment("Dentist", "1/3/2024") +
                               appointment("Piano", "1/9/2024"));
    dir.write("week3.csv", calendar_columns + appointment("Gym", "1/2/2024"));
    const std::string created1 = "got to lookup procedure\nCreated 1 records in the output file.\n";
    const std::string created2 = "got to lookup procedure\nCreated 2 records in the output file.\n";
    const std::string eliminated = "Eliminated duplicate record.\n";

    Result r = run({"week1.csv", "APPT.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, eliminated + created1);
    const std::string first = dir.read("NEW.ADB");

    r = run({"week2.csv", "APPT.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Handling APPT.ADB\nHandling week2.csv\n");
    EXPECT_EQ(r.err, eliminated + created2);
    const std::string second = dir.read("NEW.ADB");
    EXPECT_NE(second, first);
    r = run({"week2.csv", "APPT.ADB", "FRESH.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("FRESH.ADB"), second) << "the new week's book, as a fresh run writes it";

    // Nothing new: the empty book replaces the last one, and is replaced in turn.
    r = run({"week3.csv", "APPT.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, eliminated + "No non duplicate records to create.\n");
    EXPECT_EQ(dir.read("NEW.ADB"), "");
    r = run({"week1.csv", "APPT.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("NEW.ADB"), first);

    dir.write("week.adb.csv", second);
    r = run({"week1.csv", "APPT.ADB", "week.adb.csv"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("week.adb.csv"), first);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"APPT.ADB", "FRESH.ADB", "NEW.ADB", "week.adb.csv", "week1.csv",
                                                    "week2.csv", "week3.csv"}));
}

// A book of velmorak's with a note record is one of its books too.
TEST(Replace, BookWithNotes) {
    ScratchDir dir;
    dir.write("cal.csv", calendar_columns +
                             "\"Gym\",\"1/2/2024\",\"9:00:00 AM\",\"1/2/2024\",\"10:00:00 AM\",\"False\",\"False\","
                             "\"1/2/2024\",\"9:00:00 AM\",,,,,,,\"Bring a towel\",\"\"\r\n");
    Result r = run({"cal.csv", "NOTES.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string with_note = dir.read("NOTES.ADB");
    ASSERT_NE(with_note.find("Bring a towel"), std::string::npos);
    dir.write("cal.csv", calendar_columns + appointment("Gym", "1/2/2024"));
    r = run({"cal.csv", "NOTES.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("NOTES.ADB").find("Bring a towel"), std::string::npos);
}

}  // namespace
}  // namespace velmorak::test

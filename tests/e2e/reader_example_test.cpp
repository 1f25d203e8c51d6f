// The palmtop book bundled for the quick start: what it is made of, and
// that the quick start leaves out the two exported items it holds.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string examples = VELMORAK_EXAMPLES;

// The line of the bundled calendar export that starts with `subject`.
std::string row_of(const std::string& csv, const std::string& subject) {
    std::size_t at = csv.find("\n\"" + subject + "\",");
    if (at == std::string::npos) return "";
    return csv.substr(at + 1, csv.find('\n', at + 1) - at);
}

// examples/book.adb is what velmorak makes of these rows: a piano lesson
// that only the palmtop holds, and the dentist's appointment (with its note)
// and the spring holiday of the bundled calendar export, as they came over
// from an earlier export. Running this test after a change of the writer
// shows whether the bundled book must be made again:
//   velmorak book.csv examples/book.adb   (TZ=America/New_York)
TEST(ReaderExample, BundledBookIsMadeOfTheseRows) {
    const std::string calendar = read_file(examples + "/calendar.csv");
    const std::string header = calendar.substr(0, calendar.find('\n') + 1);
    const std::string dentist = row_of(calendar, "Dentist");
    const std::string holiday = row_of(calendar, "Spring holiday");
    ASSERT_NE(dentist, "");
    ASSERT_NE(holiday, "");
    ScratchDir dir;
    dir.write("book.csv", header +
                              "\"Piano lesson\",\"3/9/2027\",\"5:00:00 PM\",\"3/9/2027\",\"6:00:00 PM\",\"False\","
                              "\"True\",\"3/9/2027\",\"4:45:00 PM\",,,,,,\"Personal\",\"\",\"Mrs. Alvarez\",,"
                              "\"Normal\",\"False\",\"Normal\",\"2\"\r\n" +
                              dentist + holiday);
    Result r = run({"book.csv", "BOOK.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("BOOK.ADB"), read_file(examples + "/book.adb"));
}

TEST(ReaderExample, QuickStart) {
    ScratchDir dir;
    Result r = run({examples + "/calendar.csv", examples + "/tasks.csv", examples + "/book.adb", "NEW.ADB"},
                   dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling " + examples + "/book.adb\nHandling " + examples + "/tasks.csv\nHandling " + examples +
                         "/calendar.csv\n");
    EXPECT_EQ(r.err,
              "Eliminated duplicate record.\nEliminated duplicate record.\n"
              "got to lookup procedure\nCreated 7 records in the output file.\n");
}

}  // namespace
}  // namespace velmorak::test

// What a run maps: libical (and the ICU libraries behind it) only once an
// iCalendar input is read. glibc's dynamic loader names every library it
// maps, those the program loads itself included, when LD_DEBUG=files.
#include <gtest/gtest.h>

#include <string>

#include "support/exports.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

#ifdef VELMORAK_NO_ICAL
constexpr bool built_with_libical = false;
#else
constexpr bool built_with_libical = true;
#endif

TEST(Startup, LibicalMappedOnlyForIcsInputs) {
    if (windows_build() || !built_with_libical) GTEST_SKIP() << "this build reads no iCalendar input";
    ScratchDir dir;
    dir.write("export.csv", calendar_columns +
                                "\"Dentist\",\"3/14/2024\",\"9:00:00 AM\",\"3/14/2024\",\"9:30:00 AM\","
                                "\"False\",\"False\",\"3/14/2024\",\"8:45:00 AM\",,,,,,,,\r\n");
    dir.write("calendar.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak tests//EN\r\n"
              "BEGIN:VEVENT\r\nUID:1@test\r\nDTSTART:20240314T140000Z\r\nDTEND:20240314T143000Z\r\n"
              "SUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    dir.write("book.adb", earlier_output());
    RunOptions opts;
    opts.env = {{"LD_DEBUG", "files"}};
    struct Case {
        const char* input;
        bool maps_libical;
        const char* last_line;
    };
    const Case cases[] = {{"export.csv", false, "Created 1 records in the output file.\n"},
                          {"book.adb", false, "No non duplicate records to create.\n"},
                          {"calendar.ics", true, "Created 1 records in the output file.\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Result r = run({c.input, "NEW.ADB"}, dir.path(), opts);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("file=libical.so") != std::string::npos, c.maps_libical) << r.err;
        EXPECT_NE(r.err.find(c.last_line), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace velmorak::test

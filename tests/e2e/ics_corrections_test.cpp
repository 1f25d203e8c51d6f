// iCalendar files of other programs end to end: an Exchange invitation's
// zone named with a blank, and a file that libical has something to say
// about, which velmorak reports in its own words only.
#include <gtest/gtest.h>

#include <string>

#include "support/book_items.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

#ifdef VELMORAK_NO_ICAL
constexpr bool built_with_libical = false;
#else
constexpr bool built_with_libical = true;
#endif
#define SKIP_WITHOUT_LIBICAL() \
    if (windows_build() || !built_with_libical) GTEST_SKIP() << "this build reads no iCalendar input"

// The smallest form of an Exchange invitation as Thunderbird keeps it.
TEST(IcsCorrections, ZoneNamedWithABlank) {
    SKIP_WITHOUT_LIBICAL();
    ScratchDir dir;
    dir.write("invite.ics",
              "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTIMEZONE\nTZID: 1\nBEGIN:STANDARD\nDTSTART:16010101T030000\n"
              "TZOFFSETFROM:+0100\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\nBEGIN:VEVENT\nUID:x\n"
              "DTSTART;TZID= 1:20240108T110000\nDTEND;TZID= 1:20240108T120000\nSUMMARY:zone blank-one\nEND:VEVENT\n"
              "END:VCALENDAR\n");
    Result r = run({"invite.ics", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "got to lookup procedure\nCreated 1 records in the output file.\n");
    const auto items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].desc, "zone blank-one");
    EXPECT_EQ(items[0].stime, 5 * 60);
    EXPECT_EQ(items[0].etime, 6 * 60);
    EXPECT_EQ(items[0].day, 7);  // the 8th
}

// A calendar with stray END lines, of the kind libical has diagnostics for
// ("Encountered END before BEGIN"): velmorak's messages are all that the
// user sees, in their order, on a stream that works as before once the file
// is read.
TEST(IcsCorrections, LibraryDiagnosticsStayOut) {
    SKIP_WITHOUT_LIBICAL();
    ScratchDir dir;
    dir.write("odd.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:No start\r\n"
              "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART:20240230T090000\r\nSUMMARY:Leap\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20240315T090000\r\nSUMMARY:Kept\r\nEND:VEVENT\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n");
    dir.write("BAD.CSV", "not an export\r\n");
    Result r = run({"odd.ics", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling odd.ics\n");
    EXPECT_EQ(r.err, "WARNING: Event without start left out:\nNo start\n"
                     "WARNING: Event with an impossible date left out:\nLeap\n"
                     "got to lookup procedure\nCreated 1 records in the output file.\n");
    // A message after the calendar still reaches the stream.
    r = run({"BAD.CSV", "odd.ics", "NEW2.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Handling odd.ics\nHandling BAD.CSV\n");
    EXPECT_EQ(r.err, "WARNING: Event without start left out:\nNo start\n"
                     "WARNING: Event with an impossible date left out:\nLeap\n"
                     "Unrecognized file format. Aborting.\n");
}

}  // namespace
}  // namespace velmorak::test

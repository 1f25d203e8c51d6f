// iCalendar files end to end: the name decides the kind, the real exports
// of the corpus become books, and items a book holds already are left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/book_items.h"
#include "support/ics_runs.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string corpus = std::string(VELMORAK_CORPUS) + "/";

std::string created(int n) {
    return "got to lookup procedure\nCreated " + std::to_string(n) + " records in the output file.\n";
}

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak tests//EN\r\n" + body + "END:VCALENDAR\r\n";
}

TEST(IcsInput, UsageNamesIcsFiles) {
    ScratchDir dir;
    Result r = run({"only.ics"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage("Minimum of two files must be specified"));
    EXPECT_NE(r.err.find("CSV files are DOS comma seperated variable files from OUTLOOK\n"
                         "ICS files are iCalendar files from Google, Outlook and others\n"
                         "Both Calendar and Task type files are supported\n"),
              std::string::npos);
}

TEST(IcsInput, RefusedInputs) {
    SKIP_WITHOUT_LIBICAL();
    ScratchDir dir;
    dir.write("export.ics", "\"Subject\",\"Start Date\"\r\n\"Lunch\",\"1/5/2024\"\r\n");
    dir.write("vcard.ics", "BEGIN:VCARD\r\nFN:Someone\r\nEND:VCARD\r\n");
    struct Case {
        const char* input;
        std::string err;
    };
    const Case cases[] = {
        {"missing.ics", usage("Unable to open ICS input file.\nmissing.ics: No such file or directory")},
        {"export.ics", "Unrecognized file format. Aborting.\n"},
        {"vcard.ics", "Unrecognized file format. Aborting.\n"},
    };
    for (const Case& c : cases) {
        Result r = run({c.input, "NEW.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_EQ(r.out, std::string("Handling ") + c.input + "\n") << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
    }
}

TEST(IcsInput, KindByName) {
    SKIP_WITHOUT_LIBICAL();
    ScratchDir dir;
    const std::string ics = calendar(
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240315T090000\r\nSUMMARY:Dentist\r\n"
        "END:VEVENT\r\n");
    dir.write("cal.ics", ics);
    dir.write("Cal.Ics.txt", ics);
    dir.write("cal.csv.ics", ics);  // ".CSV" is tested before ".ICS"
    Result lower = run({"cal.ics", "NEW.ADB"}, dir.path());
    EXPECT_EQ(lower.status, 0);
    EXPECT_EQ(lower.err, created(1));
    Result inside = run({"Cal.Ics.txt", "NEW.ADB"}, dir.path());
    EXPECT_EQ(inside.status, 0);
    EXPECT_EQ(inside.out, "Handling Cal.Ics.txt\n");
    EXPECT_EQ(inside.err, created(1));
    Result csv = run({"cal.csv.ics", "NEW.ADB"}, dir.path());
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.err, "Unrecognized file format. Aborting.\n");
}

// Each file of the corpus against the palmtop's own book, with the clock set
// to about when it was exported.
TEST(IcsInput, RealExportsConvert) {
    SKIP_WITHOUT_LIBICAL();
    const struct {
        const char* file;
        const char* when;
        int records;
        const char* warning;
    } cases[] = {
        {"ms_timezones.ics", "2020-09-09 12:00:00", 137,
         "WARNING: Event without start left out:\nLog Yesterday's Jira time\n"},
        {"google-calendar-kiev-tz.ics", "2016-08-25 12:00:00", 4, ""},
        {"Office-2012-owa.ics", "2020-10-15 12:00:00", 90, ""},
        {"termine.ics", "2013-08-01 12:00:00", 1, ""},
        {"outlook12.ics", "2012-01-01 12:00:00", 1, ""},
    };
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string file = corpus + "ics/" + c.file;
        Result r = run({file, corpus + "adb/palmtop-appt.adb", "NEW.ADB"}, dir.path(), at_time(c.when));
        EXPECT_EQ(r.status, 0) << c.file;
        EXPECT_EQ(r.out, "Handling " + corpus + "adb/palmtop-appt.adb\nHandling " + file + "\n") << c.file;
        EXPECT_EQ(r.err, c.warning + created(c.records)) << c.file;
        EXPECT_EQ(items_of(dir.read("NEW.ADB")).size(), static_cast<std::size_t>(c.records)) << c.file;
    }

    // A few fields as written: New York time, calendar-day lengths.
    ScratchDir dir;
    Result r = run({corpus + "ics/termine.ics", corpus + "ics/outlook12.ics", "NEW.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].desc, "Messe Leipzig");
    EXPECT_EQ(items[0].state, 0x26);
    EXPECT_EQ(items[0].year, 112);
    EXPECT_EQ(items[0].month, 2);
    EXPECT_EQ(items[0].day, 4);
    EXPECT_EQ(items[0].duration, 3);
    EXPECT_EQ(items[1].desc, "Anfrage Familie Brunnhuber");
    EXPECT_EQ(items[1].state, 0x86);
    EXPECT_EQ(items[1].year, 113);
    EXPECT_EQ(items[1].month, 8);
    EXPECT_EQ(items[1].day, 11);
    EXPECT_EQ(items[1].stime, 150);  // 06:30 UTC
    EXPECT_EQ(items[1].etime, 360);
    EXPECT_EQ(items[1].duration, 0);
}

// Without any pinned clock: a daily series that began years ago and never
// ends gives the 1000 occurrences from 365 days before today on.
TEST(IcsInput, EndlessSeriesStopsAtTheLimit) {
    SKIP_WITHOUT_LIBICAL();
    ScratchDir dir;
    dir.write("daily.ics", calendar("BEGIN:VEVENT\r\nUID:d\r\nDTSTART;VALUE=DATE:20100101\r\nRRULE:FREQ=DAILY\r\n"
                                    "SUMMARY:Stand-up\r\nEND:VEVENT\r\n"));
    Result r = run({"daily.ics", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, created(1000));
}

// The export a calendar program writes again and again: the book made from
// an earlier one holds some of its items, which are left out.
TEST(IcsInput, ExportAgainstABookHoldingSomeOfItsItems) {
    SKIP_WITHOUT_LIBICAL();
    ScratchDir dir;
    const std::string dentist =
        "BEGIN:VEVENT\r\nUID:1\r\nDTSTART:20240315T140000Z\r\nDTEND:20240315T150000Z\r\nSUMMARY:Dentist\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    const std::string holiday =
        "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20240401\r\nDTEND;VALUE=DATE:20240403\r\n"
        "SUMMARY:Caf\xC3\xA9 au Louvre\r\nEND:VEVENT\r\n";
    const std::string weekly =
        "BEGIN:VEVENT\r\nUID:3\r\nDTSTART;TZID=Europe/Paris:20240305T180000\r\nDURATION:PT1H\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n";
    const std::string todo = "BEGIN:VTODO\r\nUID:4\r\nDUE;VALUE=DATE:20240320\r\nSUMMARY:Taxes\r\nEND:VTODO\r\n";
    dir.write("old.ics", calendar(dentist + holiday));
    dir.write("new.ics", calendar(dentist + holiday + weekly + todo));
    Result first = run({"old.ics", "BOOK.ADB"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, created(2));

    // The weekly series is in the window of a run in March 2024.
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
    Result r = run({"new.ics", "BOOK.ADB", "NEW.ADB"}, dir.path(), at_time("2024-03-01 12:00:00"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Eliminated duplicate record.\nEliminated duplicate record.\n" + created(4));
    const auto items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), 4u);
    // 18:00 in Paris is 12:00 in New York on 5 March, and 13:00 once New
    // York keeps summer time (from 10 March) and Paris does not yet.
    const char* descs[] = {"Choir", "Choir", "Choir", "Taxes"};
    const int days[] = {4, 11, 18, 19};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(items[k].desc, descs[k]) << k;
        EXPECT_EQ(items[k].day, days[k]) << k;
    }
    EXPECT_EQ(items[0].stime, 720);
    EXPECT_EQ(items[1].stime, 780);
    EXPECT_EQ(items[2].stime, 780);
    EXPECT_EQ(items[2].etime, 840);
    EXPECT_EQ(items[3].state, 0x14);
    EXPECT_EQ(items[3].duration, 1);
}

// The smallest form of an Exchange invitation as Thunderbird keeps it.
TEST(IcsInput, ZoneNamedWithABlank) {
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
TEST(IcsInput, LibraryDiagnosticsStayOut) {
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
    EXPECT_EQ(r.err,
              "WARNING: Event without start left out:\nNo start\n"
              "WARNING: Event with an impossible date left out:\nLeap\n"
              "got to lookup procedure\nCreated 1 records in the output file.\n");
    // A message after the calendar still reaches the stream.
    r = run({"BAD.CSV", "odd.ics", "NEW2.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Handling odd.ics\nHandling BAD.CSV\n");
    EXPECT_EQ(r.err,
              "WARNING: Event without start left out:\nNo start\n"
              "WARNING: Event with an impossible date left out:\nLeap\n"
              "Unrecognized file format. Aborting.\n");
}

}  // namespace
}  // namespace velmorak::test

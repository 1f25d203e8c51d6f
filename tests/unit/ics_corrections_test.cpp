// What real calendars of other programs bring and libical takes as it comes:
// zone names with blanks around them, dates that the calendar lacks, and
// repeat dates given as periods.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "ics/loader.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines, const std::string& uid = "e1") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
}

// A zone an hour ahead of UTC all year, under the name `tzid`.
std::string zone(const std::string& tzid) {
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
           "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\n"
           "END:STANDARD\r\nEND:VTIMEZONE\r\n";
}

// An item as "YYYY-MM-DD HH:MM-HH:MM days N desc".
std::string line(RECORD r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d-%02d:%02d days %d %s", test::date_of(r).c_str(), r->stime / 60,
                  r->stime % 60, r->etime / 60, r->etime % 60, r->duration, r->desc);
    return buf;
}

class IcsCorrections : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
    }

    std::vector<std::string> load(const std::string& text) {
        load_ics_records(test::store(), text, day_number(2024, 3, 1));
        std::vector<std::string> lines;
        for (RECORD r : test::oldest_first(test::store().cal_records)) lines.push_back(line(r));
        return lines;
    }

    test::Captured captured;
};

// Exchange invitations kept by Thunderbird name their zone "TZID= 1" where
// the VTIMEZONE says "TZID: 1": the same zone, 11:00 there being 05:00 in
// New York in January.
TEST_F(IcsCorrections, ZoneNamesWithoutTheirBlanks) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    } cases[] = {
        {"blank before, in both",
         calendar(zone(" 1") + event("DTSTART;TZID= 1:20240108T110000\r\nDTEND;TZID= 1:20240108T120000\r\n"
                                     "SUMMARY:zone blank-one\r\n")),
         "2024-01-08 05:00-06:00 days 0 zone blank-one"},
        {"blank only in the property",
         calendar(zone("Office") + event("DTSTART;TZID=\"  Office \":20240108T110000\r\nDTEND;TZID=Office:"
                                         "20240108T120000\r\nSUMMARY:office\r\n")),
         "2024-01-08 05:00-06:00 days 0 office"},
        {"blank only in the zone",
         calendar(zone("Office ") + event("DTSTART;TZID=Office:20240108T110000\r\nDTEND;TZID=Office:"
                                          "20240108T120000\r\nSUMMARY:office\r\n")),
         "2024-01-08 05:00-06:00 days 0 office"},
        {"a zone of the system's database",
         calendar(event("DTSTART;TZID= Europe/Berlin:20240108T110000\r\nDTEND;TZID=Europe/Berlin :20240108T120000"
                        "\r\nSUMMARY:berlin\r\n")),
         "2024-01-08 05:00-06:00 days 0 berlin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::reset_store();
        EXPECT_EQ(load(c.text), std::vector<std::string>{c.want});
    }
    EXPECT_EQ(captured.err, "");
}

// libical rolls 30 February into March; an export with such a date is
// refused, and an iCalendar item with one is left out with a warning.
TEST_F(IcsCorrections, ImpossibleDatesLeftOut) {
    const auto lines = load(calendar(
        event("DTSTART:20240230T110000\r\nDTEND:20240230T120000\r\nSUMMARY:thirtieth of February\r\n", "a") +
        event("DTSTART:20240430T110000\r\nDTEND:20240431T120000\r\nSUMMARY:ends on 31 April\r\n", "b") +
        "BEGIN:VTODO\r\nUID:c\r\nDTSTART;VALUE=DATE:20230220\r\nDUE;VALUE=DATE:20230229\r\nSUMMARY:due 29 February"
        " 2023\r\nEND:VTODO\r\n" +
        event("DTSTART:20240431T090000\r\nDTEND:20240431T100000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:daily\r\n",
              "d") +
        event("DTSTART:20240229T110000\r\nDTEND:20240229T120000\r\nSUMMARY:leap day\r\n", "e") +
        event("DTSTART;VALUE=DATE:20240000\r\nSUMMARY:month 0\r\n", "f")));
    EXPECT_EQ(lines, std::vector<std::string>{"2024-02-29 11:00-12:00 days 0 leap day"});
    EXPECT_EQ(captured.err,
              "WARNING: Event with an impossible date left out:\nthirtieth of February\n"
              "WARNING: Event with an impossible date left out:\nends on 31 April\n"
              "WARNING: Event with an impossible date left out:\ndue 29 February 2023\n"
              "WARNING: Event with an impossible date left out:\ndaily\n"
              "WARNING: Event with an impossible date left out:\nmonth 0\n");
}

// An RDATE given as a period lasts as its period says; the master's other
// occurrences last as the master does.
TEST_F(IcsCorrections, RepeatDatesAsPeriods) {
    const auto lines = load(calendar(
        event("DTSTART:20240304T090000\r\nDTEND:20240304T100000\r\nSUMMARY:review\r\n"
              "RDATE;VALUE=PERIOD:20240305T140000/20240305T170000,20240306T080000/PT30M,20240307T220000/PT4H\r\n"
              "RDATE:20240308T090000\r\n")));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2024-03-04 09:00-10:00 days 0 review",
                         "2024-03-05 14:00-17:00 days 0 review",
                         "2024-03-06 08:00-08:30 days 0 review",
                         "2024-03-07 22:00-02:00 days 1 review",
                         "2024-03-08 09:00-10:00 days 0 review",
                     }));
    EXPECT_EQ(captured.err, "");
}

}  // namespace
}  // namespace velmorak

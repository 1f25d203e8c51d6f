// Real iCalendar exports: Exchange with Windows zone names, Google with an
// override before its master, Outlook on the web without VTIMEZONE, Google
// with CRLF and folded lines, Outlook 2007 with a multi-day all-day event.
// Each is read with "today" pinned near the time it was exported, so that
// its repeating events fall into the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "ics/loader.h"
#include "platform/clock.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

const std::string corpus = std::string(VELMORAK_CORPUS) + "/ics/";

class IcsCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
    }
    // The items of one file, oldest first.
    std::vector<RECORD> load(const std::string& name, int year, int month, int day) {
        std::string bytes;
        EXPECT_TRUE(read_ics_file(corpus + name, bytes)) << name;
        load_ics_records(test::store(), bytes, day_number(year, month, day));
        return test::oldest_first(test::store().cal_records);
    }
    test::Captured captured;
};

using test::date_of;

std::map<std::string, int> count_by_desc(const std::vector<RECORD>& items) {
    std::map<std::string, int> n;
    for (RECORD r : items) ++n[r->desc];
    return n;
}

TEST_F(IcsCorpus, ExchangeWithWindowsZoneNames) {
    const auto items = load("ms_timezones.ics", 2020, 9, 9);
    // Its DTSTART is damaged ("TZID=\"W. Europe Standard Time:2020...\""),
    // so libical drops it.
    EXPECT_EQ(captured.err, "WARNING: Event without start left out:\nLog Yesterday's Jira time\n");
    ASSERT_EQ(items.size(), 137u);
    EXPECT_EQ(count_by_desc(items),
              (std::map<std::string, int>{
                  {"test", 1}, {"Not the actual summary 1", 1}, {"Not the actual summary either", 135}}));
    // 9:00 in W. Europe (summer time, UTC+2) is 3:00 in New York.
    EXPECT_STREQ(items[0]->desc, "test");
    EXPECT_EQ(date_of(items[0]), "2020-09-10");
    EXPECT_EQ(items[0]->stime, 180);
    EXPECT_EQ(items[0]->etime, 210);
    EXPECT_STREQ(items[0]->note, "test new event 1");
    EXPECT_STREQ(items[0]->location, "");
    // 8:30 Pacific is 11:30 Eastern.
    EXPECT_EQ(items[1]->stime, 690);
    EXPECT_EQ(items[1]->etime, 750);
    // The weekly series on Tu, Th, Fr, Su from 7 July 2020 to 9 March 2021
    // at 12:00 Pacific, less its six EXDATEs.
    RECORD first = items[2];
    EXPECT_EQ(date_of(first), "2020-07-07");
    EXPECT_EQ(first->stime, 900);
    EXPECT_EQ(first->state, 0x86);
    EXPECT_STREQ(first->location, "https://bluejeans.com/7999979999");
    EXPECT_EQ(date_of(items.back()), "2021-03-09");
    for (RECORD r : items) {
        const std::string d = date_of(r);
        for (const char* ex : {"2020-07-21", "2020-07-23", "2020-07-28", "2020-08-13", "2020-08-25", "2020-09-03"})
            EXPECT_NE(d, ex) << "excluded date present";
    }
}

TEST_F(IcsCorpus, GoogleOverrideBeforeItsMaster) {
    const auto items = load("google-calendar-kiev-tz.ics", 2016, 8, 25);
    ASSERT_EQ(items.size(), 4u);
    const char* descs[] = {"repeated", "bla bla", "repeated", "repeated"};
    const char* dates[] = {"2016-08-25", "2016-08-26", "2016-08-27", "2016-08-28"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_STREQ(items[k]->desc, descs[k]) << k;
        EXPECT_EQ(date_of(items[k]), dates[k]) << k;
        EXPECT_EQ(items[k]->stime, 420) << k;  // 14:00 in Kiev (UTC+3)
        EXPECT_EQ(items[k]->etime, 480) << k;
        EXPECT_STREQ(items[k]->note, "") << k;
    }
    EXPECT_EQ(captured.err, "");
    test::reset_store();
    // 365 days after its last occurrence that one is still in the window;
    // a day later none is.
    const auto late = load("google-calendar-kiev-tz.ics", 2017, 8, 28);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(date_of(late[0]), "2016-08-28");
    test::reset_store();
    EXPECT_TRUE(load("google-calendar-kiev-tz.ics", 2017, 8, 29).empty());
}

TEST_F(IcsCorpus, OutlookOnTheWebWithoutZones) {
    const auto items = load("Office-2012-owa.ics", 2020, 10, 15);
    // libical drops the blank that begins each SUMMARY. The display names
    // of its zones are unknown, so its times are read as
    // local times; the weekly series starts on a Monday that its rule
    // (Thursdays and Fridays) does not give, which counts as its first one.
    ASSERT_EQ(items.size(), 90u);
    EXPECT_EQ(count_by_desc(items),
              (std::map<std::string, int>{{"TEST Syd", 1}, {"TEST", 1}, {"TEST 3", 1}, {"TEST2", 87}}));
    for (RECORD r : items) {
        EXPECT_EQ(r->stime, 810);
        EXPECT_EQ(r->etime, 900);
    }
    EXPECT_EQ(date_of(items[3]), "2020-11-02");
    EXPECT_EQ(date_of(items[4]), "2020-11-05");
    EXPECT_EQ(date_of(items.back()), "2021-08-27");
}

TEST_F(IcsCorpus, GoogleWithCrlfAndFoldedLines) {
    const auto items = load("termine.ics", 2013, 8, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->desc, "Anfrage Familie Brunnhuber");
    EXPECT_EQ(date_of(items[0]), "2013-09-12");
    EXPECT_EQ(items[0]->stime, 150);  // 06:30 UTC
    EXPECT_EQ(items[0]->etime, 360);
    EXPECT_EQ(items[0]->timestamp, timestamp_of(113, 8, 11, 150));
}

TEST_F(IcsCorpus, OutlookMultiDayAllDayEvent) {
    const auto items = load("outlook12.ics", 2012, 1, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_STREQ(items[0]->desc, "Messe Leipzig");
    EXPECT_EQ(date_of(items[0]), "2012-03-05");
    EXPECT_EQ(items[0]->duration, 3);  // 5 to 8 March; the 9th is exclusive
    EXPECT_EQ(items[0]->state, 0x26);
    EXPECT_EQ(items[0]->stime, -1);
    EXPECT_EQ(items[0]->timestamp, timestamp_of(112, 2, 4, 0));
}

}  // namespace
}  // namespace velmorak

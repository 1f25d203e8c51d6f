// The calendar functions: leap years, month lengths, day numbers and their
// inverse. Known day numbers: 1 January 1970 is day 0, 1 January 2000 is
// 10957 (30 years of 365 days and 7 leap days), 1 January 2100 is 47482
// (4102444800 seconds of the Unix clock), 1 January 1900 is -25567.
#include <gtest/gtest.h>

#include "calendar/calendar.h"

namespace velmorak {
namespace {

TEST(Calendar, LeapYearsAndMonthLengths) {
    struct Case {
        int year, month, days;
    } cases[] = {
        {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28}, {2100, 2, 28}, {1996, 2, 29},
        {2023, 1, 31}, {2023, 4, 30}, {2023, 6, 30}, {2023, 7, 31}, {2023, 9, 30}, {2023, 12, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_TRUE(leap_year(2000));
    EXPECT_FALSE(leap_year(1900));
    EXPECT_FALSE(leap_year(2100));
    EXPECT_TRUE(leap_year(1904));
    EXPECT_FALSE(leap_year(2023));
}

TEST(Calendar, KnownDayNumbers) {
    struct Case {
        int year, month, day;
        std::int32_t number;
    } cases[] = {
        {1970, 1, 1, 0},       {1969, 12, 31, -1},  {1970, 3, 1, 59},     {2000, 1, 1, 10957},
        {2000, 2, 29, 11016},  {2000, 3, 1, 11017}, {1900, 1, 1, -25567}, {1900, 3, 1, -25508},
        {2099, 12, 31, 47481}, {2100, 1, 1, 47482}, {2100, 3, 1, 47541},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(day_number(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
        const CivilDate d = date_of_day(c.number);
        EXPECT_EQ(d.year, c.year) << c.number;
        EXPECT_EQ(d.month, c.month) << c.number;
        EXPECT_EQ(d.day, c.day) << c.number;
    }
    // A day past the end of a month counts on into the next one.
    EXPECT_EQ(day_number(2023, 2, 29), day_number(2023, 3, 1));
}

// Walking the palmtop's years day by day, each day number is one more than
// the day before's, and the inverse gives the date back.
TEST(Calendar, EveryDayOfThePalmtopsYears) {
    std::int32_t expected = day_number(1900, 1, 1);
    for (int year = 1900; year <= 2099; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= days_in_month(year, month); ++day, ++expected) {
                ASSERT_EQ(day_number(year, month, day), expected) << year << "-" << month << "-" << day;
                const CivilDate d = date_of_day(expected);
                ASSERT_TRUE(d.year == year && d.month == month && d.day == day) << expected;
            }
    EXPECT_EQ(expected, 47482);
}

}  // namespace
}  // namespace velmorak

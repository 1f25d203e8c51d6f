// Day or month first in slash dates, from the locale's date format.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/date_order.h"

namespace velmorak {
namespace {

TEST(DateOrder, FromTheFormat) {
    const struct {
        const char* format;
        bool day_first;
    } cases[] = {
        {"%m/%d/%y", false},  // C, en_US
        {"%d/%m/%y", true},   // en_GB
        {"%d/%m/%Y", true},   // fr_FR
        {"%d.%m.%Y", true},   // de_DE
        {"%Y-%m-%d", false},  // sv_SE: year, month, day
        {"%Y/%m/%d", false},  // ja_JP
        {"%e %B %Y", true},  {"%b %e, %Y", false}, {"%Od/%Om/%Y", true}, {"%D", false},
        {"%F", false},       {"", false},          {"%", false},
    };
    for (const auto& c : cases) EXPECT_EQ(day_before_month(c.format), c.day_first) << c.format;
}

// Sets LC_TIME for one test and puts back the C locale afterwards.
class LocaleTime : public ::testing::Test {
protected:
    void TearDown() override { std::setlocale(LC_TIME, "C"); }
    bool use(const char* name) { return std::setlocale(LC_TIME, name) != nullptr; }
};

TEST_F(LocaleTime, FromTheLocale) {
    ASSERT_TRUE(use("C"));
    EXPECT_FALSE(slash_dates_day_first());
    ASSERT_TRUE(use("POSIX"));
    EXPECT_FALSE(slash_dates_day_first());
    if (!use("en_GB.UTF-8")) GTEST_SKIP() << "locale en_GB.UTF-8 is not installed (.ci/run generates it)";
    EXPECT_TRUE(slash_dates_day_first());
    if (!use("en_US.UTF-8")) GTEST_SKIP() << "locale en_US.UTF-8 is not installed (.ci/run generates it)";
    EXPECT_FALSE(slash_dates_day_first());
}

}  // namespace
}  // namespace velmorak

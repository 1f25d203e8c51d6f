// The local calendar behind the export loaders: the local-time
// conversion of alarm leads, and its per-day cache, which must give the very
// seconds the C library gives, on the days the clock is moved as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "calendar/calendar.h"
#include "csv_helpers.h"
#include "platform/clock.h"

namespace velmorak {
namespace {

std::tm at(int year, int month, int day, int hour, int min, int sec = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

TEST(LocalSeconds, KnowsTheDaylightSavingChanges) {
    test::pin_zone("America/New_York");
    // A day before the spring change is 23 hours, before the fall change 25.
    EXPECT_EQ(local_seconds(at(2020, 3, 8, 9, 0)) - local_seconds(at(2020, 3, 7, 9, 0)), 23 * 3600);
    // Midnight to 9:00 on the day the clocks go back at 2:00 is ten hours.
    EXPECT_EQ(local_seconds(at(2020, 11, 1, 9, 0)) - local_seconds(at(2020, 11, 1, 0, 0)), 10 * 3600);
    EXPECT_EQ(local_seconds(at(2020, 11, 1, 9, 0)) - local_seconds(at(2020, 10, 31, 9, 0)), 25 * 3600);
    EXPECT_EQ(local_seconds(at(2020, 1, 1, 0, 0)), 1577854800);
    // Only the six fields are input: a stale daylight-saving flag is ignored.
    std::tm summer = at(2020, 7, 1, 12, 0);
    summer.tm_isdst = 0;
    summer.tm_wday = 5;
    EXPECT_EQ(local_seconds(summer), 1593619200);
    // A time shown twice, in the hour the clocks go back, is taken in the
    // offset of noon of its day, winter time here (6:30 UTC), whatever was
    // converted before it.
    for (const std::tm& before : {at(2020, 7, 1, 12, 0), at(2020, 1, 15, 12, 0)}) {
        local_seconds(before);
        EXPECT_EQ(local_seconds(at(2020, 11, 1, 1, 30)), 1604212200);
    }
}

TEST(LocalClock, GivesTheSameSecondsAsTheLibrary) {
    const char* zones[] = {"America/New_York", "Europe/London", "Australia/Lord_Howe", "America/Sao_Paulo", "UTC"};
    const int times[][2] = {{0, 0}, {0, 30}, {1, 0}, {1, 59}, {2, 0}, {2, 30}, {3, 0}, {12, 0}, {23, 0}, {23, 59}};
    for (const char* zone : zones) {
        test::pin_zone(zone);
        LocalClock clock;
        // 2018 and 2019: Sao Paulo still moved its clock at midnight then,
        // Lord Howe moves it by half an hour.
        for (int dn = day_number(2018, 1, 1); dn <= day_number(2019, 12, 31); ++dn) {
            std::time_t noon = static_cast<std::time_t>(dn) * 86400 + 43200;
            std::tm date{};
            gmtime_r(&noon, &date);
            for (const auto& hm : times) {
                std::tm t = at(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, hm[0], hm[1]);
                ASSERT_EQ(clock.seconds(t), local_seconds(t))
                    << zone << " " << date.tm_year + 1900 << "-" << date.tm_mon + 1 << "-" << date.tm_mday << " "
                    << hm[0] << ":" << hm[1];
            }
        }
        // The same days again in no order, and days of years that the
        // clock keeps apart from 1900 to 2099, each asked for twice.
        std::mt19937 rng(20);
        std::vector<std::tm> again;
        for (int dn = day_number(2018, 1, 1); dn <= day_number(2019, 12, 31); dn += 3) {
            std::time_t noon = static_cast<std::time_t>(dn) * 86400 + 43200;
            std::tm date{};
            gmtime_r(&noon, &date);
            again.push_back(at(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, 9, 15));
        }
        for (const std::tm& t : {at(1899, 12, 31, 9, 15), at(2100, 1, 1, 9, 15), at(2150, 6, 30, 9, 15),
                                 at(1900, 1, 1, 9, 15), at(2099, 12, 31, 9, 15)}) {
            again.push_back(t);
            again.push_back(t);
        }
        std::shuffle(again.begin(), again.end(), rng);
        for (const std::tm& t : again)
            ASSERT_EQ(clock.seconds(t), local_seconds(t))
                << zone << " " << t.tm_year + 1900 << "-" << t.tm_mon + 1 << "-" << t.tm_mday;
        // Fields out of their ranges go to the library as they are.
        std::tm odd = at(2019, 2, 31, 25, 61);
        EXPECT_EQ(clock.seconds(odd), local_seconds(odd)) << zone;
    }
}

// A clock for threads converts a whole year when a day of it is first asked
// for; its copies, each on a thread of its own and asking for the days in no
// order, give the library's seconds, Feb 31 and the like included.
TEST(LocalClock, CopiesOnThreadsGiveTheSameSecondsAsTheLibrary) {
    for (const char* zone : {"America/New_York", "America/Sao_Paulo", "Australia/Lord_Howe"}) {
        test::pin_zone(zone);
        std::vector<std::tm> times;
        for (int year = 2016; year <= 2019; ++year)
            for (int month = 1; month <= 12; ++month)
                for (int mday = 1; mday <= 31; ++mday)
                    for (const int hour : {0, 1, 2, 12, 23}) times.push_back(at(year, month, mday, hour, 30));
        std::shuffle(times.begin(), times.end(), std::mt19937(7));
        const LocalClock clock(true);
        constexpr int threads = 4;
        std::vector<int> wrong(threads, 0);
        std::vector<std::thread> running;
        for (int k = 0; k < threads; ++k)
            running.emplace_back([&, k] {
                LocalClock copy = clock;
                for (std::size_t i = static_cast<std::size_t>(k); i < times.size(); i += threads)
                    if (copy.seconds(times[i]) != local_seconds(times[i])) ++wrong[static_cast<std::size_t>(k)];
            });
        for (std::thread& t : running) t.join();
        EXPECT_EQ(wrong, std::vector<int>(threads, 0)) << zone;
    }
    test::pin_zone("America/New_York");
}

struct StreamCase {
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(TextStream, DropsCarriageReturnsAndEndsAtControlZ) {
    const StreamCase cases[] = {
        {"a\r\nb\rc\n\r\r\nlast", {"a\n", "bc\n", "\n", "last"}},
        {"one\n\x1a"
         "two\n",
         {"one\n"}},
        {"half\x1a line\n", {"half"}},
        {"\x1a", {}},
        {"", {}},
        {"\r\r\r", {}},
        {std::string("nul\0in\n", 7), {std::string("nul\0in\n", 7)}},  // the stream keeps every other byte
    };
    for (const StreamCase& c : cases) {
        auto stream = TextStream::from_bytes(c.bytes);
        std::vector<std::string> lines;
        std::string line;
        while (stream->read_line(line)) {
            lines.push_back(line);
            line.clear();
        }
        EXPECT_EQ(lines, c.lines) << c.bytes;
        EXPECT_FALSE(stream->read_line(line));
    }
}

// A file read block by block gives the same lines, with lines and carriage
// returns across the block boundaries.
TEST(TextStream, ReadsAFileAcrossItsBlocks) {
    std::string bytes;
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    while (bytes.size() < 900 * 1024) {
        const std::uint32_t r = next();
        const std::size_t len = (r >> 8) % 5 == 0 ? 70000 : (r >> 12) % 200;
        bytes.append(len, static_cast<char>('a' + (r >> 16) % 26));
        bytes += (r >> 20) % 3 == 0 ? "\n" : "\r\n";
    }
    bytes.append(300 * 1024, '\r');  // a block of nothing but carriage returns
    bytes +=
        "after\r\n\x1a"
        "beyond the end\n";

    std::string expected_text;
    for (char c : bytes.substr(0, bytes.find('\x1a')))
        if (c != '\r') expected_text += c;
    std::vector<std::string> expected;
    for (std::size_t from = 0; from < expected_text.size();) {
        std::size_t nl = expected_text.find('\n', from);
        std::size_t end = nl == std::string::npos ? expected_text.size() : nl + 1;
        expected.push_back(expected_text.substr(from, end - from));
        from = end;
    }

    test::Scratch dir;
    dir.write("stream.csv", bytes);
    auto stream = TextStream::open_file(dir.file("stream.csv"));
    ASSERT_NE(stream, nullptr);
    std::vector<std::string> lines;
    std::string line;
    while (stream->read_line(line)) {
        lines.push_back(line);
        line.clear();
    }
    stream->close();
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected);
    EXPECT_EQ(lines.back(), "after\n");
}

}  // namespace
}  // namespace velmorak

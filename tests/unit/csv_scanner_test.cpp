// The field readers of Outlook exports: times, dates in their four forms,
// flags, texts with both escapes and continuation lines, and every syntax
// report with its locator line.
#include <gtest/gtest.h>

#include <cstring>

#include "csv_helpers.h"
#include "platform/clock.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using test::fatal_of;
using test::RowInput;

// The expected result is in minutes after midnight; seconds are read but do not count, so 23:59:59
// gives 1439.
struct TimeCase {
    const char* line;
    int minutes;
    const char* rest;  // where the cursor is left
};

TEST(GetTime, ReadsTwelveAndTwentyFourHourTimes) {
    test::Captured scope;
    // 12 AM is hour 0 and 12 PM stays 12, so 12:15 AM gives 15 and 12:30 PM gives 750. Other PM
    // hours gain 12: 9:00 PM is 21 * 60 = 1260. Without a capital A or P the hour is taken as a
    // 24-hour one, which is why "pm" in small letters leaves 9:00 at 540.
    const TimeCase cases[] = {
        {"\"12:00:00 AM\",x", 0, "x"},
        {"\"12:30:00 PM\",x", 750, "x"},
        {"\"1:05:00 PM\",x", 785, "x"},
        {"\"11:59:00 PM\",x", 1439, "x"},
        {"\"9:00:00 AM\",x", 540, "x"},
        {"\"9:00:00 pm\",x", 540, "x"},  // only capitals count
        {"\"14:30:00\",x", 870, "x"},
        {"\"12:15:00\",x", 735, "x"},
        {"\"9:00 AM\",x", 540, "x"},  // seconds left out
        {"\"9:00 PM\",x", 1260, "x"},
        {"\"12:00 PM\",x", 720, "x"},
        {"\"0:30AM\",x", 30, "x"},
        {"\" 9: 05:00 PM\",x", 1265, "x"},  // blanks before numbers
        {"\"9:00:00\tPM\",x", 1260, "x"},   // a tab before the letter
        {"\"12:15\tAM\",x", 15, "x"},
        {"\"23:59:59\",x", 1439, "x"},
        {"\"6:00:00 AM and more\",x", 360, "x"},  // nothing after the letter is read
        {"\"06:00:00\"\n", 360, "\n"},            // never past the row's newline
        {"\"8:00:00 AM\"", 480, ""},
        {"\"8:00:00 AM\",,x", 480, ",x"},  // only one comma is passed
    };
    for (const TimeCase& c : cases) {
        // A new row for every case, because get_time moves the cursor and the check of the rest
        // depends on where it began.
        RowInput in(c.line);
        EXPECT_EQ(get_time(in.row), c.minutes) << c.line;
        EXPECT_EQ(in.rest(), c.rest) << c.line;
    }
}

// The fields follow std::tm: years since 1900, months from 0, days from 1. 12/31/99 is thus 99,
// 11, 31.
struct DateCase {
    const char* field;
    int tm_year, tm_mon, tm_mday;
};

// Reads the quoted field before ",x": the date as the case gives it, the
// time of day left as it was, the cursor after the comma.
void expect_date(const DateCase& c, bool day_first = false) {
    // The arguments are the row, the export's lines after it, and whether slash dates are read day
    // first.
    RowInput in(std::string("\"") + c.field + "\",x", "", day_first);
    std::tm tm{};
    // A marker: get_date may write the date but must leave the hour, so the 7 has to be there
    // afterwards.
    tm.tm_hour = 7;
    get_date(in.row, &tm);
    EXPECT_EQ(tm.tm_year, c.tm_year) << c.field;
    EXPECT_EQ(tm.tm_mon, c.tm_mon) << c.field;
    EXPECT_EQ(tm.tm_mday, c.tm_mday) << c.field;
    EXPECT_EQ(tm.tm_hour, 7) << c.field;
    EXPECT_EQ(in.rest(), "x") << c.field;
}

TEST(GetDate, ReadsTheFourFormsAndTheYearRules) {
    test::Captured scope;
    // The year rules by value: 0 to 69 belong to the 2000s (69 gives 169), 70 to 99 to the 1900s,
    // 100 to 199 are taken as years since 1900 (150 is 2050), and 1900 to 2099 are full years.
    // 0069-1-5 is read year first for its four digits, but its value of 69 still follows the first
    // rule and gives 169.
    const DateCase cases[] = {
        {"12/31/99", 99, 11, 31},
        {"1/1/00", 100, 0, 1},
        {"1/1/69", 169, 0, 1},
        {"1/1/70", 70, 0, 1},
        {"7/4/1999", 99, 6, 4},
        {"1/5/2024", 124, 0, 5},  // what current Outlooks write
        {"3/4/150", 150, 2, 4},   // years since 1900
        {"1/1/199", 199, 0, 1},
        {"1/1/1900", 0, 0, 1},
        {"12/31/2099", 199, 11, 31},
        {"2/29/2000", 100, 1, 29},
        {"2/29/2024", 124, 1, 29},
        {" 1/ 5/ 2024", 124, 0, 5},
        {"01/05/2024 0:00:00", 124, 0, 5},  // what follows the year is not read
        {"7.11.2023", 123, 10, 7},          // day.month.year
        {"21-4-2020", 120, 3, 21},          // day-month-year
        {"5-1-99", 99, 0, 5},
        {"2023-11-07", 123, 10, 7},  // year-month-day
        {"0069-1-5", 169, 0, 5},     // four digits make it year first
    };
    for (const DateCase& c : cases) expect_date(c);
}

// Slash dates read day first when the loader has decided so, whatever the
// locale; the other forms stay as they are.
TEST(GetDate, DayFirstSlashDates) {
    test::Captured scope;
    // 3/4/2024 becomes 3 April, so month 3 counted from 0. The dotted, dashed and year-first dates
    // give the same result as without the switch.
    const DateCase cases[] = {
        {"3/4/2024", 124, 3, 3},   {"13/1/2024", 124, 0, 13}, {"29/2/2000", 100, 1, 29},  {"1/12/99", 99, 11, 1},
        {"7.11.2023", 123, 10, 7}, {"21-4-2020", 120, 3, 21}, {"2023-11-07", 123, 10, 7},
    };
    for (const DateCase& c : cases) expect_date(c, true);
    // Day first is binding: 12/31/2024 would need a month 31, and it is reported instead of being
    // tried the other way round.
    const std::string error = test::fatal_of([] {
        RowInput in("\"12/31/2024\",x", "", true);
        std::tm tm{};
        get_date(in.row, &tm);
    });
    EXPECT_EQ(error, "Syntax error in 'date': no such date!\n\"12/31/2024<***HERE***>\",x");
}

TEST(GetDate, BareEmptyFieldIsTodayAndLeavesTheTimeOfDay) {
    test::Captured scope;
    test::pin_zone("America/New_York");
    std::tm before{};
    // The day is read before and after the call, since midnight may pass in between; the result
    // has to equal one of the two.
    local_today(before);
    RowInput in(",x");
    std::tm tm{};
    // Values other than zero, so that clearing the whole struct would be noticed.
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 7;
    get_date(in.row, &tm);
    std::tm after{};
    local_today(after);
    // Taken between the two readings of the clock (they differ only at midnight).
    const bool is_before = tm.tm_year == before.tm_year && tm.tm_mon == before.tm_mon && tm.tm_mday == before.tm_mday;
    const bool is_after = tm.tm_year == after.tm_year && tm.tm_mon == after.tm_mon && tm.tm_mday == after.tm_mday;
    EXPECT_TRUE(is_before || is_after);
    // Keeps the comparison from passing on nothing: had the clock left all three structs at zero,
    // they would be equal too. 125 is the year 2025.
    EXPECT_GE(tm.tm_year, 125);
    EXPECT_EQ(tm.tm_hour, 5);
    EXPECT_EQ(tm.tm_min, 6);
    EXPECT_EQ(tm.tm_sec, 7);
    EXPECT_EQ(in.rest(), "x");
}

struct FlagCase {
    const char* line;
    int value;
};

// A flag is 1 when its whole value, without blanks around it and whatever its case, is one of the
// known words True, Ein, Vrai or Waar. A first letter is not enough: "T" and "Trueish" give 0, and
// so does "Onwaar", though it ends in a known word. Unknown words and empty fields are 0 as well
// and not an error.
TEST(GetFlag, TrueIsAValueBeginningWithT) {
    test::Captured scope;
    const FlagCase cases[] = {
        {"\"True\",x", 1},   {"\"true\",x", 1}, {"\"TRUE\",x", 1},    {"\" True \",x", 1}, {"\"Ein\",x", 1},
        {"\"ein\",x", 1},    {"\"Vrai\",x", 1}, {"\"VRAI\",x", 1},    {"\"Waar\",x", 1},   {"True,x", 1},
        {"Ein,x", 1},        {"\"T\",x", 0},    {"\"False\",x", 0},   {"\"Aus\",x", 0},    {"\"Faux\",x", 0},
        {"\"Onwaar\",x", 0}, {"\"Yes\",x", 0},  {"\"Trueish\",x", 0}, {"\"\",x", 0},       {",x", 0},
    };
    for (const FlagCase& c : cases) {
        RowInput in(c.line);
        EXPECT_EQ(get_flag(in.row), c.value) << c.line;
        EXPECT_EQ(in.rest(), "x") << c.line;
    }
}

struct ErrorCase {
    const char* line;
    const char* message;  // message line and locator line
};

// Every malformed date, time and flag, with the exact report.
TEST(SyntaxReport, NamesTheFaultAndMarksItsPlace) {
    test::Captured scope;
    // Two faults are told apart. A field without the shape of a date is answered with
    // "month/day/year expected", and one whose numbers fit no calendar day with "no such date".
    // 1900 was no leap year, so 2/29/1900 is refused while 2/29/2000 is read above. A month of
    // eleven digits must end as "no such date" too and not wrap round to a valid number. In both
    // faults the mark stands at the end of the field, before its closing quote.
    const ErrorCase dates[] = {
        {"\"1/5/2024", "Syntax error after 'date': unexpected end of line!\n\"1/5/2024<***HERE***>"},
        {"\"1/5/2024\n", "Syntax error after 'date': unexpected end of line!\n\"1/5/2024\n<***HERE***>"},
        {"\" \",x", "Syntax error in 'date': month/day/year expected!\n\" <***HERE***>\",x"},
        {"x1/5/2024,y", "Syntax error in 'date': month/day/year expected!\nx1/5/2024<***HERE***>,y"},
        {"13/1/2024\n", "Syntax error in 'date': no such date!\n13/1/2024<***HERE***>\n"},
        {"\"1/5\",\"2024\"\n", "Syntax error in 'date': month/day/year expected!\n\"1/5<***HERE***>\",\"2024\"\n"},
        {"\"1/5.2024\",x", "Syntax error in 'date': month/day/year expected!\n\"1/5.2024<***HERE***>\",x"},
        {"\"1 /5/2024\",x", "Syntax error in 'date': month/day/year expected!\n\"1 /5/2024<***HERE***>\",x"},
        {"\"1/5/\",x", "Syntax error in 'date': month/day/year expected!\n\"1/5/<***HERE***>\",x"},
        {"\"Jan 5, 2024\",x", "Syntax error in 'date': month/day/year expected!\n\"Jan 5, 2024<***HERE***>\",x"},
        {"\"-1/5/2024\",x", "Syntax error in 'date': month/day/year expected!\n\"-1/5/2024<***HERE***>\",x"},
        {"\"None\",x", "Syntax error in 'date': month/day/year expected!\n\"None<***HERE***>\",x"},
        {"\"13/1/2024\",x", "Syntax error in 'date': no such date!\n\"13/1/2024<***HERE***>\",x"},
        {"\"0/1/2024\",x", "Syntax error in 'date': no such date!\n\"0/1/2024<***HERE***>\",x"},
        {"\"1/0/2024\",x", "Syntax error in 'date': no such date!\n\"1/0/2024<***HERE***>\",x"},
        {"\"4/31/2024\",x", "Syntax error in 'date': no such date!\n\"4/31/2024<***HERE***>\",x"},
        {"\"2/29/2023\",x", "Syntax error in 'date': no such date!\n\"2/29/2023<***HERE***>\",x"},
        {"\"2/29/1900\",x", "Syntax error in 'date': no such date!\n\"2/29/1900<***HERE***>\",x"},
        {"\"1/1/200\",x", "Syntax error in 'date': no such date!\n\"1/1/200<***HERE***>\",x"},
        {"\"1/1/1899\",x", "Syntax error in 'date': no such date!\n\"1/1/1899<***HERE***>\",x"},
        {"\"1/1/2100\",x", "Syntax error in 'date': no such date!\n\"1/1/2100<***HERE***>\",x"},
        {"\"31.4.2024\",x", "Syntax error in 'date': no such date!\n\"31.4.2024<***HERE***>\",x"},
        {"\"2024-02-30\",x", "Syntax error in 'date': no such date!\n\"2024-02-30<***HERE***>\",x"},
        {"\"99999999999/1/2024\",x", "Syntax error in 'date': no such date!\n\"99999999999/1/2024<***HERE***>\",x"},
    };
    for (const ErrorCase& c : dates) {
        RowInput in(c.line);
        std::tm tm{};
        EXPECT_EQ(fatal_of([&] { get_date(in.row, &tm); }), c.message) << c.line;
    }
    // "before" means that the opening quote is missing, "after" that the closing one is, and "in"
    // that the content is wrong. Minutes are required, so "9 AM" fails, and a second colon calls
    // for seconds. The day ends at 23:59:59, so 24:00:00 is refused, and an hour of 13 cannot go
    // with PM.
    const ErrorCase times[] = {
        {",x", "Syntax error before 'time': `\"' expected!\n<***HERE***>,x"},
        {"", "Syntax error before 'time': unexpected end of line!\n<***HERE***>"},
        {"\"9:00:00 AM", "Syntax error after 'time': unexpected end of line!\n\"9:00:00 AM<***HERE***>"},
        {"\"\",x", "Syntax error in 'time': hours:minutes expected!\n\"<***HERE***>\",x"},
        {"\"9 AM\",x", "Syntax error in 'time': hours:minutes expected!\n\"9 AM<***HERE***>\",x"},
        {"\"9:\",x", "Syntax error in 'time': hours:minutes expected!\n\"9:<***HERE***>\",x"},
        {"\"9:00:\",x", "Syntax error in 'time': hours:minutes expected!\n\"9:00:<***HERE***>\",x"},
        {"\":30\",x", "Syntax error in 'time': hours:minutes expected!\n\":30<***HERE***>\",x"},
        {"\"24:00:00\",x", "Syntax error in 'time': no such time!\n\"24:00:00<***HERE***>\",x"},
        {"\"9:60\",x", "Syntax error in 'time': no such time!\n\"9:60<***HERE***>\",x"},
        {"\"9:00:60\",x", "Syntax error in 'time': no such time!\n\"9:00:60<***HERE***>\",x"},
        {"\"13:00:00 PM\",x", "Syntax error in 'time': no such time!\n\"13:00:00 PM<***HERE***>\",x"},
    };
    for (const ErrorCase& c : times) {
        RowInput in(c.line);
        EXPECT_EQ(fatal_of([&] { get_time(in.row); }), c.message) << c.line;
    }
    // An open quote is the one fault tested for a flag, as an unknown word simply reads as 0.
    const ErrorCase flags[] = {
        {"\"True", "Syntax error after 'flag': unexpected end of line!\n\"True<***HERE***>"},
    };
    for (const ErrorCase& c : flags) {
        RowInput in(c.line);
        EXPECT_EQ(fatal_of([&] { get_flag(in.row); }), c.message) << c.line;
    }
}

TEST(CheckSyntax, ReturnsOnTheExpectedByte) {
    test::Captured scope;
    RowInput in("ab\"c");
    // The numbers are the offset at which the locator line starts and the offset of the byte to
    // test. Byte 2 is the quote, so the call returns.
    check_syntax(in.row, 0, 2, '"', "after 'date'");
    // Byte 3 is c and not a quote. The locator prints from byte 1, so it shows b and the quote,
    // then the mark, then the c.
    EXPECT_EQ(fatal_of([&] { check_syntax(in.row, 1, 3, '"', "after 'time'"); }),
              "Syntax error after 'time': `\"' expected!\nb\"<***HERE***>c");
}

// The later members are std::string because some cases hold a NUL byte or thousands of characters.
struct TextCase {
    const char* line;
    std::string more;  // the lines after it in the export
    std::string text;
    std::string rest;    // the row from the cursor on
    std::string unread;  // what stays in the export
};

// Shared by the tests of get_text and burn_text. A quoted text runs over newlines until its
// closing quote, so an unclosed one takes in the following lines and keeps their newlines. An
// unquoted one stops at the comma or newline, and its quotes and backslashes stay as they are. A
// line cut by a NUL has no newline, and the text ends there instead of taking in the next line. In
// `"a"b",x` the text goes on after the closing quote up to the comma, giving `ab"`.
const TextCase text_cases[] = {
    {"\"Meeting\",x", "", "Meeting", "x", ""},
    {",x", "", "", "x", ""},
    {"\"\",x", "", "", "x", ""},
    {"\"\"\n", "next\n", "", "\n", "next\n"},  // the row ends at its newline
    {"\"last\"\n", "", "last", "\n", ""},
    {"\"a\",\n", "", "a", "\n", ""},           // the comma is passed
    {"\"a\\\"b\",x", "", "a\"b", "x", ""},     // backslash-quote
    {"\"a\\b\",x", "", "a\\b", "x", ""},       // a backslash before any other byte is a byte
    {"\"C:\\\",x\n", "", "C:\",x\n", "", ""},  // even at the end of a text
    {"\"Review of \"\"Plan B\"\"\",x", "", "Review of \"Plan B\"", "x", ""},  // doubled quotes
    {"\"\"\"\",x", "", "\"", "x", ""},
    {"\"\"\"Plan B\"\" first\",x", "", "\"Plan B\" first", "x", ""},
    {"\"say \"\"hi\"\"\\\"\",x", "", "say \"hi\"\"", "x", ""},
    {"\"a\"b\",x", "", "ab\"", "x", ""},                // what follows the closing quote belongs to it
    {"abc,def,\"x\",y", "", "abc", "def,\"x\",y", ""},  // unquoted: runs to the comma
    {"ab\"\"c\",x", "", "ab\"\"c\"", "x", ""},          // its quotes are characters
    {"ab\\\"c\",x", "", "ab\\\"c\"", "x", ""},
    {"ab;c,x", "", "ab;c", "x", ""},
    {"\"line one\n", "line two\",x\nnext\n", "line one\nline two", "x\n", "next\n"},
    {"\"one\n", "two\nthree\",x\n", "one\ntwo\nthree", "x\n", ""},
    {"\"Dear \"\"Bob\"\"\n", "and \"\"Ann\"\"\",x\n", "Dear \"Bob\"\nand \"Ann\"", "x\n", ""},
    {"\"open to the end\n", "", "open to the end\n", "", ""},
    {"\"open\n", "to the end\n", "open\nto the end\n", "", ""},
    {"\n", "next line\nafter\n", "", "\n", "next line\nafter\n"},  // a column the row lacks
    {"unquoted\n", "more\",x\n", "unquoted", "\n", "more\",x\n"},
    {"", "next\n", "", "", "next\n"},                                            // on the end of the line text
    {"\"abc\n", std::string("de\0f\",x\nnext\n", 13), "abc\nde", "", "next\n"},  // NUL ends a line
    {"\"\n", std::string(5000, 'a') + "\",x\nnext\n", "\n" + std::string(5000, 'a'), "x\n", "next\n"},
};

TEST(GetText, ReadsTextsEscapesAndContinuationLines) {
    test::Captured scope;
    for (const TextCase& c : text_cases) {
        RowInput in(c.line, c.more);
        const char* text = nullptr;
        get_text(in.row, &text);
        // Must come before the comparison below, since building a std::string from a null pointer
        // is undefined.
        ASSERT_NE(text, nullptr) << c.line;
        EXPECT_EQ(std::string(text), c.text) << c.line;
        EXPECT_EQ(in.rest(), c.rest) << c.line;
        // Shows that no more lines were taken from the export than the text needed; one too many
        // would lose the next item.
        EXPECT_EQ(in.unread(), c.unread) << c.line;
    }
}

// Passing over a column has to end at the same byte, and after the same number of continuation
// lines, as reading it would. Otherwise the columns after a skipped one would be read from the
// wrong place.
TEST(BurnText, PassesAColumnAsGetTextReadsIt) {
    test::Captured scope;
    for (const TextCase& c : text_cases) {
        RowInput in(c.line, c.more);
        burn_text(in.row);
        EXPECT_EQ(in.rest(), c.rest) << c.line;
        EXPECT_EQ(in.unread(), c.unread) << c.line;
    }
}

TEST(GetText, BareEmptyFieldsShareOneTextAndQuotedEmptyOnesAreTheirOwn) {
    test::Captured scope;
    RowInput in(",,\"\",\"\",x");
    const char* a;
    const char* b;
    const char* c;
    const char* d;
    get_text(in.row, &a);
    get_text(in.row, &b);
    get_text(in.row, &c);
    get_text(in.row, &d);
    // Compares addresses and not characters: a bare empty field gives the shared empty_text
    // itself, so no text is made for it.
    EXPECT_EQ(a, empty_text);
    EXPECT_EQ(b, empty_text);
    EXPECT_NE(c, empty_text);
    EXPECT_NE(d, empty_text);
    // Two quoted empty fields do not even share a text with each other, though both read as "".
    EXPECT_NE(c, d);
    EXPECT_STREQ(c, "");
    EXPECT_EQ(in.rest(), "x");
}

TEST(ReadRow, ANulEndsTheLineAndDropsTheRestOfIt) {
    test::Captured scope;
    // The length is given because a string built from the bare literal would stop at its first
    // NUL. The 19 bytes include the literal's own closing NUL, which here ends the line "last".
    auto stream = TextStream::from_bytes(std::string("ab\0cd\nnext\r\n\0\nlast", 19));
    Export ex = test::export_of(stream.get());
    Row row;
    // The row needs its export before the first read_row, which takes its lines from there.
    row.in = &ex;
    std::vector<std::string> lines;
    while (read_row(row)) lines.push_back(row.line);
    // A line that starts with a NUL comes back as an empty row and does not end the loop, so an
    // empty line is not the sign of the end. The carriage return before a newline is dropped, and
    // a line cut by a NUL comes without its newline.
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "next\n", "", "last"}));
}

}  // namespace
}  // namespace velmorak

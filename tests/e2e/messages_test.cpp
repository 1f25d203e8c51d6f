// Texts quoted in the messages of both programs, as the terminal shows them:
// the palmtop's code page 850 turned into UTF-8 where the locale's character
// set is UTF-8, the bytes as the book holds them anywhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exports.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

std::string word(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// A data record of a timed appointment at 9:30-10:30 on the 15th of `month`
// (0 = January) 2024, naming note record `note` (-1: none).
std::string data_record(const std::string& desc, int month, int note) {
    const int size = 27 + static_cast<int>(desc.size()) + 3;
    std::string d = word(size) + word(28 + static_cast<int>(desc.size())) + word(29 + static_cast<int>(desc.size())) +
                    word(size) + word(note) + word(-1) + word(-1);
    d += std::string{'\x86', '\x7c', static_cast<char>(month), '\x0e'} + word(570) + word(0) + word(630) + word(0) +
         '\x01';
    d += desc + std::string(3, '\0');
    return std::string{'\x0b', '\x02'} + word(6 + size) + word(0) + d;
}

std::string book(const std::string& records) {
    return std::string("hcD\0", 4) + std::string{'\0', '\0'} + word(25) + word(0) + word(0x0102) +
           std::string{'\x32', '\0', '\0', '\0'} + word(3) + std::string(11, '\0') + records +
           std::string("\x1f\x00\x06\x00\x00\x00", 6);
}

struct Locale {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool utf8;
};

const Locale locales[] = {
    {"LC_ALL=C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, true},
    {"LC_CTYPE=C.UTF-8", {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}}, true},
    {"LANG=en_US.UTF-8", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, true},
    {"LC_ALL=C", {{"LC_ALL", "C"}}, false},
    {"LC_ALL=C over LC_CTYPE=C.UTF-8", {{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}}, false},
};

Result run_in(const Locale& l, const std::vector<std::string>& args, const std::string& cwd, bool dump = false) {
    RunOptions opts;
    opts.env = l.env;
    if (dump) opts.program = VELMORAK_DUMP_BIN;
    return run(args, cwd, opts);
}

// "Café" and a no-break space in code page 850 (0x82, 0xFF) and in UTF-8.
const std::string cafe_cp850 =
    "Caf\x82\xFF"
    "bar";
const std::string cafe_utf8 =
    "Caf\xC3\xA9\xC2\xA0"
    "bar";

TEST(Messages, NoteWarningsOfBothPrograms) {
    if (windows_build()) GTEST_SKIP() << "the console's code page decides on Windows";
    ScratchDir dir;
    dir.write("LOST.ADB", book(std::string{'\x09', '\0'} + word(6 + static_cast<int>(cafe_cp850.size())) + word(4) +
                               cafe_cp850 + data_record("Th\x82", 2, 7)));
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.name);
        const std::string cafe = l.utf8 ? cafe_utf8 : cafe_cp850;
        const std::string the = l.utf8 ? "Th\xC3\xA9" : "Th\x82";
        const std::string warnings = "WARNING: Unreferenced note:\n" + cafe +
                                     "\nWARNING: Referenced note does not exist:\n" + the + "\n";
        Result v = run_in(l, {"LOST.ADB", "OUT.ADB"}, dir.path());
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.err, warnings + "No non duplicate records to create.\n");
        Result d = run_in(l, {"LOST.ADB"}, dir.path(), true);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.err, warnings);
        // The listing is UTF-8 whatever the locale.
        EXPECT_NE(d.out.find("\"Th\xC3\xA9\""), std::string::npos) << d.out;
    }
}

TEST(Messages, ItemNotExported) {
    if (windows_build()) GTEST_SKIP() << "the console's code page decides on Windows";
    ScratchDir dir;
    dir.write("BAD.ADB", book(data_record(cafe_cp850, 12, -1)));  // a 13th month
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.name);
        Result d = run_in(l, {"--csv", "BAD.ADB"}, dir.path(), true);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.err, "WARNING: Item not exported, its date or time is impossible:\n" +
                             (l.utf8 ? cafe_utf8 : cafe_cp850) + "\n");
    }
}

TEST(Messages, TextShortened) {
    if (windows_build()) GTEST_SKIP() << "the console's code page decides on Windows";
    ScratchDir dir;
    const std::string header =
        "\xEF\xBB\xBF\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
        "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\",\"Required Attendees\","
        "\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\",\"Categories\",\"Description\","
        "\"Location\"\r\n";
    // 994 bytes of description fit a record; in code page 850 this one
    // takes 1000.
    const std::string tail(992, 'x');
    dir.write("CAL.CSV", header + "\"" + "Caf\xC3\xA9 " + tail +
                             "\",\"3/15/2024\",\"9:30:00 AM\",\"3/15/2024\","
                             "\"10:30:00 AM\",\"False\",\"False\",\"3/15/2024\",\"9:30:00 AM\",,,,,,,\"\","
                             "\"\"\r\n");
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.name);
        Result v = run_in(l, {"CAL.CSV", "OUT.ADB"}, dir.path());
        EXPECT_EQ(v.status, 0);
        const std::string shown = (l.utf8 ? "Caf\xC3\xA9 " : "Caf\x82 ") + tail.substr(0, 989);
        EXPECT_EQ(v.err, "WARNING: Text shortened to fit the appointment book:\n" + shown +
                             "\ngot to lookup procedure\nCreated 1 records in the output file.\n");
    }
}

// A control character of a text (a terminal's escape sequence, a bell, a
// tab) reaches the terminal escaped, in the listing and in the warnings of
// both programs, in every locale; a note's line breaks stay. The CSV
// export keeps the bytes, so that the round trip gives them back.
TEST(Messages, ControlCharactersAreEscaped) {
    ScratchDir dir;
    const std::string desc = "\x1b]0;owned\x07Tea";
    const std::string note = "a\x1b[2Jb\nline\ttwo";
    const std::string note_record = std::string{'\x09', '\0'} + word(6 + static_cast<int>(note.size())) + word(4) +
                                    note;
    dir.write("BOOK.ADB", book(note_record + data_record(desc, 2, 7)));
    const std::string warnings =
        "WARNING: Unreferenced note:\na\\x1b[2Jb\nline\\x09two\n"
        "WARNING: Referenced note does not exist:\n\\x1b]0;owned\\x07Tea\n";
    // A description of 1000 bytes is shortened to the 994 that fit.
    const std::string long_desc = "\x1b[31m" + std::string(995, 'x');
    dir.write("CAL.CSV", calendar_columns + "\"" + long_desc +
                             "\",\"3/15/2024\",\"9:30:00 AM\",\"3/15/2024\",\"10:30:00 AM\",\"False\",\"False\","
                             "\"3/15/2024\",\"9:30:00 AM\",,,,,,,\"\",\"\"\r\n");
    for (const Locale& l : locales) {
        if (windows_build() && l.utf8) continue;  // the console's code page decides on Windows
        SCOPED_TRACE(l.name);
        Result v = run_in(l, {"BOOK.ADB", "OUT.ADB"}, dir.path());
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.err, warnings + "No non duplicate records to create.\n");
        Result d = run_in(l, {"BOOK.ADB"}, dir.path(), true);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.err, warnings);
        EXPECT_NE(d.out.find("state 0x86  \"\\x1b]0;owned\\x07Tea\"\n"), std::string::npos) << d.out;
        EXPECT_EQ(d.out.find('\x1b'), std::string::npos);
        Result e = run_in(l, {"--csv", "BOOK.ADB"}, dir.path(), true);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.out.substr(e.out.find('\n') + 1, 1 + desc.size() + 2), "\"" + desc + "\",");
        Result s = run_in(l, {"CAL.CSV", "NEW.ADB"}, dir.path());
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.err, "WARNING: Text shortened to fit the appointment book:\n\\x1b[31m" + std::string(989, 'x') +
                             "\ngot to lookup procedure\nCreated 1 records in the output file.\n");
    }
}

#ifndef VELMORAK_NO_ICAL
// The summary as the book would have held it: a no-break space as a blank.
TEST(Messages, CalendarItemLeftOut) {
    if (windows_build()) GTEST_SKIP() << "the Windows build reads no iCalendar input";
    ScratchDir dir;
    dir.write("CAL.ICS",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Caf\xC3\xA9\xC2\xA0"
              "bar\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.name);
        Result v = run_in(l, {"CAL.ICS", "OUT.ADB"}, dir.path());
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.err, std::string("WARNING: Event without start left out:\n") +
                             (l.utf8 ? "Caf\xC3\xA9" : "Caf\x82") + " bar" + "\nNo non duplicate records to create.\n");
    }
}
#endif

}  // namespace
}  // namespace velmorak::test

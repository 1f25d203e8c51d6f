// UTF-8 and UTF-16 texts in the palmtop's code page 850, and back.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/console.h"

namespace velmorak {
namespace {

// One conversion: `utf8` goes in, `cp850` must come out, and `name` labels a failure.
struct Case {
    const char* name;
    std::string utf8;
    std::string cp850;
};

TEST(CodePage, Utf8ToCp850) {
    // A hex escape takes in every hex digit after it, so the en dash case is split behind \x93:
    // "\x9310" would be a single escape, too large for a char.
    const Case cases[] = {
        {"ascii unchanged", "Meeting, room 4\n", "Meeting, room 4\n"},
        {"letters of the code page", "Caf\xC3\xA9 Z\xC3\xBCrich \xC3\x85se \xC3\x9F",
         "Caf\x82 Z\x81rich \x8F"
         "se \xE1"},
        {"box drawing", "\xE2\x94\x80\xE2\x95\x90", "\xC4\xCD"},
        {"apostrophe", "it\xE2\x80\x99s", "it's"},
        {"curly quotes", "\xE2\x80\x9CPlan B\xE2\x80\x9D", "\"Plan B\""},
        {"en dash",
         "9\xE2\x80\x93"
         "10",
         "9-10"},
        {"euro sign", "5 \xE2\x82\xAC", "5 EUR"},
        {"oe ligature", "\xC5\x93uvre", "oeuvre"},
        {"letter the library cannot write", "Da\xC4\x9F", "Da?"},
        {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "??"},
        {"emoji", "ok \xF0\x9F\x98\x80", "ok ?"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"byte never in UTF-8", "a\xFFz", "a?z"},
        {"truncated sequence is one mark", "a\xE2\x82z", "a?z"},
        {"truncated at the end", "a\xF0\x9F\x98", "a?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
    };
    // The number of marks counts too. E2 82 is a valid beginning of a character and gives one "?"
    // where it breaks off; in ED A0 80 the A0 may not follow ED, so the bytes fail one by one and
    // give three.
    for (const Case& c : cases) EXPECT_EQ(utf8_to_cp850(c.utf8), c.cp850) << c.name;
}

// Byte 0 is left out. The other 255 come back only if no two of them share a character. The fixed
// samples are needed because two conversions wrong in the same way would cancel out.
TEST(CodePage, EveryCp850ByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = cp850_to_utf8(all);
    EXPECT_EQ(cp850_to_utf8("\x82\x81\xE1"), "\xC3\xA9\xC3\xBC\xC3\x9F");
    EXPECT_EQ(utf8_to_cp850(utf8), all);
}

TEST(CodePage, Utf16) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes; a plain literal would end after "C". The flag is true when
    // the high byte of each unit comes first.
    EXPECT_EQ(utf16_to_utf8("C\0a\0f\0\xE9\0"s, false), "Caf\xC3\xA9");
    EXPECT_EQ(utf16_to_utf8("\0C\0a\0f\0\xE9"s, true), "Caf\xC3\xA9");
    // Low byte first, these are the units D83D and DE00: 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600.
    EXPECT_EQ(utf16_to_utf8("\x3D\xD8\x00\xDE"s, false), "\xF0\x9F\x98\x80");  // surrogate pair
    EXPECT_EQ(utf16_to_utf8("\x3D\xD8"
                            "a\0"s,
                            false),
              "\xEF\xBF\xBD"
              "a");                                                // lone high surrogate
    EXPECT_EQ(utf16_to_utf8("\x00\xDE"s, false), "\xEF\xBF\xBD");  // lone low surrogate
    EXPECT_EQ(utf16_to_utf8("a\0b"s, false), "a\xEF\xBF\xBD");     // odd last byte
    EXPECT_EQ(utf8_to_cp850(utf16_to_utf8("\x3D\xD8"s, false)), "?");
}

// A book's text in a message: UTF-8 for a terminal that shows it, the
// stored bytes for any other.
TEST(CodePage, ShownText) {
    // `bytes` must stay behind `stored`, which it copies by default: only cases with escaped
    // controls spell it out.
    const struct {
        const char* name;
        std::string stored, utf8;
        Shown kind = Shown::text;
        std::string bytes = stored;  // as a terminal of another character set gets it
    } cases[] = {
        {"ascii", "Tea at 4", "Tea at 4"},
        {"letters", "Caf\x82 Z\x81rich", "Caf\xC3\xA9 Z\xC3\xBCrich"},
        {"no-break space and box drawing",
         "a\xFF"
         "b\xC4",
         "a\xC2\xA0"
         "b\xE2\x94\x80"},
        {"a note's line breaks stay", "one\ntwo\r\nthree", "one\ntwo\r\nthree", Shown::note},
        {"empty", "", ""},
        // Control characters never reach the terminal.
        {"escape sequence", "\x1b[2JGone", "\\x1b[2JGone", Shown::text, "\\x1b[2JGone"},
        {"every byte below 0x20", std::string("\x00\x01\t\x1f ~", 6), "\\x00\\x01\\x09\\x1f ~", Shown::text,
         "\\x00\\x01\\x09\\x1f ~"},
        {"a description's line break", "one\ntwo\r\n", "one\\x0atwo\\x0d\\x0a", Shown::text, "one\\x0atwo\\x0d\\x0a"},
        {"a note's other controls", "a\rb\x07\n\x82", "a\\x0db\\x07\n\xC3\xA9", Shown::note, "a\\x0db\\x07\n\x82"},
        {"a backslash is itself", "C:\\x1b", "C:\\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console_utf8(1);
        // In a note \n and \r\n pass, but a \r without \n is escaped.
        EXPECT_EQ(shown_text(c.stored, c.kind), c.utf8);
        console_utf8(0);
        EXPECT_EQ(shown_text(c.stored, c.kind), c.bytes);
    }
    console_utf8(-1);
}

}  // namespace
}  // namespace velmorak

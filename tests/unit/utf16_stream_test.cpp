// UTF-16 exports through the DOS text stream: decoded to UTF-8 before the
// carriage returns and Ctrl-Z are looked for, which in UTF-16 are two bytes
// each, and marked as UTF-8 for the loaders.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/text_stream.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using namespace std::string_literals;

std::string lines_of(TextStream& s) {
    std::string all, line;
    while (s.read_line(line)) {
        all += "[" + line + "]";
        line.clear();
    }
    return all;
}

TEST(Utf16Stream, DecodedBeforeDosText) {
    const struct {
        const char* name;
        std::string bytes;
        std::string lines;
    } cases[] = {
        {"little endian",
         "\xFF\xFE"
         "a\0\r\0\n\0\xE9\0\r\0\n\0"s,
         "[\xEF\xBB\xBF"
         "a\n][\xC3\xA9\n]"},
        {"big endian", "\xFE\xFF\0a\0\r\0\n\0\xE9"s,
         "[\xEF\xBB\xBF"
         "a\n][\xC3\xA9]"},
        {"Ctrl-Z ends it",
         "\xFF\xFE"
         "a\0\x1A\0b\0"s,
         "[\xEF\xBB\xBF"
         "a]"},
        // 0x0D and 0x1A as halves of other characters stay: U+0D0A, U+1A00.
        {"halves are no controls", "\xFF\xFE\x0A\x0D\x00\x1A"s, "[\xEF\xBB\xBF\xE0\xB4\x8A\xE1\xA8\x80]"},
        {"UTF-8 untouched",
         "\xEF\xBB\xBF"
         "a\r\n"s,
         "[\xEF\xBB\xBF"
         "a\n]"},
        {"no mark untouched",
         "\xFE"
         "a"s,
         "[\xFE"
         "a]"},
    };
    for (const auto& c : cases) {
        auto memory = TextStream::from_bytes(c.bytes);
        EXPECT_EQ(lines_of(*memory), c.lines) << c.name;

        test::Scratch dir;
        dir.write("text.csv", c.bytes);
        auto file = TextStream::open_file(dir.file("text.csv"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(lines_of(*file), c.lines) << c.name << " (file)";
        file->close();
    }
}

}  // namespace
}  // namespace velmorak

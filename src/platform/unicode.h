// UTF-8 and UTF-16, as the exports and iCalendar files bring them: the
// pieces that the code-page conversion of every system shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmorak {

// Length of the valid UTF-8 sequence at text[i], or 0; in that case `bad`
// is the length of its maximal invalid part (at least 1), which becomes one
// "?". Overlong forms, surrogates and values above U+10FFFF are invalid.
std::size_t utf8_length(std::string_view text, std::size_t i, std::size_t& bad);

// The character of the valid sequence of `len` bytes at text[i].
std::uint32_t utf8_decode(std::string_view text, std::size_t i, std::size_t len);

// Appends the UTF-8 form of the character `cp`.
void append_utf8(std::string& out, std::uint32_t cp);

// Text in Windows-1252, the code page in which Outlook on a western Windows
// writes its exports, as UTF-8. The five bytes that the code page leaves
// undefined become U+FFFD.
std::string cp1252_to_utf8(std::string_view text);

// Follows a stream of bytes piece by piece and tells whether all of it is
// valid UTF-8 and whether it holds a character beyond ASCII.
class Utf8Check {
public:
    void feed(const char* data, std::size_t n);
    // At the end of the bytes: all of them were valid.
    bool valid() const { return valid_ && need_ == 0; }
    // Already an invalid sequence, whatever follows.
    bool broken() const { return !valid_; }
    bool non_ascii() const { return non_ascii_; }

private:
    int need_ = 0;                    // continuation bytes still to come
    unsigned lo_ = 0x80, hi_ = 0xBF;  // allowed range of the next one
    bool valid_ = true;
    bool non_ascii_ = false;
};

}  // namespace velmorak

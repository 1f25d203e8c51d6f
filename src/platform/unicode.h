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

}  // namespace velmorak

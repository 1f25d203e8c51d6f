// Text between the code page of the palmtop and the UTF-8 of today's
// exports. The appointment book shows its texts in code page 850, the
// DOS code page of western Europe; Outlook (with a byte-order mark) and
// every iCalendar file write UTF-8, and Windows tools sometimes UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace velmorak {

// UTF-8 text as the palmtop shows it, through the C library's iconv: a
// character that code page 850 lacks is transliterated where the library
// knows how ("’" to "'", "€" to "EUR"); any other becomes "?", and so does
// every invalid UTF-8 sequence (one "?" per maximal invalid part).
std::string utf8_to_cp850(std::string_view text);

// The system's part of utf8_to_cp850: one character beyond ASCII (its whole
// UTF-8 sequence) in code page 850, appended to `out`; false when the
// system can give it no form there.
bool append_cp850(std::string_view character, std::string& out);

// A book's text for a UTF-8 terminal or file. Every byte of code page 850
// stands for one character, so nothing is lost.
std::string cp850_to_utf8(std::string_view text);

// UTF-16 bytes (no byte-order mark) as UTF-8. A lone surrogate or a last odd
// byte becomes U+FFFD, which the palmtop's code page then shows as "?".
std::string utf16_to_utf8(std::string_view bytes, bool big_endian);

}  // namespace velmorak

// The walk over a UTF-8 text towards code page 850, on every system: ASCII
// as it is, an invalid sequence as "?", and each other character through
// the system's conversion (codepage_posix.cpp, codepage_win32.cpp).
#include "platform/codepage.h"

#include "platform/unicode.h"

namespace velmorak {

std::string utf8_to_cp850(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {  // the two code pages agree on ASCII
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = utf8_length(text, i, bad);
        if (len == 0) {
            out += '?';
            i += bad;
            continue;
        }
        if (!append_cp850(text.substr(i, len), out)) out += '?';
        i += len;
    }
    return out;
}

}  // namespace velmorak

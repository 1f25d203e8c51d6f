// Code-page conversion through the Windows code-page functions, one
// character at a time, so that an invalid sequence or a character without a
// place in code page 850 costs only that character. Windows transliterates
// by its "best fit" tables: the typographic quotes and dashes of Outlook
// become their plain forms, as with iconv on other systems; a character
// without a best fit, such as the euro sign, becomes "?".
#include "platform/codepage.h"

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/unicode.h"

namespace velmorak {

namespace {

constexpr UINT cp850 = 850;

// The code page 850 form of one character (above ASCII), "?" where Windows
// has neither the character nor a best fit for it.
std::string to_cp850(std::uint32_t cp) {
    wchar_t units[2];
    int n = 1;
    if (cp >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    } else {
        units[0] = static_cast<wchar_t>(cp);
    }
    char buf[16];
    BOOL used_default = FALSE;
    const int len = ::WideCharToMultiByte(cp850, 0, units, n, buf, sizeof buf, "?", &used_default);
    if (len <= 0 || used_default) return "?";
    return std::string(buf, static_cast<std::size_t>(len));
}

}  // namespace

bool append_cp850(std::string_view character, std::string& out) {
    static std::unordered_map<std::uint32_t, std::string> known;
    const std::uint32_t cp = utf8_decode(character, 0, character.size());
    auto it = known.find(cp);
    if (it == known.end()) it = known.emplace(cp, to_cp850(cp)).first;
    out += it->second;
    return true;
}

std::string cp850_to_utf8(std::string_view text) {
    // Every byte above ASCII stands for one character of the code page.
    static const std::array<std::uint32_t, 128> upper = [] {
        std::array<std::uint32_t, 128> table{};
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            wchar_t wc = 0;
            table[static_cast<std::size_t>(b - 0x80)] = ::MultiByteToWideChar(cp850, 0, &byte, 1, &wc, 1) == 1
                                                            ? static_cast<std::uint32_t>(wc)
                                                            : 0xFFFD;
        }
        return table;
    }();
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            append_utf8(out, upper[b - 0x80]);
    }
    return out;
}

}  // namespace velmorak

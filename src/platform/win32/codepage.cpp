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

namespace velmorak {

namespace {

constexpr UINT cp850 = 850;

// Length of the valid UTF-8 sequence at text[i], or 0; in that case `bad`
// is the length of its maximal invalid part (at least 1), which becomes one
// "?". Overlong forms, surrogates and values above U+10FFFF are invalid.
std::size_t utf8_length(std::string_view text, std::size_t i, std::size_t& bad) {
    const auto at = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100u;
    };
    const unsigned lead = at(0);
    std::size_t need;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k < need; ++k) {
        const unsigned c = at(k);
        const bool ok = k == 1 ? c >= lo && c <= hi : c >= 0x80 && c <= 0xBF;
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return need;
}

std::uint32_t decode(std::string_view text, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k])); };
    switch (len) {
        case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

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

std::string utf8_to_cp850(std::string_view text) {
    static std::unordered_map<std::uint32_t, std::string> known;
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
        const std::uint32_t cp = decode(text, i, len);
        auto it = known.find(cp);
        if (it == known.end()) it = known.emplace(cp, to_cp850(cp)).first;
        out += it->second;
        i += len;
    }
    return out;
}

std::string cp850_to_utf8(std::string_view text) {
    // Every byte above ASCII stands for one character of the code page.
    static const std::array<std::uint32_t, 128> upper = [] {
        std::array<std::uint32_t, 128> table{};
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            wchar_t wc = 0;
            table[static_cast<std::size_t>(b - 0x80)] =
                ::MultiByteToWideChar(cp850, 0, &byte, 1, &wc, 1) == 1 ? static_cast<std::uint32_t>(wc) : 0xFFFD;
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

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t k) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return big_endian ? (std::uint32_t{a} << 8 | b) : (std::uint32_t{b} << 8 | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const std::uint32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    if (bytes.size() % 2 != 0) append_utf8(out, 0xFFFD);
    return out;
}

}  // namespace velmorak

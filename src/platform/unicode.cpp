// UTF-8 and UTF-16 helpers shared by the code-page conversion.
#include "platform/unicode.h"

#include <cstring>

#include "platform/codepage.h"

namespace velmorak {

namespace {

// What a lead byte of UTF-8 says: how many bytes follow it (none for a byte
// that leads nothing) and the range that the first of them must be in; the
// others are 80 to BF. The ranges leave out overlong forms, surrogates and
// code points beyond U+10FFFF.
struct Lead {
    unsigned follow, lo, hi;
};

// Bytes 80 to BF, C0, C1 and F5 and above fall through to the last return, as does the 0x100 that
// utf8_length passes for a place past the end.
Lead lead_of(unsigned c) {
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    // E0 followed by 80 to 9F would spell a value below U+0800, which has a shorter form; ED
    // followed by A0 or more would spell a surrogate.
    if (c >= 0xE0 && c <= 0xEF) return {2, c == 0xE0 ? 0xA0u : 0x80u, c == 0xED ? 0x9Fu : 0xBFu};
    if (c >= 0xF0 && c <= 0xF4) return {3, c == 0xF0 ? 0x90u : 0x80u, c == 0xF4 ? 0x8Fu : 0xBFu};
    return {0, 0, 0};
}

}  // namespace

std::size_t utf8_length(std::string_view text, std::size_t i, std::size_t& bad) {
    const auto at = [&](std::size_t k) -> unsigned {
        // 0x100 lies outside each range tested below, so a sequence cut off by the end of the text
        // fails like one with a wrong byte.
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100u;
    };
    const Lead lead = lead_of(at(0));
    if (lead.follow == 0) {
        bad = 1;
        return 0;
    }
    const std::size_t need = lead.follow + 1;
    for (std::size_t k = 1; k < need; ++k) {
        const unsigned c = at(k);
        const bool ok = k == 1 ? c >= lead.lo && c <= lead.hi : c >= 0x80 && c <= 0xBF;
        if (!ok) {
            // The byte that failed is not counted, since it may begin a character itself: E2 82 41
            // fails at k = 2, so two bytes are bad and 41 is still read as "A".
            bad = k;
            return 0;
        }
    }
    return need;
}

// Nothing is checked here: `len` must be 2, 3 or 4, as utf8_length returned it, and any other
// value reads four bytes. E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
std::uint32_t utf8_decode(std::string_view text, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k])); };
    switch (len) {
        case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// Surrogates are encoded like other values, so callers must replace them beforehand, as
// utf16_to_utf8 does.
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

std::string cp1252_to_utf8(std::string_view text) {
    // 0x80 to 0x9F; 0xA0 and above are the Latin-1 characters of the same
    // number.
    static constexpr std::uint16_t upper[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                                0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            append_utf8(out, c < 0xA0 ? upper[c - 0x80] : c);
    }
    return out;
}

// The state outlives the call, so a character may be split between pieces: after a piece ending in
// E2, need_ is 2 and the next piece must go on with two continuation bytes.
void Utf8Check::feed(const char* data, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < n && valid_) {
        if (need_ == 0) {
            // ASCII eight bytes at a time.
            std::uint64_t word;
            while (n - i >= 8 && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0)) i += 8;
            // The skip above may have used up the piece, and p[i] would then lie past its end.
            if (i == n) break;
            const unsigned c = p[i++];
            if (c < 0x80) continue;
            non_ascii_ = true;
            const Lead lead = lead_of(c);
            need_ = static_cast<int>(lead.follow);
            lo_ = lead.lo;
            hi_ = lead.hi;
            if (need_ == 0) valid_ = false;
            continue;
        }
        const unsigned c = p[i++];
        if (c < lo_ || c > hi_) {
            valid_ = false;
            break;
        }
        // Only the first byte after the lead can have a narrower range.
        lo_ = 0x80, hi_ = 0xBF;
        --need_;
    }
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
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        // A high surrogate without its partner costs only itself; the unit after it is read on its
        // own in the next round.
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    // An odd last byte is half a unit and leaves one U+FFFD rather than vanishing.
    if (bytes.size() % 2 != 0) append_utf8(out, 0xFFFD);
    return out;
}

}  // namespace velmorak

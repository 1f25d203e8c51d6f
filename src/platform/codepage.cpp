// Code-page conversion through iconv, one character at a time, so that an
// invalid sequence or a character without a place in code page 850 costs
// only that character.
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/error.h"

namespace velmorak {

namespace {

// One conversion descriptor per direction for the whole run.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            fail(format("Unable to convert between %s and %s: the C library lacks the code page.\n",
                        from, to));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one whole character; false when the library refuses it.
    bool convert(const char* in, std::size_t len, std::string& out) {
        char buf[16];
        char* ip = const_cast<char*>(in);
        char* op = buf;
        std::size_t il = len;
        std::size_t ol = sizeof buf;
        const std::size_t r = iconv(cd_, &ip, &il, &op, &ol);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        if (r == static_cast<std::size_t>(-1) || il != 0) return false;
        out.append(buf, static_cast<std::size_t>(op - buf));
        return true;
    }

private:
    iconv_t cd_;
};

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
    std::size_t k = 1;
    for (; k < need; ++k) {
        const unsigned c = at(k);
        const bool ok = k == 1 ? c >= lo && c <= hi : c >= 0x80 && c <= 0xBF;
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return need;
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

}  // namespace

std::string utf8_to_cp850(std::string_view text) {
    static Converter to_cp850("CP850//TRANSLIT", "UTF-8");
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
        if (!to_cp850.convert(text.data() + i, len, out)) out += '?';
        i += len;
    }
    return out;
}

std::string cp850_to_utf8(std::string_view text) {
    static Converter from_cp850("UTF-8", "CP850");
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
        } else if (!from_cp850.convert(&c, 1, out)) {
            append_utf8(out, 0xFFFD);
        }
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

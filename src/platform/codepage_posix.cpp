// Code-page conversion through iconv, one character at a time, so that an
// invalid sequence or a character without a place in code page 850 costs
// only that character.
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/error.h"
#include "platform/unicode.h"

namespace velmorak {

namespace {

// One conversion descriptor per direction for the whole run.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            fail(format("Unable to convert between %s and %s: the C library lacks the code page.\n", from, to));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one whole character; false when the library refuses it. Two
    // threads that read inputs at once may both show texts.
    bool convert(const char* in, std::size_t len, std::string& out) {
        const std::lock_guard<std::mutex> hold(mutex_);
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
    std::mutex mutex_;
};

}  // namespace

bool append_cp850(std::string_view character, std::string& out) {
    static Converter to_cp850("CP850//TRANSLIT", "UTF-8");
    return to_cp850.convert(character.data(), character.size(), out);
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

}  // namespace velmorak

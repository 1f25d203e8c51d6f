// The DOS text stream over a POSIX file.
#include "platform/text_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/unicode.h"

namespace velmorak {

namespace {

constexpr std::size_t block_size = 256 * 1024;
constexpr std::size_t cache_line = 64;

// The end of the DOS text among `n` bytes at `data`: the first Ctrl-Z, when
// there is one (and `ended` becomes true), else `n`.
std::size_t text_end(const char* data, std::size_t n, bool& ended) {
    const void* z = std::memchr(data, '\x1a', n);
    if (!z) return n;
    ended = true;
    return static_cast<std::size_t>(static_cast<const char*>(z) - data);
}

// The first newline or carriage return from `p` on, or `end`. Lines are
// searched sixteen bytes at a time where the processor can compare them so.
const char* line_break(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, cr)));
        if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && *p != '\n' && *p != '\r') ++p;
    return p;
}

// True when the bytes begin with the byte-order mark of UTF-16, little
// endian (FF FE) or big endian (FE FF); `big` tells which.
bool utf16_mark(const char* b, std::size_t n, bool& big) {
    if (n < 2) return false;
    const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
    big = b0 == 0xFE && b1 == 0xFF;
    return big || (b0 == 0xFF && b1 == 0xFE);
}

// A UTF-16 export (Windows tools save "Unicode" text so) as the UTF-8 text
// it stands for, with the UTF-8 byte-order mark in place of its own, so
// that the export is read as UTF-8 from then on. Other bytes stay.
void utf16_to_utf8_text(std::string& bytes) {
    bool big = false;
    if (!utf16_mark(bytes.data(), bytes.size(), big)) return;
    bytes = "\xEF\xBB\xBF" + utf16_to_utf8(std::string_view(bytes).substr(2), big);
}

// A read the system refuses ends the run: taken for the end of the file,
// it would pass part of an export off as the whole of it.
[[noreturn]] void read_refused(int fd, bool close = true) {
    const int err = errno;
    if (close) close_descriptor(fd);
    fail(format("Read error: %s\n", std::strerror(err)));
}

}  // namespace

std::unique_ptr<TextStream> TextStream::open_file(const std::string& path, std::string* why) {
    int fd = open_input(path, why);
    if (fd < 0) return nullptr;
    // UTF-16 carriage returns and Ctrl-Z are two bytes each: such a file is
    // read whole and decoded before it is treated as DOS text.
    char mark[2];
    bool big = false;
    const long marked = read_descriptor(fd, mark, 2);
    if (marked < 0) read_refused(fd);
    const bool utf16 = marked == 2 && utf16_mark(mark, 2, big);
    // Back to the start (open_input gives regular files only), so that the
    // text is read from its first byte, mark included, whatever it holds.
    seek_descriptor(fd, 0);
    if (utf16) {
        std::string bytes;
        char buf[65536];
        for (;;) {
            const long got = read_descriptor(fd, buf, sizeof buf);
            if (got < 0) read_refused(fd);
            if (got == 0) break;
            bytes.append(buf, static_cast<std::size_t>(got));
        }
        close_descriptor(fd);
        return from_bytes(std::move(bytes));
    }
    std::unique_ptr<TextStream> s(new TextStream());
    s->fd_ = fd;
    return s;
}

std::unique_ptr<TextStream> TextStream::from_bytes(std::string bytes) {
    std::unique_ptr<TextStream> s(new TextStream());
    utf16_to_utf8_text(bytes);
    s->block_ = std::move(bytes);
    s->data_ = s->block_.data();
    bool ended = true;
    s->end_ = text_end(s->data_, s->block_.size(), ended);
    s->ended_ = ended;
    return s;
}

std::unique_ptr<TextStream> TextStream::another_at(std::uint64_t place) const {
    if (fd_ < 0) return nullptr;
    std::unique_ptr<TextStream> s(new TextStream());
    s->fd_ = fd_;
    s->owns_fd_ = false;
    s->next_read_ = s->place_ = place;
    return s;
}

TextStream::~TextStream() { close(); }

void TextStream::close() {
    if (fd_ >= 0 && owns_fd_) close_descriptor(fd_);
    fd_ = -1;
}

// Reads the next block of the file; false when nothing more will come. The
// block is read as it is; carriage returns are dropped as lines are handed
// out, so the bytes are copied once.
bool TextStream::fill() {
    if (ended_ || fd_ < 0) return false;
    // The system copies a block several times faster into memory that
    // starts on a cache line, so the block is read at the first such place
    // of the buffer.
    // It is not cleared first: of a short export only the pages that the
    // read fills are ever touched.
    if (!file_block_) {
        file_block_.reset(new char[block_size + cache_line]);
        data_ = file_block_.get();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(data_);
    const std::size_t start = static_cast<std::size_t>((cache_line - at % cache_line) % cache_line);
    pos_ = start;
    end_ = start;
    start_ = start;
    place_ = next_read_;
    // Read at the stream's own place: another stream over the same file
    // may read it at the same time.
    const long got = read_descriptor_at(fd_, data_ + start, block_size, next_read_);
    if (got < 0) {
        const int fd = fd_;
        fd_ = -1;
        read_refused(fd, owns_fd_);
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    next_read_ += static_cast<std::uint64_t>(got);
    end_ = start + text_end(data_ + start, static_cast<std::size_t>(got), ended_);
    return end_ > start;
}

std::uint64_t TextStream::tell() const { return place_ + (pos_ - start_); }

std::uint64_t TextStream::file_size() const { return fd_ >= 0 ? descriptor_size(fd_) : 0; }

void TextStream::seek(std::uint64_t place) {
    // Bytes in memory are one block from place 0 on.
    if (fd_ < 0 || (place >= place_ && place - place_ <= end_ - start_)) {
        pos_ = start_ + static_cast<std::size_t>(std::min<std::uint64_t>(place - place_, end_ - start_));
        return;
    }
    next_read_ = place_ = place;
    pos_ = end_ = start_ = 0;
    ended_ = false;
}

bool TextStream::whole_is_utf8() {
    const std::uint64_t here = tell();
    seek(0);
    const bool utf8 = rest_is_utf8();
    seek(here);
    return utf8;
}

bool TextStream::rest_is_utf8() {
    const std::uint64_t start = tell();
    Utf8Check check;
    for (;;) {
        if (data_) check.feed(data_ + pos_, end_ - pos_);
        pos_ = end_;
        if (check.broken() || !fill()) break;
    }
    seek(start);
    return check.valid() && check.non_ascii();
}

bool TextStream::read_line(std::string& line) {
    const std::size_t before = line.size();
    for (;;) {
        if (pos_ == end_ && !fill()) return line.size() > before;
        // The bytes up to the newline go over in runs between carriage
        // returns, which are dropped.
        const char* p = data_ + pos_;
        const char* end = data_ + end_;
        for (;;) {
            const char* q = line_break(p, end);
            line.append(p, static_cast<std::size_t>(q - p));
            if (q == end) break;
            if (*q == '\n') {
                line.push_back('\n');
                pos_ = static_cast<std::size_t>(q + 1 - data_);
                return true;
            }
            p = q + 1;
        }
        pos_ = end_;
    }
}

}  // namespace velmorak

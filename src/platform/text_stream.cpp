// The DOS text stream over a POSIX file.
#include "platform/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"

namespace velmorak {

namespace {

constexpr std::size_t block_size = 256 * 1024;

// Treats the bytes of `block` from `from` on as DOS text: cuts them at the
// first Ctrl-Z (true when there was one) and drops every carriage return.
bool as_dos_text(std::string& block, std::size_t from) {
    bool ended = false;
    if (const void* z = std::memchr(block.data() + from, '\x1a', block.size() - from)) {
        block.resize(static_cast<std::size_t>(static_cast<const char*>(z) - block.data()));
        ended = true;
    }
    char* data = block.data();
    const std::size_t size = block.size();
    auto* cr = static_cast<char*>(std::memchr(data + from, '\r', size - from));
    if (cr) {
        // Moves each run between carriage returns down over them.
        std::size_t out = static_cast<std::size_t>(cr - data);
        std::size_t in = out + 1;
        while (in < size) {
            const void* next = std::memchr(data + in, '\r', size - in);
            std::size_t end = next ? static_cast<std::size_t>(static_cast<const char*>(next) - data) : size;
            std::memmove(data + out, data + in, end - in);
            out += end - in;
            in = end + 1;
        }
        block.resize(out);
    }
    return ended;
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

}  // namespace

std::unique_ptr<TextStream> TextStream::open_file(const std::string& path) {
    int fd = open_input(path);
    if (fd < 0) return nullptr;
    // UTF-16 carriage returns and Ctrl-Z are two bytes each: such a file is
    // read whole and decoded before it is treated as DOS text.
    char mark[2];
    bool big = false;
    const bool utf16 = ::read(fd, mark, 2) == 2 && utf16_mark(mark, 2, big);
    // Back to the start (open_input gives regular files only), so that the
    // text is read from its first byte, mark included, whatever it holds.
    ::lseek(fd, 0, SEEK_SET);
    if (utf16) {
        std::string bytes;
        char buf[65536];
        for (;;) {
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // a refused read ends the text, as below
            bytes.append(buf, static_cast<std::size_t>(got));
        }
        ::close(fd);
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
    as_dos_text(s->block_, 0);
    s->ended_ = true;
    return s;
}

TextStream::~TextStream() { close(); }

void TextStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Reads the next block of the file; false when nothing more will come.
bool TextStream::fill() {
    if (ended_ || fd_ < 0) return false;
    // Lines are handed out as they are found, so nothing of the old block
    // is still wanted.
    block_.clear();
    pos_ = 0;
    for (;;) {
        const std::size_t old = block_.size();
        block_.resize(old + block_size);
        ssize_t got;
        do {
            got = ::read(fd_, block_.data() + old, block_size);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // A read the system refuses ends the text, as the end of file does.
            block_.resize(old);
            ended_ = true;
            return false;
        }
        block_.resize(old + static_cast<std::size_t>(got));
        if (as_dos_text(block_, old)) ended_ = true;
        // A block of nothing but carriage returns brings no text: read on.
        if (!block_.empty() || ended_) return !block_.empty();
    }
}

bool TextStream::read_line(std::string& line) {
    const std::size_t before = line.size();
    for (;;) {
        if (pos_ == block_.size() && !fill()) return line.size() > before;
        const char* start = block_.data() + pos_;
        const std::size_t avail = block_.size() - pos_;
        const void* nl = std::memchr(start, '\n', avail);
        const std::size_t take =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
        line.append(start, take);
        pos_ += take;
        if (nl) return true;
    }
}

}  // namespace velmorak

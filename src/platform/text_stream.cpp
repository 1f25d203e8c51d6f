// The DOS text stream over a POSIX file.
#include "platform/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace velmorak {

namespace {
constexpr std::size_t block_size = 256 * 1024;
}

std::unique_ptr<TextStream> TextStream::open_file(const std::string& path) {
    int fd = open_input(path);
    if (fd < 0) return nullptr;
    std::unique_ptr<TextStream> s(new TextStream());
    s->fd_ = fd;
    return s;
}

std::unique_ptr<TextStream> TextStream::from_bytes(std::string bytes) {
    std::unique_ptr<TextStream> s(new TextStream());
    s->block_ = std::move(bytes);
    auto z = s->block_.find('\x1a');
    if (z != std::string::npos) s->block_.resize(z);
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
    block_.erase(0, pos_);
    pos_ = 0;
    std::size_t old = block_.size();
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
    auto z = block_.find('\x1a', old);
    if (z != std::string::npos) {
        block_.resize(z);
        ended_ = true;
    }
    return true;
}

bool TextStream::read_line(std::string& line) {
    const std::size_t before = line.size();
    for (;;) {
        if (pos_ == block_.size() && !fill()) return line.size() > before;
        const char* start = block_.data() + pos_;
        std::size_t avail = block_.size() - pos_;
        const void* nl = std::memchr(start, '\n', avail);
        std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
        for (std::size_t i = 0; i < take; ++i)
            if (start[i] != '\r') line.push_back(start[i]);
        pos_ += take;
        if (nl) return true;
    }
}

}  // namespace velmorak

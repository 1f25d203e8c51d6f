// Files as every system has them: the byte sources, the buffering of the
// output book, and the memory sink. The system's part (opening, the
// descriptor's read, write and close, the temporary file) is in
// files_posix.cpp and files_win32.cpp.
#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace velmorak {

namespace {
constexpr std::size_t read_block_size = 256 * 1024;
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
    if (fd_ >= 0) close_descriptor(fd_);
    fd_ = -1;
}

long FileSource::read(void* buf, std::size_t n) {
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        if (pos_ == size_) {
            if (eof_ || fd_ < 0) break;
            if (!block_) block_.reset(new unsigned char[read_block_size]);
            const long got = read_descriptor(fd_, block_.get(), read_block_size);
            pos_ = 0;
            if (got < 0) {
                size_ = 0;
                if (done == 0) return -1;
                break;
            }
            size_ = static_cast<std::size_t>(got);
            if (got == 0) {
                eof_ = true;
                break;
            }
        }
        const std::size_t take = std::min(n - done, size_ - pos_);
        std::memcpy(out + done, block_.get() + pos_, take);
        pos_ += take;
        done += take;
    }
    return static_cast<long>(done);
}

long MemorySource::read(void* buf, std::size_t n) {
    const std::size_t take = std::min(n, size_ - pos_);
    if (take) std::memcpy(buf, data_ + pos_, take);
    pos_ += take;
    return static_cast<long>(take);
}

void MemorySink::write(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
}

void OutputFile::write(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (buffer_.size() + n > buffer_size) flush();
    if (n > buffer_size) {
        buffer_.assign(bytes, bytes + n);
        flush();
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + n);
}

}  // namespace velmorak

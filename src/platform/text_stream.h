// The text stream of an Outlook export, read the way DOS reads text files:
// every carriage-return byte is dropped wherever it stands (so CR LF arrives
// as one newline), and a Ctrl-Z byte (0x1A) ends the input as if the file
// ended there. Lines are read whole, whatever their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmorak {

class TextStream {
public:
    // Null when the name does not lead to a readable regular file; `why`
    // then receives the reason, as open_input gives it.
    static std::unique_ptr<TextStream> open_file(const std::string& path, std::string* why = nullptr);
    // A stream over bytes in memory (tests, fuzz targets).
    static std::unique_ptr<TextStream> from_bytes(std::string bytes);
    // A second stream over the same file from `place` on, for a thread that
    // reads another part of it: it reads the same descriptor at places of
    // its own and leaves it open; it must not be used once this stream is
    // closed. Null for a stream over memory.
    std::unique_ptr<TextStream> another_at(std::uint64_t place) const;

    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Appends the next physical line, through its newline byte when it has
    // one, to `line`. Returns false, appending nothing, at the end of input.
    bool read_line(std::string& line);
    void close();

    // The place of the next line, and a return to such a place, so that an
    // export can be looked through before it is read.
    std::uint64_t tell() const;
    void seek(std::uint64_t place);
    // The size of the file read; 0 for a stream over memory.
    std::uint64_t file_size() const;

    // Reads the rest of the text and returns to where it was: true when it
    // is all valid UTF-8 and holds at least one character beyond ASCII.
    bool rest_is_utf8();
    // The same for the whole text, from its first byte.
    bool whole_is_utf8();

private:
    TextStream() = default;
    bool fill();

    int fd_ = -1;
    bool owns_fd_ = true;                 // closed with the stream
    std::string block_;                   // the bytes of a stream over memory
    std::unique_ptr<char[]> file_block_;  // the last bytes read from the file
    char* data_ = nullptr;                // block_'s bytes or file_block_'s
    std::size_t pos_ = 0;                 // the first byte not yet handed out
    std::size_t end_ = 0;                 // the end of the text in block_
    bool ended_ = false;                  // end of file or Ctrl-Z seen
    std::size_t start_ = 0;               // where the bytes of the last read begin in block_
    std::uint64_t place_ = 0;             // the place in the file of block_[start_]
    std::uint64_t next_read_ = 0;         // the place in the file of the next read
};

}  // namespace velmorak

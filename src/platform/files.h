// Files as the converter uses them: byte sources for database inputs, the
// output database that is never left half-written, and the "same file" test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmorak {

// Opens a regular file for reading without any byte translation. Returns the
// descriptor, or -1 when the name does not lead to a regular file that can be
// read (a missing file, a directory, a device or a pipe); then `why`, when
// given, receives the reason as the message after the name shows it: the
// system's text ("No such file or directory"), "Is a directory" or "Not a
// regular file".
int open_input(const std::string& path, std::string* why = nullptr);

// True when the name leads, links followed, to a regular file that holds at
// least one byte.
bool nonempty_regular_file(const std::string& path);

// The system's read and close of a descriptor that open_input gave: the
// count of bytes read (0 at the end of the file), or -1 with errno set.
long read_descriptor(int fd, void* buf, std::size_t n);
// The size of the file open at the descriptor, 0 when the system cannot
// tell.
std::uint64_t descriptor_size(int fd);
// Moves the descriptor's file position to `place` bytes from its start.
void seek_descriptor(int fd, std::uint64_t place);
// A read of up to `n` bytes from `place` on, as read_descriptor counts
// them. On POSIX systems it leaves the file position alone, so that
// several threads can read one descriptor at places of their own; Windows
// moves the position first (velmorak reads with one thread there).
long read_descriptor_at(int fd, void* buf, std::size_t n, std::uint64_t place);
// The system's write to a descriptor: the count of bytes written (at most
// 1 GB at once), or -1 with errno set.
long write_descriptor(int fd, const void* buf, std::size_t n);
void close_descriptor(int fd);

// Where the database reader takes its bytes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `n` bytes; returns how many arrived (0 at the end of the
    // file), or -1 with errno set when the system refused the read.
    virtual long read(void* buf, std::size_t n) = 0;
};

// A database input on disk, read in large blocks.
class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    long read(void* buf, std::size_t n) override;
    void close();

private:
    int fd_;
    // Filled by the system, never cleared first: a book of a few records
    // touches only the pages its bytes land in.
    std::unique_ptr<unsigned char[]> block_;
    std::size_t size_ = 0;  // bytes in block_
    std::size_t pos_ = 0;
    bool eof_ = false;
};

// Bytes already in memory (tests, fuzz targets).
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    long read(void* buf, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Where the database writer puts its bytes.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends `n` bytes; a failure ends the run with "Write error: ...".
    virtual void write(const void* data, std::size_t n) = 0;
    // Completes the file. After close() no more writes are made.
    virtual void close() = 0;
    virtual bool closed() const = 0;
};

// The output database. It is written to a temporary file beside the output
// name and moved over that name only when close() completes the run, so a
// run that fails, or is interrupted, leaves an existing book untouched and
// no half-written file behind.
class OutputFile final : public ByteSink {
public:
    // Null when the output cannot be created there (a missing directory, a
    // directory or file the user may not write, the name of a directory);
    // then `why`, when given, receives the reason as open_input gives it.
    static std::unique_ptr<OutputFile> create(const std::string& path, std::string* why = nullptr);
    ~OutputFile() override;  // removes the temporary file unless closed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t n) override;
    void close() override;
    bool closed() const override { return fd_ < 0; }

private:
    static constexpr std::size_t buffer_size = 1024 * 1024;  // written in pieces of this size

    OutputFile() = default;
    void flush();  // the system's write of what is buffered
    [[noreturn]] void write_error(int err);

    int fd_ = -1;
    std::string target_;  // the name that the finished file takes
    std::string temp_;    // where it is written until then
    std::vector<unsigned char> buffer_;
};

// Bytes collected in memory (tests, fuzz targets).
class MemorySink final : public ByteSink {
public:
    void write(const void* data, std::size_t n) override;
    void close() override { closed_ = true; }
    bool closed() const override { return closed_; }
    std::vector<unsigned char> bytes;

private:
    bool closed_ = false;
};

// Has every signal that ends the process from outside (on Windows: Ctrl-C,
// Ctrl-Break, closing the console window) remove the temporary output
// first, then end the process as it would have; on POSIX systems SIGPIPE is
// ignored, so that a standard stream closed under a run stops its messages,
// not its work. Only the converter's main() calls it: the tests and fuzz
// targets that link the library use some of these signals themselves.
void install_signal_handlers();

// How many threads a run may read its inputs with: the processors that the
// process may run on, on POSIX systems (a machine's share of a container or
// a taskset counts, not the machine); 1 on Windows, whose run reads one
// input after the other.
unsigned reading_threads();

// The time the file was last written, in seconds since 1970; 0 when the
// name leads to no file or the system cannot tell.
std::int64_t modification_time(const std::string& path);

// True when both names lead to one file (the same path, or links to the same
// file); names that do not exist are compared as written.
bool same_file(const std::string& a, const std::string& b);

}  // namespace velmorak

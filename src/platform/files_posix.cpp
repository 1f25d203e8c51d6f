// Files on a POSIX system: regular inputs, the output that is moved into
// place only at the end of a completed run, and signal-safe clean-up of the
// temporary file when a signal ends the run.
#include "platform/files.h"

#include <fcntl.h>
#include <sched.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/error.h"

namespace velmorak {

namespace {

// The temporary output that an interrupting signal must remove. A plain
// array, since the handler may use nothing but async-signal-safe calls.
char pending_temp[PATH_MAX + 1];

extern "C" void remove_pending_and_reraise(int sig) {
    if (pending_temp[0] != '\0') ::unlink(pending_temp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void watch_temp(const std::string& path) {
    if (path.size() > PATH_MAX) return;
    std::memcpy(pending_temp, path.c_str(), path.size() + 1);
}

void unwatch_temp() { pending_temp[0] = '\0'; }

// The reasons that the system has no words of its own for.
const char is_a_directory[] = "Is a directory";
const char not_a_regular_file[] = "Not a regular file";

void tell(std::string* why, const char* reason) {
    if (why) *why = reason;
}

}  // namespace

void install_signal_handlers() {
    // Every signal whose default action ends the process without a fault of
    // its own. One that the caller had ignored (nohup, a shell's background
    // job, a test that wants write errors instead of SIGXFSZ) stays ignored.
    for (int sig :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_pending_and_reraise;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    // A standard stream closed under a running converter (its output piped
    // into "head", a terminal that went away) stops the messages; the run
    // goes on to write its book.
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

std::string directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

int open_input(const std::string& path, std::string* why) {
    // O_NONBLOCK so that naming a pipe cannot hang the run before the type
    // test turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        tell(why, std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        tell(why, S_ISDIR(st.st_mode) ? is_a_directory : not_a_regular_file);
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool nonempty_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

long read_descriptor(int fd, void* buf, std::size_t n) {
    ssize_t got;
    do {
        got = ::read(fd, buf, n);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

std::uint64_t descriptor_size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void seek_descriptor(int fd, std::uint64_t place) { ::lseek(fd, static_cast<off_t>(place), SEEK_SET); }

long read_descriptor_at(int fd, void* buf, std::size_t n, std::uint64_t place) {
    ssize_t got;
    do {
        got = ::pread(fd, buf, n, static_cast<off_t>(place));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

long write_descriptor(int fd, const void* buf, std::size_t n) {
    return static_cast<long>(::write(fd, buf, n < (std::size_t{1} << 30) ? n : std::size_t{1} << 30));
}

void close_descriptor(int fd) { ::close(fd); }

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string* why) {
    std::string target = path;
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    // A name the system can never create is refused before any work.
    if (!exists && errno == ENAMETOOLONG) {
        tell(why, std::strerror(errno));
        return nullptr;
    }
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            tell(why, S_ISDIR(st.st_mode) ? is_a_directory : not_a_regular_file);
            return nullptr;
        }
        if (::access(path.c_str(), W_OK) != 0) {
            tell(why, std::strerror(errno));
            return nullptr;
        }
        // A link keeps pointing where it pointed: the file it names is the
        // one that gets replaced.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target = resolved;
    }

    std::unique_ptr<OutputFile> out(new OutputFile());
    out->target_ = target;
    // Beside the book, so that the rename stays on its file system, and
    // short whatever the book's name, which may itself be as long as a name
    // can be.
    std::string templ = directory_of(target) + "/.velmorak-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        tell(why, std::strerror(errno));
        return nullptr;
    }
    out->temp_ = name.data();
    out->fd_ = fd;
    watch_temp(out->temp_);

    // A new book gets 0644 less the umask, an existing one keeps its bits
    // (and, where we may, its owner).
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner's own files can be given away; not an error.
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
        tell(why, std::strerror(errno));
        return nullptr;  // the destructor removes the file
    }
    out->buffer_.reserve(buffer_size);
    return out;
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
        unwatch_temp();
    }
}

void OutputFile::write_error(int err) {
    ::close(fd_);
    ::unlink(temp_.c_str());
    unwatch_temp();
    fd_ = -1;
    fail(format("Write error: %s\n", std::strerror(err)));
}

void OutputFile::flush() {
    const unsigned char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            write_error(errno);
        }
        if (n == 0) write_error(ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::close() {
    if (fd_ < 0) return;
    flush();
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) write_error(errno);
    if (::close(fd_) != 0) {
        int err = errno;
        fd_ = -1;
        ::unlink(temp_.c_str());
        unwatch_temp();
        fail(format("Write error: %s\n", std::strerror(err)));
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp_.c_str());
        unwatch_temp();
        fail(format("Write error: %s\n", std::strerror(err)));
    }
    unwatch_temp();
}

unsigned reading_threads() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

std::int64_t modification_time(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_mtime > 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return a == b;
}

}  // namespace velmorak

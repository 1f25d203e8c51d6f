// A library that the tests preload into the program under test, so that the
// system refuses to read one file past a given number of bytes, as a failing
// disk or a network share that went away does:
//   VELMORAK_REFUSE_FILE   the file (its device and inode are compared)
//   VELMORAK_REFUSE_AFTER  the bytes that are still read (0: none)
// Every other read goes to the system unchanged.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using read_function = ssize_t (*)(int, void*, size_t);
using pread_function = ssize_t (*)(int, void*, size_t, off_t);

bool refused_file(int fd, off_t& limit) {
    const char* name = std::getenv("VELMORAK_REFUSE_FILE");
    const char* after = std::getenv("VELMORAK_REFUSE_AFTER");
    if (name == nullptr || after == nullptr) return false;
    struct stat target {
    }, open_file{};
    if (::stat(name, &target) != 0 || ::fstat(fd, &open_file) != 0) return false;
    if (target.st_dev != open_file.st_dev || target.st_ino != open_file.st_ino) return false;
    limit = static_cast<off_t>(std::strtoll(after, nullptr, 10));
    return true;
}

// False, with errno set, when nothing at `at` may be read; else n is cut to
// what may.
bool may_read(int fd, off_t at, size_t& n) {
    off_t limit = 0;
    if (!refused_file(fd, limit)) return true;
    if (at >= limit) {
        errno = EIO;
        return false;
    }
    if (static_cast<off_t>(n) > limit - at) n = static_cast<size_t>(limit - at);
    return true;
}

ssize_t refusing_read(read_function real, int fd, void* buf, size_t n) {
    if (!may_read(fd, ::lseek(fd, 0, SEEK_CUR), n)) return -1;
    return real(fd, buf, n);
}

ssize_t refusing_pread(pread_function real, int fd, void* buf, size_t n, off_t at) {
    if (!may_read(fd, at, n)) return -1;
    return real(fd, buf, n, at);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    static const auto real = reinterpret_cast<read_function>(::dlsym(RTLD_NEXT, "read"));
    return refusing_read(real, fd, buf, n);
}

// The form that fortified builds call for a buffer of known size.
extern "C" ssize_t __read_chk(int fd, void* buf, size_t n, size_t) {
    static const auto real = reinterpret_cast<read_function>(::dlsym(RTLD_NEXT, "read"));
    return refusing_read(real, fd, buf, n);
}

// Reads at a place of their own (an export read by several threads at once).
extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    static const auto real = reinterpret_cast<pread_function>(::dlsym(RTLD_NEXT, "pread"));
    return refusing_pread(real, fd, buf, n, at);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
    static const auto real = reinterpret_cast<pread_function>(::dlsym(RTLD_NEXT, "pread64"));
    return refusing_pread(real, fd, buf, n, at);
}

extern "C" ssize_t __pread_chk(int fd, void* buf, size_t n, off_t at, size_t) {
    static const auto real = reinterpret_cast<pread_function>(::dlsym(RTLD_NEXT, "pread"));
    return refusing_pread(real, fd, buf, n, at);
}

extern "C" ssize_t __pread64_chk(int fd, void* buf, size_t n, off_t at, size_t) {
    static const auto real = reinterpret_cast<pread_function>(::dlsym(RTLD_NEXT, "pread64"));
    return refusing_pread(real, fd, buf, n, at);
}

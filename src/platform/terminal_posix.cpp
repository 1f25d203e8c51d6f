// The console on a POSIX system: the standard descriptors and the
// controlling terminal.
#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"

namespace velmorak {

namespace {

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report a broken console
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void start_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is this one.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void write_stream(Stream stream, std::string_view text) {
    write_all(stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO, text);
}

bool terminal_utf8() {
    // The environment's character set, asked of a locale object of its own,
    // so that the program's texts and messages stay in the "C" locale.
    locale_t env = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (env == static_cast<locale_t>(0)) return false;
    const char* set = ::nl_langinfo_l(CODESET, env);
    const bool utf8 = set != nullptr && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
    ::freelocale(env);
    return utf8;
}

int silence_err_stream() {
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved < 0) return -1;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        if (null >= 0) ::close(null);
        ::close(saved);
        return -1;
    }
    ::close(null);
    return saved;
}

void restore_err_stream(int saved) {
    if (saved < 0) return;
    while (::dup2(saved, STDERR_FILENO) < 0 && errno == EINTR) {
    }
    ::close(saved);
}

void clear_terminal() {
    // The controlling terminal itself, so that redirected output never
    // receives the escape sequence.
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    write_all(fd, "\033[H\033[2J");
    ::close(fd);
}

}  // namespace velmorak

// The console on a POSIX system: the standard descriptors and the
// controlling terminal.
#include "platform/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

void write_stream(Stream stream, std::string_view text) {
    write_all(stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO, text);
}

void clear_screen() {
    // The controlling terminal itself, so that redirected output never
    // receives the escape sequence.
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    write_all(fd, "\033[H\033[2J");
    ::close(fd);
}

}  // namespace velmorak

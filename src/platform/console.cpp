// Console output for a POSIX terminal.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmorak {

namespace {

std::string* captured_out = nullptr;
std::string* captured_err = nullptr;
std::string err_buffer;
constexpr std::size_t err_buffer_limit = 64 * 1024;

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

void flush_err() {
    if (!err_buffer.empty()) {
        write_all(STDERR_FILENO, err_buffer);
        err_buffer.clear();
    }
}

}  // namespace

void clear_screen() {
    // The controlling terminal itself, so that redirected output never
    // receives the escape sequence.
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    write_all(fd, "\033[H\033[2J");
    ::close(fd);
}

void out_write(std::string_view text) {
    if (captured_out) {
        captured_out->append(text);
        return;
    }
    flush_err();
    write_all(STDOUT_FILENO, text);
}

void err_write(std::string_view text) {
    if (captured_err) {
        captured_err->append(text);
        return;
    }
    err_buffer.append(text);
    if (err_buffer.size() >= err_buffer_limit) flush_err();
}

void console_flush() { flush_err(); }

void console_capture(std::string* out, std::string* err) {
    flush_err();
    captured_out = out;
    captured_err = err;
}

}  // namespace velmorak

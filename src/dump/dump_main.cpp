// velmorak-dump: lists HP 100LX/200LX appointment books, or writes them as
// Outlook exports. The entry point prints what ends a run and picks the exit
// status; everything else is in the library.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dump/dump.h"
#include "platform/console.h"
#include "platform/error.h"
#include "records/record.h"

namespace {

// An export cut short by a full disk must not pass for a whole one.
void write_out(std::string_view text) {
    velmorak::console_flush();  // warnings first, where they happened
    while (!text.empty()) {
        // Windows takes a byte count of an unsigned int.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 30));
        auto n = ::write(1, text.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            velmorak::fail(velmorak::format("Write error: %s\n", std::strerror(errno)));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmorak;
    // Dates with slashes in the order that velmorak reads them in: the
    // locale's LC_TIME category. Texts stay byte for byte.
    std::setlocale(LC_TIME, "");
#ifdef _WIN32
    // The exports end their lines in CR LF already.
    _setmode(1, _O_BINARY);
#endif
    int status;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        status = dump::run(args, write_out);
    } catch (const Fatal& f) {
        err_write(f.message);
        status = f.status;
    } catch (const std::bad_alloc&) {
        char buf[128];
        err_write(out_of_memory_text(buf, sizeof buf));
        status = 1;
    }
    console_flush();
    return status;
}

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
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dump/dump.h"
#include "driver/entry.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/terminal.h"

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
    // A closed standard stream must not lend its number to a book read.
    open_missing_standard_streams();
#ifdef _WIN32
    // The exports end their lines in CR LF already.
    _setmode(1, _O_BINARY);
#endif
    return run_program([&] { return dump::run(std::vector<std::string>(argv + 1, argv + argc), write_out); });
}

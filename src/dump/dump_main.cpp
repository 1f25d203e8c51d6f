// velmorak-dump: lists HP 100LX/200LX appointment books, or writes them as
// Outlook exports. The entry point prints what ends a run and picks the exit
// status; everything else is in the library.
#include <string>
#include <vector>

#include "dump/dump.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    using namespace velmorak;
    // A closed standard stream must not lend its number to a book read; the
    // exports end their lines in CR LF already, and go out as bytes.
    start_process();
    return run_program([&] { return dump::run(std::vector<std::string>(argv + 1, argv + argc), write_output); });
}

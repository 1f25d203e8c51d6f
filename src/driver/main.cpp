// velmorak: Outlook calendar and task exports to an HP 100LX/200LX
// appointment book. The entry point only frames the run; everything else is
// in the library.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/process.h"
#include "platform/files.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard stream must not lend its
    // number to the book, and a signal must not leave its temporary file.
    velmorak::start_process();
    velmorak::install_signal_handlers();
    return velmorak::run_program([&] { return velmorak::run(std::vector<std::string>(argv + 1, argv + argc)); });
}

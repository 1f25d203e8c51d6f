// velmorak: Outlook calendar and task exports to an HP 100LX/200LX
// appointment book. The entry point only frames the run; everything else is
// in the library.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/entry.h"

int main(int argc, char** argv) {
    return velmorak::run_program([&] { return velmorak::run(std::vector<std::string>(argv + 1, argv + argc)); });
}

// velmorak: Outlook calendar and task exports to an HP 100LX/200LX
// appointment book. The entry point prints what ends a run and picks the
// exit status; everything else is in the library.
#include <clocale>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/console.h"
#include "platform/error.h"
#include "records/record.h"

int main(int argc, char** argv) {
    using namespace velmorak;
    // Outlook writes slash dates in the order of the user's region; here the
    // region is the locale's LC_TIME category. Only that category is taken
    // from the environment: texts and messages stay byte for byte.
    std::setlocale(LC_TIME, "");
    int status;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        status = run(args);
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

// velmorak: Outlook calendar and task exports to an HP 100LX/200LX
// appointment book. The entry point prints what ends a run and picks the
// exit status; everything else is in the library.
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/console.h"
#include "platform/error.h"
#include "records/record.h"

int main(int argc, char** argv) {
    using namespace velmorak;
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

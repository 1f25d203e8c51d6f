// The entry points' common frame, and the out-of-memory report.
#include "platform/process.h"

#include <clocale>
#include <new>

#include <cstdio>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/memory.h"

namespace velmorak {

const char* out_of_memory_text(char* buf, std::size_t size) {
    std::snprintf(buf, size, "Coreleft = %lu \nMemory allocation problems.\nAborted!\n", free_memory());
    return buf;
}

void out_of_memory() {
    char buf[128];
    // The free figure is taken now, while the failed request is fresh.
    throw Fatal(out_of_memory_text(buf, sizeof buf));
}

int run_program(const std::function<int()>& work) {
    // Outlook writes slash dates in the order of the user's region; here the
    // region is the locale's LC_TIME category. Only that category is taken
    // from the environment: texts and messages stay byte for byte.
    std::setlocale(LC_TIME, "");
    int status;
    try {
        status = work();
    } catch (const Fatal& f) {
        err_write(f.what());
        status = 1;
    } catch (const std::bad_alloc&) {
        char buf[128];
        err_write(out_of_memory_text(buf, sizeof buf));
        status = 1;
    }
    console_flush();
    return status;
}

}  // namespace velmorak

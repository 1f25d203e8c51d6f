// What the end-to-end tests of iCalendar files share: whether the build
// reads them at all, and runs with the clock set by libfaketime.
#pragma once

#include <unistd.h>

#include <string>

#include "support/run_program.h"

namespace velmorak::test {

// A build without libical (the Windows build, or a machine without
// libical-dev) refuses iCalendar inputs.
#ifdef VELMORAK_NO_ICAL
constexpr bool built_with_libical = false;
#else
constexpr bool built_with_libical = true;
#endif
#define SKIP_WITHOUT_LIBICAL() \
    if (windows_build() || !built_with_libical) GTEST_SKIP() << "this build reads no iCalendar input"

// Debian's libfaketime, which sets the clock of the program it is preloaded
// into; empty when it is not installed.
inline std::string faketime_library() {
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/faketime/libfaketime.so.1"})
        if (::access(lib, R_OK) == 0) return lib;
    return "";
}

// The program with its clock set to `when`, so that the repeating events of
// an old export fall into the window around "today".
inline RunOptions at_time(const std::string& when) {
    RunOptions opts;
    opts.env = {{"LD_PRELOAD", faketime_library()},
                {"FAKETIME", "@" + when},
                // A sanitizer build wants its runtime first; the preload
                // comes before it.
                {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    return opts;
}

}  // namespace velmorak::test

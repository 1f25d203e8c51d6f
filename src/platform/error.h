// The one way the library reports an error that ends the run.
//
// A failing operation throws Fatal with the exact text that the user must
// see on the standard error stream; only the program's entry point (or a
// test, or a fuzz target) catches it, prints the text and picks the exit
// status. Warnings and progress lines are printed where they happen.
#pragma once

#include <stdexcept>
#include <string>

namespace velmorak {

// what() is the message, printed byte for byte on the standard error stream;
// the run that it ends exits with status 1.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the run with `message` on the standard error stream and status 1.
[[noreturn]] inline void fail(const std::string& message) { throw Fatal(message); }

// printf-style formatting into a std::string, for messages with placeholders.
// (On Windows the checks follow the C99 printf of mingw-w64, which the
// program uses there, not the system's own.)
#ifdef __MINGW32__
std::string format(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
#endif

}  // namespace velmorak

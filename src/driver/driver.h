// The run of the converter: the command line, the order in which the inputs
// are read, and the usage text.
#pragma once

#include <string>
#include <vector>

namespace velmorak {

// The usage text with `prog` as its message line, as it is printed.
std::string usage_text(const std::string& prog);
// Ends the run with the usage text carrying `prog`.
[[noreturn]] void help(const std::string& prog);

// Whether the appointment books are read on a thread of their own while the
// exports are read, and a large export by several threads at once:
// automatic does so as the run's inputs and the processors allow (never on
// Windows). Tests force each way to compare them: always (both, on inputs
// of any size), never, and two_threads, the way of a machine of two
// processors (the books, and every export but the largest, on a second
// thread; no export in pieces).
enum class ParallelReading { automatic, always, never, two_threads };

// One whole run over the file arguments (the program name excluded).
// Returns 0 after a completed run; every error throws Fatal.
int run(const std::vector<std::string>& args, ParallelReading mode = ParallelReading::automatic);

}  // namespace velmorak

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
// exports are read: automatic does so when a run has both (and the system
// is not Windows); tests force either way to compare the two.
enum class ParallelReading { automatic, always, never };

// One whole run over the file arguments (the program name excluded).
// Returns 0 after a completed run; every error throws Fatal.
int run(const std::vector<std::string>& args, ParallelReading mode = ParallelReading::automatic);

}  // namespace velmorak

// What the entry point of each program does around its work: the locale for
// slash dates, and turning whatever ends the run into its message and exit
// status.
#pragma once

#include <functional>

namespace velmorak {

// Sets LC_TIME from the environment, runs `work` and returns its status; an
// error that ends the run (Fatal, or memory that ran out inside a standard
// container) is printed on the standard error stream and gives its status.
int run_program(const std::function<int()>& work);

}  // namespace velmorak

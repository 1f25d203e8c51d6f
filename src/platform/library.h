// Shared libraries loaded while the program runs, for the one that a run
// needs only for some of its inputs (libical, for iCalendar files).
#pragma once

#include <string>

namespace velmorak {

// Maps the library of that soname and every library it needs; null when the
// system cannot, with the system's reason in `why`. The library stays
// loaded until the process ends.
void* load_library(const char* soname, std::string& why);

// The address of the function `name` of a loaded library; null when it has
// none of that name.
void* library_function(void* library, const char* name);

}  // namespace velmorak

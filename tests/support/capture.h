// In-process runs of the library with the console captured, for unit tests.
#pragma once

#include <string>

namespace velmorak::test {

// Captures what the library prints while it lives; restores the console and
// empties the record lists when it goes.
struct Captured {
    Captured();
    ~Captured();
    std::string out;
    std::string err;
};

}  // namespace velmorak::test

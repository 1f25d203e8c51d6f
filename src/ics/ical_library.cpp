// libical, loaded when the first iCalendar input is read.
//
// Each function of ical_functions.h is defined here under libical's own
// name and calls the library's function through a table filled once, on the
// first call, from the library that the build was made with. Nothing else
// of the program knows that the library was not linked.
#include <libical/ical.h>

#include <string>

#include "platform/error.h"
#include "platform/library.h"
#include "platform/memory.h"
#include "records/record.h"

#ifndef VELMORAK_LIBICAL_SONAME
#define VELMORAK_LIBICAL_SONAME "libical.so.3"
#endif

namespace velmorak {
namespace {

struct IcalTable {
#define ICAL_FUNCTION(ret, name, params, args) decltype(&::name) name = nullptr;
#include "ics/ical_functions.h"
#undef ICAL_FUNCTION
};

// Loads the library and finds every function, or ends the run saying which
// part is missing. The library stays loaded to the end of the run.
IcalTable load() {
    std::string why;
    void* lib = load_library(VELMORAK_LIBICAL_SONAME, why);
    if (lib == nullptr) {
        // libical and the ICU libraries take some 40 MB of address space:
        // where less is left, memory has run out, as for any other input.
        if (!address_space_left(std::size_t{64} << 20)) out_of_memory();
        fail("Unable to load " VELMORAK_LIBICAL_SONAME " for ICS input files: " + why + "\n");
    }
    IcalTable t;
#define ICAL_FUNCTION(ret, name, params, args)                                  \
    t.name = reinterpret_cast<decltype(&::name)>(library_function(lib, #name)); \
    if (t.name == nullptr) fail("Unable to load " VELMORAK_LIBICAL_SONAME " for ICS input files: no " #name "\n");
#include "ics/ical_functions.h"
#undef ICAL_FUNCTION
    return t;
}

const IcalTable& ical() {
    static const IcalTable table = load();
    return table;
}

}  // namespace
}  // namespace velmorak

extern "C" {
#define ICAL_FUNCTION(ret, name, params, args) \
    ret name params { return velmorak::ical().name args; }
#include "ics/ical_functions.h"
#undef ICAL_FUNCTION
}

// A build without libical (the Windows build: Debian has no libical for
// that target) reads no iCalendar input. An .ics input is announced like
// every other input and then refused; the driver refuses it with the
// usage text before it gets here.
#include "ics/loader.h"

#include "platform/error.h"

namespace velmorak {

namespace {

[[noreturn]] void unavailable() { fail("iCalendar input is not available in this build.\n"); }

}  // namespace

bool ics_input_available() { return false; }
bool read_ics_file(const std::string&, std::string&, std::string*) { unavailable(); }
void load_ics_records(Store&, std::string_view) { unavailable(); }
void load_ics_records(Store&, std::string_view, std::int32_t) { unavailable(); }

}  // namespace velmorak

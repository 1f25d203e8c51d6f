// A build without libical (the Windows build: Debian has no libical for
// that target) reads no iCalendar input. An .ics input is announced like
// every other input and then refused with the usage text.
#include "ics/loader.h"

#include "driver/driver.h"

namespace velmorak {

namespace {

[[noreturn]] void unavailable() { help("iCalendar input is not available in this build."); }

}  // namespace

bool read_ics_file(const std::string&, std::string&, std::string*) { unavailable(); }
void load_ics_records(std::string_view) { unavailable(); }
void load_ics_records(std::string_view, std::int32_t) { unavailable(); }

}  // namespace velmorak

// A build without libical has no zone data: its iCalendar exports write
// floating times.
#include "ics/zone_data.h"

namespace velmorak {

std::vector<std::string> vtimezone_lines(const std::string&) { return {}; }

bool zone_data_available() { return false; }

}  // namespace velmorak

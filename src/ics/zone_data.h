// The time-zone definitions that an iCalendar file carries for the zone its
// times are written in, taken from the zone data of the iCalendar library.
#pragma once

#include <string>
#include <vector>

namespace velmorak {

// The VTIMEZONE component of the zone `name` ("Europe/Berlin"), one content
// line per element, unfolded and without line ends, its TZID being `name`
// itself; empty when the library does not know the zone, or when the build
// has no iCalendar library.
std::vector<std::string> vtimezone_lines(const std::string& name);

// Whether this build has zone data at all (a build without libical has
// none, and writes every time floating).
bool zone_data_available();

}  // namespace velmorak

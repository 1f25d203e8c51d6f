// The time-zone definitions that an iCalendar file carries for the zone its
// times are written in, taken from the zone data of the iCalendar library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmorak {

// Names that the time-zone database may be asked for: "Area/City" and the
// like, of letters, digits and "/_-+", never a path that leads out of the
// database (none begins with "/", and a dot is no letter of a name).
inline bool plausible_zone_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// The VTIMEZONE component of the zone `name` ("Europe/Berlin"), one content
// line per element, unfolded and without line ends, its TZID being `name`
// itself; empty when the library does not know the zone, or when the build
// has no iCalendar library.
std::vector<std::string> vtimezone_lines(const std::string& name);

// Whether this build has zone data at all (a build without libical has
// none, and writes every time floating).
bool zone_data_available();

}  // namespace velmorak

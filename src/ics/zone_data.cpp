// Zone definitions from libical's zone data, which libical builds from the
// system's time-zone database: the same rules that the C library applies
// to the process's TZ.
#include "ics/zone_data.h"

#include <libical/ical.h>

#include <string_view>

namespace velmorak {

std::vector<std::string> vtimezone_lines(const std::string& name) {
    std::vector<std::string> lines;
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return lines;
    icalerror_set_errors_are_fatal(0);
    icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str());
    if (zone == nullptr) return lines;
    icalcomponent* comp = icaltimezone_get_component(zone);
    if (comp == nullptr) return lines;
    const char* text = icalcomponent_as_ical_string(comp);  // owned by libical's ring buffer
    if (text == nullptr) return lines;
    // The library folds its lines; they are unfolded here and folded again
    // by the writer with the rest of the file. Its TZID carries a prefix of
    // its own ("/freeassociation.sourceforge.net/"), and X-LIC-LOCATION is
    // for libical alone: the file names the zone as TZ does.
    std::string_view rest = text;
    std::string line;
    auto flush = [&] {
        if (line.empty()) return;
        if (line.rfind("TZID:", 0) == 0) line = "TZID:" + name;
        if (line.rfind("X-LIC-LOCATION", 0) != 0) lines.push_back(line);
        line.clear();
    };
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view l = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (!l.empty() && (l[0] == ' ' || l[0] == '\t')) {
            line.append(l.substr(1));
        } else {
            flush();
            line.assign(l);
        }
    }
    flush();
    if (lines.empty() || lines.front() != "BEGIN:VTIMEZONE") lines.clear();
    return lines;
}

bool zone_data_available() { return true; }

}  // namespace velmorak

// The C library's conversion of a local date and time, on every system.
#include "platform/clock.h"

namespace velmorak {

std::int64_t library_local_seconds(const std::tm& tm) {
    // A fresh record: only the six fields are input, and the library decides
    // about daylight-saving time (tm_isdst -1).
    std::tm t{};
    t.tm_year = tm.tm_year;
    t.tm_mon = tm.tm_mon;
    t.tm_mday = tm.tm_mday;
    t.tm_hour = tm.tm_hour;
    t.tm_min = tm.tm_min;
    t.tm_sec = tm.tm_sec;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

}  // namespace velmorak

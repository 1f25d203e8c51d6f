// The C library's conversion of a local date and time, on every system.
#include "platform/clock.h"

#include <mutex>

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
    // A time that the clock shows twice (in the hour the clocks go back) is
    // found by the C library from where its previous conversion landed: 1:30
    // on the first Sunday of November in New York comes out in summer time
    // after a time in July and in winter time after one in January, and
    // another thread's conversion moves that place too. So noon of the same
    // date is converted first, and the pair holds one lock: such a time is
    // taken in the offset of noon of its day, whatever came before it.
    std::tm noon = t;
    noon.tm_hour = 12;
    noon.tm_min = 0;
    noon.tm_sec = 0;
    static std::mutex conversions;
    const std::lock_guard<std::mutex> hold(conversions);
    std::mktime(&noon);
    return static_cast<std::int64_t>(std::mktime(&t));
}

}  // namespace velmorak

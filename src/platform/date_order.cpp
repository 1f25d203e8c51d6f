// Reading a strftime-style date format for the order of day and month, on
// every system.
#include "platform/date_order.h"

namespace velmorak {

bool day_before_month(const char* format) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#') ++p;
        if (*p == '\0') break;
        if (*p == 'd' || *p == 'e') return true;
        if (*p == 'm' || *p == 'b' || *p == 'B' || *p == 'h') return false;
        // "%D" is month/day/year; "%F" is year-month-day.
        if (*p == 'D' || *p == 'F') return false;
    }
    return false;
}

}  // namespace velmorak

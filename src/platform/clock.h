// The calendar of the computer the converter runs on: today's local date,
// the local-time conversion that the alarm lead of an Outlook reminder is
// measured with.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

namespace velmorak {

// Sets tm_year, tm_mon and tm_mday to today's local date; no other member of
// `tm` is touched.
void local_today(std::tm& tm);

// The seconds of the local date and time in tm_year, tm_mon, tm_mday,
// tm_hour, tm_min and tm_sec (no other member is read): the C library's
// conversion in the process's time zone, which decides by itself whether
// daylight-saving time applies at that moment.
std::int64_t local_seconds(const std::tm& tm);

// The C library's conversion (mktime) of the six fields of `tm`, with the
// library deciding about daylight-saving time.
std::int64_t library_local_seconds(const std::tm& tm);

// The same conversion as local_seconds, with the same results, but fast for
// many times on few dates: for a date on which the clock is not moved, the
// conversion of its midnight is remembered and every time of that day is
// counted on from there. Times on the days that the clock is moved, and
// fields out of their ranges, go to the C library each time.
//
// A copy remembers the days together with the clock it was copied from, and
// each of them may be used by a thread of its own: the threads that read the
// pieces of one export convert each day once between them. A clock made for
// `threads` converts a whole year at a time when one of its days is first
// asked for, one year after the other: threads that each converted their own
// days would spend their time waiting for one another at the C library's
// lock of the time zone (with an export in no order, every thread asks for
// every day at once).
class LocalClock {
public:
    explicit LocalClock(bool threads = false);
    std::int64_t seconds(const std::tm& tm);

    struct Day {
        std::int64_t midnight;  // seconds of 0:00:00
        bool steady;            // the clock is not moved on this day
        bool known;             // converted already
    };
    struct Days;  // the days remembered, shared by the copies

private:
    std::shared_ptr<Days> days_;
    std::int32_t last_key_ = -1;
    Day last_{0, false, false};
};

}  // namespace velmorak

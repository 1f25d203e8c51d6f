// An iCalendar file, as the driver reads it: the loader cuts it into the
// components of its calendars, libical parses each, the mapping turns events
// and to-dos into items, repeating ones through the recurrence expansion and
// the file's time zones; the items are then sorted. A file that is refused
// must be refused with one of the loader's messages; every message short of
// that is a warning; the items must be ones the appointment book can hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ics/loader.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "records/record.h"
#include "records/sort.h"

using namespace velmorak;

namespace {

// "Today" for the window of repeating items, fixed so that an input gives
// the same items on every run.
constexpr std::int32_t today = day_number(2024, 3, 1);

void check_item(RECORD r) {
    if (!r->desc || !r->note) fuzz::finding("an item without its texts");
    if (r->year > 199 || r->month < 0 || r->month > 11 || r->day < 0 || r->day > 30)
        fuzz::finding("a date the book cannot hold");
    switch (r->state) {
        case state_appointment:
        case state_appointment_alarm:
            if (r->stime < 0 || r->stime > 1439 || r->etime < 0 || r->etime > 1439)
                fuzz::finding("a time of day outside the day");
            if (r->timestamp != timestamp_of(r->year, r->month, r->day, r->stime))
                fuzz::finding("an appointment's key is not its start");
            break;
        case state_all_day:
            if (r->stime != -1 || r->etime != -1) fuzz::finding("an all-day event with times");
            break;
        case state_csv_todo:
        case state_csv_todo | state_checked_off:
            if (r->duration < 0) fuzz::finding("a to-do due before it starts");
            break;
        default: fuzz::finding("an item of a kind the loader never makes: " + std::to_string(r->state));
    }
}

// Every line the loader prints on its own is a warning of two lines: what
// happened, then the text it is about.
void check_warnings(const std::string& err) {
    std::size_t at = 0;
    while (at < err.size()) {
        if (err.compare(at, 9, "WARNING: ") != 0) fuzz::finding("the loader said: " + err.substr(at));
        for (int lines = 0; lines < 2; ++lines) {
            const std::size_t nl = err.find('\n', at);
            if (nl == std::string::npos) fuzz::finding("a warning without its line end");
            at = nl + 1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    try {
        load_ics_records(std::string_view(reinterpret_cast<const char*>(data), size), today);
    } catch (const Fatal& f) {
        if (f.status != 1 || !fuzz::is_ics_error(f.message)) fuzz::finding("file refused with: " + f.message);
        return 0;
    }
    check_warnings(fuzz::err());
    rec_sort(&cal_records);
    for (RECORD r = cal_records; r; r = r->next) {
        check_item(r);
        if (r->next && r->next->timestamp < r->timestamp) fuzz::finding("items out of order");
    }
    return 0;
}

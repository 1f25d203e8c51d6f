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

#include "calendar/calendar.h"
#include "fuzz_support.h"
#include "ics/loader.h"
#include "platform/error.h"
#include "records/record.h"
#include "records/sort.h"

using namespace velmorak;

namespace {

// "Today" for the window of repeating items, fixed so that an input gives
// the same items on every run.
constexpr std::int32_t today = day_number(2024, 3, 1);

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    try {
        load_ics_records(run.store, std::string_view(reinterpret_cast<const char*>(data), size), today);
    } catch (const Fatal& f) {
        if (!fuzz::is_ics_error(f.what())) fuzz::finding("file refused with: " + std::string(f.what()));
        return 0;
    }
    check_warnings(fuzz::err());
    rec_sort(&run.store.cal_records);
    for (RECORD r = run.store.cal_records; r; r = r->next) {
        fuzz::check_export_item(r);
        if (!r->note) fuzz::finding("an item without its note text");
        if (r->next && r->next->timestamp < r->timestamp) fuzz::finding("items out of order");
    }
    return 0;
}

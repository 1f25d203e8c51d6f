// Helpers of the export scanner and loader tests: a row under the cursor
// with the lines that follow it in the export, and the text of the error
// that ends a run.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "csv/loaders.h"
#include "csv/scanner.h"
#include "platform/error.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak::test {

// The time zone that a test's dates are read in.
inline void pin_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

// Today's date in a zone `hours` east of UTC without daylight-saving time,
// from the system clock shifted by those hours and read as UTC (not through
// the local time of the zone that the test sets): tm_year from 1900, tm_mon
// from 0, tm_mday from 1.
inline std::tm today_east_of_utc(int hours) {
    const std::time_t shifted = std::time(nullptr) + hours * 3600;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return tm;
}

// A row as a loader would hold it, with `more` as the rest of the export,
// whose slash dates are day first when `day_first`.
struct RowInput {
    explicit RowInput(std::string line, std::string more = "", bool day_first = false)
        : stream(TextStream::from_bytes(std::move(more))), ex(export_of(stream.get())) {
        ex.day_first_slash_dates = day_first;
        row.line = std::move(line);
        row.in = &ex;
    }
    RowInput(const RowInput&) = delete;
    RowInput& operator=(const RowInput&) = delete;
    std::string rest() const { return row.line.substr(row.pos); }
    // What the readers left unread in the export.
    std::string unread() {
        std::string left;
        while (stream->read_line(left)) {
        }
        return left;
    }
    std::unique_ptr<TextStream> stream;
    Export ex;
    Row row;
};

// The message of the error that `f` ends the run with; "(no error)" if none.
template <class F>
std::string fatal_of(F f) {
    try {
        f();
    } catch (const Fatal& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace velmorak::test

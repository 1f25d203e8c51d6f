// iCalendar files (.ics, as Google Calendar, Outlook, Thunderbird, Apple
// Calendar and CalDAV servers export them): every event and to-do becomes
// items at the head of the store's cal_records, like the rows of an Outlook export, so
// that sorting, duplicate elimination and writing treat them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/record.h"

namespace velmorak {

// Repeating events and to-dos become one item per occurrence, for the
// occurrences that start within this window around today (in days), and at
// most so many of them per event or to-do.
constexpr std::int32_t ics_days_before_today = 365;
constexpr std::int32_t ics_days_after_today = 730;
constexpr int ics_max_occurrences = 1000;

// The blanks at either end of a text. libical drops them from a property's
// value; velmorak-dump writes how many there were in the parameter
// X-VELMORAK-BLANKS=<leading>-<trailing>, and the reader puts them back. A
// text of blanks alone has them all leading.
struct EndBlanks {
    std::size_t leading, trailing;
};
inline EndBlanks end_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {text.size(), 0};
    return {first, text.size() - 1 - text.find_last_not_of(' ')};
}

// False in a build without libical, which reads no iCalendar input: there
// the functions below end the run with "iCalendar input is not available in
// this build.", and a caller says so before it calls them.
bool ics_input_available();

// Reads the whole file into `bytes`; false when the name does not lead to a
// readable regular file, with the reason in `why` as open_input gives it. A
// failing read ends the run with "Read error: ...".
bool read_ics_file(const std::string& path, std::string& bytes, std::string* why = nullptr);

// Turns the iCalendar text in `bytes` into items. `today` is the day number
// (days since 1 January 1970, as day_number counts them) of the local date
// that the window of repeating items is centred on; the first form takes it
// from the computer's clock. A text without any VCALENDAR ends the run with
// "Unrecognized file format. Aborting.\n"; a component of a VCALENDAR, or an
// unfolded line, of more than 16 MB with "Format error in ICS file.\n". The
// text as a whole may be of any size.
void load_ics_records(Store& store, std::string_view bytes);
void load_ics_records(Store& store, std::string_view bytes, std::int32_t today);

}  // namespace velmorak

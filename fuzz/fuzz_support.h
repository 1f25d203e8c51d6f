// What the fuzz targets share: a fixed time zone, the console captured so
// that millions of runs print nothing, a store of its own for every input,
// and the check that an input the
// program refuses is refused with one of its own messages.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/text_stream.h"
#include "records/record.h"

namespace velmorak::fuzz {

// Once per process: the zone of the calendar conversion and the capture.
// Every target gets it from LLVMFuzzerInitialize, defined with these.
void init();

// What the library printed during the current input.
std::string& out();
std::string& err();

// One input's run of the library: its store of items, texts and notes. The
// console capture is emptied when it starts.
struct Run {
    Run();
    Store store;
};

// The messages that end a run of a bad export or book.
bool is_csv_error(const std::string& message);
bool is_book_error(const std::string& message);
bool is_ics_error(const std::string& message);

// What every item made from an export (an Outlook export or an iCalendar
// file) must be: a date, times and kind that the book can hold, its key its
// start, no repeat description.
void check_export_item(RECORD r);

// A property that the library broke: prints what and ends the process, so
// that libFuzzer keeps the input.
[[noreturn]] void finding(const std::string& what);

}  // namespace velmorak::fuzz

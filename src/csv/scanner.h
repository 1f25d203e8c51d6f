// The field scanner of Outlook exports. There is no general row splitter:
// the loader knows its column layout and calls, column by column, the reader
// for that column's kind: a text, a column to pass over, a date, a time or a
// True/False flag. All readers share one cursor into the row. A text may run
// over several physical lines (a note with line breaks); the readers then
// draw the following lines of `fin` into the row as they go.
//
// Dates, times and flags must be quoted, as Outlook writes them; a malformed
// one ends the run with a syntax report: a message line, then a locator line
// that shows the row with a marker at the place of the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace velmorak {

// The current row: its physical line with the newline that ends it, and any
// continuation lines that its texts drew in. The line text ends at
// line.size(); a NUL byte never stands inside it.
struct Row {
    std::string line;
    std::size_t pos = 0;  // the cursor: the next unread byte
};

// The one text that every bare empty field (a comma at once) refers to.
extern const char empty_text[];

// How the export being read writes its texts and dates; determine_type sets
// both for each export. An export that begins with a byte-order mark holds
// UTF-8 (or UTF-16, which the text stream turns into UTF-8), and its texts
// are stored in the palmtop's code page 850; one without is read byte for
// byte. Slash dates are day/month/year where the locale writes the day
// first, else month/day/year.
extern bool utf8_texts;
extern bool day_first_slash_dates;

// Reads the next physical line of `fin` into `row` and puts the cursor at its
// start. A NUL byte ends the line text there, and the rest of that physical
// line is dropped. False at the end of the input.
bool read_row(Row& row);

// A text: the shared empty text for a bare empty field, else a new text in
// the record store.
void get_text(Row& row, const char** str);
// Passes over one column of any kind, as get_text would read it.
void burn_text(Row& row);
// A date into tm_year, tm_mon and tm_mday; a bare empty field is today.
void get_date(Row& row, std::tm* tm1);
// A time of day in minutes after midnight.
std::int16_t get_time(Row& row);
// 1 for a value beginning with T or t (True), else 0.
std::int16_t get_flag(Row& row);

// Returns when the byte at `p` is `ch`; otherwise ends the run with the
// syntax report for the place `msg` ("before 'date'"), the locator showing
// the row from the field start `buf`.
void check_syntax(const Row& row, std::size_t buf, std::size_t p, char ch, const char* msg);

// The locator line: the row from `buf` up to `p`, the marker, the byte at `p`
// and the rest of the row (nothing behind the marker at the end of the line
// text).
std::string locator(const Row& row, std::size_t buf, std::size_t p);

}  // namespace velmorak

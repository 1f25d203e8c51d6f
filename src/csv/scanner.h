// The field scanner of calendar and task exports. A row is read field by
// field from its physical line, as every CSV writer ends them: a quoted
// field runs to its closing quote, over line breaks when it is a text (a
// note with line breaks draws the following lines of the export into the row),
// and an unquoted field runs to the field separator or the end of the line,
// a quote inside it being an ordinary character. A row ends at the end of
// its line; the columns it lacks are empty.
//
// Dates, times and flags may be quoted or not. A malformed one ends the run
// with a syntax report: a message line, then a locator line that shows the
// row with a marker at the place of the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_stream.h"
#include "records/record.h"

namespace velmorak {

// The code page that an export's texts are written in: UTF-8 (an export
// with a byte-order mark, or one whose bytes are valid UTF-8 and hold a
// character beyond ASCII), else Windows-1252, in which Outlook on a western
// Windows writes. Either way the texts are stored in the palmtop's code page
// 850. A header's names are read as they are written (bytes). An export
// without byte-order mark is looked through for its code page only when its
// first text beyond ASCII is stored (unknown until then): in an export of
// ASCII alone the code page changes nothing.
enum class TextCode { utf8, windows1252, bytes, unknown };

// The code page of an export that several threads read at once, each a
// piece of it: looked through once, by the first of them to need it.
struct SharedCode {
    std::once_flag once;
    TextCode code = TextCode::unknown;
};

// One export being read: where its lines come from, its name and the count
// of its physical lines read so far, how it writes its fields, and where its
// texts go. A row reads through the export it belongs to.
struct Export {
    // The rest of the file; null for a row that has no lines after it.
    TextStream* stream = nullptr;
    // The file's name as the user typed it, as the syntax reports name it
    // (empty for bytes in memory, whose reports name no place), and the
    // count of its physical lines read so far, which determine_type starts
    // afresh and a look ahead puts back.
    std::string name;
    std::uint64_t lines = 0;
    // How the export writes its fields; determine_type and the loaders set
    // them. The field separator is the comma, or the semicolon of a file
    // whose header line has no comma outside quotes and at least one
    // semicolon. Slash dates are day/month/year when day_first_slash_dates,
    // else month/day/year: the loader decides it once per export from its
    // dates, and from the locale when none of them tells.
    TextCode texts_code = TextCode::windows1252;
    SharedCode* shared_code = nullptr;  // where the pieces of one export settle it
    char separator = ',';
    bool day_first_slash_dates = false;
    // The role of each column, in the loaders' numbering, and the count of
    // the header's fields.
    std::vector<int> columns;
    std::size_t header_fields = 0;
    // Where the items and texts go.
    Store* store = nullptr;
    // A text's bytes are gathered here when escapes keep them from being
    // one piece of the row; the buffer is kept for the next text.
    std::string work;
};

// The current row: its physical line with the newline that ends it, and any
// continuation lines that its texts drew in. The line text ends at
// line.size(); a NUL byte never stands inside it.
struct Row {
    std::string line;
    std::size_t pos = 0;  // the cursor: the next unread byte
    bool ended = false;   // the last field of the row has been read
    // Where the row stands in the file, for the syntax reports: the number
    // of its first physical line (the header is line 1), and the offset in
    // `line` at which each continuation line begins.
    std::uint64_t first_line = 0;
    std::vector<std::size_t> continuations;
    Export* in = nullptr;  // the export it belongs to
};

// The one text that every bare empty field (a comma at once) refers to.
extern const char empty_text[];

// ex.texts_code, the export looked through first where it is unknown.
TextCode settled_code(Export& ex);

// True for a text of ASCII alone, which reads the same in every code page
// the exports use and in the palmtop's.
bool ascii(std::string_view text);

// Reads the next physical line of the row's export into `row` and puts the cursor at its
// start. A NUL byte ends the line text there, and the rest of that physical
// line is dropped. False at the end of the input.
bool read_row(Row& row);

// How a field is read: a text (collected), a column passed over (walked as
// a text), or a date, time or flag, whose quoted form ends on its own line.
enum class FieldKind { text, skip, value };

// Where one field stands in the row.
struct Field {
    std::size_t start = 0;  // its first byte: the opening quote, if any
    std::size_t begin = 0;  // its value (of a date, time or flag)
    std::size_t end = 0;
    std::size_t close = 0;  // its closing quote; unquoted, the byte behind it
    bool quoted = false;
    bool unclosed = false;  // a quoted date, time or flag that its line does not close
    bool empty() const { return begin == end && !unclosed; }
};

// Reads the field at the cursor and moves past it and its separator; the
// row ends at a field that the end of its line ends. A text goes to *text
// (the shared empty text for an empty unquoted field, or a field that the
// row lacks). Never reports.
Field next_field(Row& row, FieldKind kind, const char** text = nullptr);
// The same into `f`.
void read_field(Row& row, FieldKind kind, Field& f, const char** text);
// Passes over the field at the cursor as next_field would read it.
void skip_field(Row& row);

// Passes over the fields from the cursor to the end of the row, as
// next_field would read them.
void skip_fields(Row& row);

// The values of date, time and flag fields. Each reports a malformed value,
// and a quote that its line does not close, with the syntax report; an empty
// field gives false (a date or time) and leaves the result as it was.
bool date_value(const Row& row, const Field& f, std::tm* tm1);
bool time_value(const Row& row, const Field& f, std::int16_t* minutes);
// True for the words that the exports write for true, in any case: True,
// Ein, Vrai, Waar; false for every other value and an empty field.
bool flag_value(const Row& row, const Field& f);
// The same without the report, for a flag that decides how the fields
// before it are read.
bool flag_word(const Row& row, const Field& f);
// A date where there may be none: false, without a report, for an empty
// field and for one that does not hold a date that exists ("None", as some
// Outlook versions write an empty date); a quote that its line does not
// close is still reported.
bool date_if_any(const Row& row, const Field& f, std::tm* tm1);
// The report for an empty time field where a time is needed.
[[noreturn]] void missing_time(const Row& row, const Field& f);

// What a slash date tells of the order of day and month: 1 for month first
// (its second number above 12), -1 for day first (its first number above
// 12), 0 for neither, and for a field that is not a slash date.
int slash_date_order(const Row& row, const Field& f);

// The readers of one column at the cursor, in the terms of the Outlook
// layouts. A text: the shared empty text for a bare empty field, else a new
// text in the record store.
void get_text(Row& row, const char** str);
// Passes over one column of any kind, as get_text would read it.
void burn_text(Row& row);
// A date into tm_year, tm_mon and tm_mday; an empty field is today.
void get_date(Row& row, std::tm* tm1);
// A time of day in minutes after midnight; an empty field is reported.
std::int16_t get_time(Row& row);
// 1 for a true-word, else 0.
std::int16_t get_flag(Row& row);

// Returns when the byte at `p` is `ch`; otherwise ends the run with the
// syntax report for the place `msg` ("before 'date'"), the locator showing
// the row from the field start `buf`.
void check_syntax(const Row& row, std::size_t buf, std::size_t p, char ch, const char* msg);

// The locator line: the row from `buf` up to `p`, the marker, the byte at `p`
// and the rest of its physical line (nothing behind the marker at the end of
// the line text).
std::string locator(const Row& row, std::size_t buf, std::size_t p);

}  // namespace velmorak

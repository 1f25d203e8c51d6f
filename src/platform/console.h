// Console output: the screen clear at start, the progress stream and the
// message stream.
//
// Messages go to the standard error stream through a buffer of our own, so
// a run that eliminates a million duplicates does not make a million system
// calls; the buffer is flushed before anything goes to the standard output,
// so the two streams interleave on a terminal as they were written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmorak {

// Blanks the terminal the program runs on and puts the cursor at its top-left
// corner. Acts on the controlling terminal only, never on the standard output;
// without a terminal nothing happens.
void clear_screen();

// A line for the standard output stream ("Handling ...").
void out_write(std::string_view text);
// A message for the standard error stream (warnings, reports, errors).
void err_write(std::string_view text);
// A text of the appointment book (code page 850) as a message shows it on
// this terminal: in UTF-8 when the terminal shows UTF-8, byte for byte
// otherwise, and never with a control character that the terminal would
// act on: every byte below 0x20 is shown escaped, ESC as \x1b, except the
// line breaks of a note. Every message that quotes a description, a
// location or a note takes the text through here.
enum class Shown { text, note };
std::string shown_text(std::string_view cp850, Shown kind = Shown::text);

// The bytes below 0x20 of a text as \x1b and the like; with `keep_lines`,
// a line break (LF, or CR LF) stays as it is.
std::string escaped_controls(std::string_view text, bool keep_lines = false);

// While one lives, what a library writes to the standard error stream on
// its own goes to the null device (libical prints its parser's diagnostics
// there); velmorak's messages wait in the buffer meanwhile and go out once
// the stream is restored.
class QuietLibrary {
public:
    QuietLibrary();
    ~QuietLibrary();
    QuietLibrary(const QuietLibrary&) = delete;
    QuietLibrary& operator=(const QuietLibrary&) = delete;

private:
    int saved_;
};

// velmorak-dump's listings and exports: all of `text` on the standard
// output, after whatever is buffered for both streams. An export cut short
// by a full disk must not pass for a whole one: a failed write ends the run
// with "Write error: ...".
void write_output(std::string_view text);

// Pushes out whatever is buffered for both streams.
void console_flush();

// What one thread printed while it read an input at the same time as another
// thread read another: kept to be printed later, in the order of the inputs.
struct ConsoleRecord {
    struct Piece {
        bool err;  // the message stream, else the standard output
        std::string text;
    };
    std::vector<Piece> pieces;
    // Prints what was kept, as it would have been printed at once.
    void replay() const;
};
// From now on the calling thread's output goes into `record`; null prints
// again.
void console_record(ConsoleRecord* record);

// Tests redirect the two streams into strings; null restores the real ones.
// While they are redirected, a screen clear is not done but recorded in the
// standard output's string as screen_clear_mark, where it happened.
void console_capture(std::string* out, std::string* err);
inline constexpr std::string_view screen_clear_mark = "<screen cleared>\n";
// Tests decide whether the terminal shows UTF-8 (1) or not (0); -1 asks the
// system again.
void console_utf8(int utf8);

}  // namespace velmorak

// The system's part of the console: writing bytes to the two standard
// streams, and clearing the screen.
#pragma once

#include <string_view>

namespace velmorak {

enum class Stream { out, err };

// True when the terminal shows UTF-8: the character set of the locale that
// the environment names (LC_ALL, LC_CTYPE, LANG) on POSIX systems, the
// console's output code page 65001 on Windows. The program's own locale
// stays as it is.
bool terminal_utf8();

// Points the standard error descriptor at the null device, for a library
// that writes diagnostics of its own there; returns what restore_err_stream
// takes back, or -1 when there is nothing to restore (the descriptor was not
// open, or the null device could not be opened).
int silence_err_stream();
void restore_err_stream(int saved);

// Writes all of `text` to the stream; a broken stream is given up silently,
// since there is nowhere left to report it.
void write_stream(Stream stream, std::string_view text);

// The first thing both programs do, before any file is opened. The null
// device is opened on each of the standard descriptors 0, 1 and 2 that the
// program was started without, so that no file it opens can take such a
// number and receive what is meant for a standard stream. On Windows the
// three standard descriptors are also put in binary mode, and a TZ in a form
// that the C library would misread is dropped (see terminal_win32).
void start_process();

// Blanks the controlling terminal (the console window on Windows); see
// clear_screen in console.h.
void clear_terminal();

}  // namespace velmorak

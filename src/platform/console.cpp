// Console output: the capture hook of the tests, and the buffer that the
// message stream goes through, on every system. The system's own part (how
// bytes reach a stream, how the screen is cleared) is in terminal_posix.cpp
// and terminal_win32.cpp.
#include "platform/console.h"

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace velmorak {

namespace {

// Text goes to the calling thread's record if it has one, else to a test's string, else to the
// real stream. Messages for the real stream wait in err_buffer until standard output is written, a
// flush is asked for or the limit is reached.
std::string* captured_out = nullptr;
std::string* captured_err = nullptr;
std::string err_buffer;
constexpr std::size_t err_buffer_limit = 64 * 1024;
int utf8_terminal = -1;  // not asked yet
int quiet = 0;           // QuietLibrary objects alive: the stream is the null device

thread_local ConsoleRecord* recording = nullptr;

// Joins text to the last piece when the stream is the same: two messages and then a progress line
// make two pieces. Needs recording to be set.
void keep(bool err, std::string_view text) {
    std::vector<ConsoleRecord::Piece>& pieces = recording->pieces;
    if (!pieces.empty() && pieces.back().err == err)
        pieces.back().text.append(text);
    else
        pieces.push_back({err, std::string(text)});
}

void flush_err() {
    if (quiet == 0 && !err_buffer.empty()) {
        write_stream(Stream::err, err_buffer);
        err_buffer.clear();
    }
}

}  // namespace

void out_write(std::string_view text) {
    if (recording) return keep(false, text);
    if (captured_out) {
        captured_out->append(text);
        return;
    }
    flush_err();
    write_stream(Stream::out, text);
}

void err_write(std::string_view text) {
    if (recording) return keep(true, text);
    if (captured_err) {
        captured_err->append(text);
        return;
    }
    err_buffer.append(text);
    // A threshold, not a cap: while a QuietLibrary lives the flush does nothing and the buffer
    // grows on.
    if (err_buffer.size() >= err_buffer_limit) flush_err();
}

std::string escaped_controls(std::string_view text, bool keep_lines) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        // A CR counts only with an LF behind it; a lone one comes out as \x0d even with
        // keep_lines.
        const bool line_break = c == '\n' || (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n');
        if (c >= 0x20 || (keep_lines && line_break)) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string shown_text(std::string_view cp850, Shown kind) {
    if (utf8_terminal < 0) utf8_terminal = terminal_utf8() ? 1 : 0;
    std::string out;
    out.reserve(cp850.size());
    for (std::size_t k = 0; k < cp850.size(); ++k) {
        const char c = cp850[k];
        if (utf8_terminal && static_cast<unsigned char>(c) >= 0x80)
            out += cp850_to_utf8(cp850.substr(k, 1));
        else
            out += c;
    }
    // Escaping after the conversion leaves UTF-8 intact, since its multibyte characters have no
    // byte below 0x80.
    return escaped_controls(out, kind == Shown::note);
}

void console_flush() { flush_err(); }

QuietLibrary::QuietLibrary() {
    flush_err();
    // Only the outermost object silences the stream; nested ones keep -1.
    saved_ = quiet == 0 ? silence_err_stream() : -1;
    ++quiet;
}

QuietLibrary::~QuietLibrary() {
    // flush_err does nothing until the count is back at zero, so this comes first.
    --quiet;
    restore_err_stream(saved_);
    flush_err();  // what waited, now that the stream is the user's again
}

// Goes through the usual routing, so end this thread's recording first, or the pieces land in a
// record again.
void ConsoleRecord::replay() const {
    for (const Piece& p : pieces) {
        if (p.err)
            err_write(p.text);
        else
            out_write(p.text);
    }
}

void console_record(ConsoleRecord* record) { recording = record; }

void clear_screen() {
    if (captured_out) {
        captured_out->append(screen_clear_mark);
        return;
    }
    clear_terminal();
}

void console_capture(std::string* out, std::string* err) {
    // Messages already buffered belong to the real stream, so they leave before the switch.
    flush_err();
    captured_out = out;
    captured_err = err;
}

void console_utf8(int utf8) { utf8_terminal = utf8 < 0 ? -1 : utf8 ? 1 : 0; }

void write_output(std::string_view text) {
    console_flush();  // warnings first, where they happened
    while (!text.empty()) {
        const long n = write_descriptor(1, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(format("Write error: %s\n", std::strerror(errno)));
        }
        // A write may take only part of the text; the rest goes round again.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace velmorak

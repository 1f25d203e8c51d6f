// The console of the Windows command prompt.
//
// Both streams are written as bytes through their handles, without the C
// library's text mode, so that a message carries the same bytes as on any
// other system (LF line ends, no CR added).
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "platform/console.h"
#include "platform/system_win32.h"

namespace velmorak {

namespace {

// The C library's standard descriptors and its time zone, as both programs
// need them.
void set_up_c_library() {
    // The C library opens its three standard descriptors in text mode,
    // which would put a CR before every LF written through them
    // (velmorak-dump's listings and exports go that way). Binary mode from
    // the start, so that both programs write the same bytes as on every
    // other system.
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    // The C library reads TZ only in its own form ("EST5EDT"); anything
    // else, such as a name of the tz database, it would take for a zone of
    // its own making. Such a TZ is dropped, so that the library's local
    // time is the Windows time zone, as the converter's own clock is.
    const char* tz = std::getenv("TZ");
    if (tz && !win32::library_time_zone(tz)) {
        ::_putenv("TZ=");
        ::_tzset();
    }
}

void write_all(DWORD which, std::string_view text) {
    HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    while (!text.empty()) {
        const DWORD chunk = text.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(text.size());
        DWORD done = 0;
        if (!::WriteFile(h, text.data(), chunk, &done, nullptr) || done == 0)
            return;  // nowhere left to report a broken console
        text.remove_prefix(done);
    }
}

}  // namespace

// No library of the Windows build writes to the standard error stream.
int silence_err_stream() { return -1; }
void restore_err_stream(int) {}

bool terminal_utf8() { return ::GetConsoleOutputCP() == CP_UTF8; }

void clear_terminal() {
    // The console window itself (CONOUT$), not the standard output: a run
    // whose output goes to a file or a pipe clears the window it was started
    // in and puts nothing into that file. Without a console nothing happens.
    HANDLE con = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (con == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(con, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        const COORD home = {0, 0};
        DWORD done = 0;
        ::FillConsoleOutputCharacterW(con, L' ', cells, home, &done);
        ::FillConsoleOutputAttribute(con, info.wAttributes, cells, home, &done);
        ::SetConsoleCursorPosition(con, home);
    }
    ::CloseHandle(con);
}

void start_process() {
    set_up_c_library();
    for (int fd = 0; fd <= 2; ++fd) {
        const intptr_t h = ::_get_osfhandle(fd);
        if (h != -1 && h != -2) continue;  // -2: no handle behind the descriptor
        const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
        if (null >= 0 && null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
    }
}

void write_stream(Stream stream, std::string_view text) {
    write_all(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, text);
}

}  // namespace velmorak

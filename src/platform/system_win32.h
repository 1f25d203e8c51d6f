// What the Windows files of the platform layer share: file names as the
// system functions take them, and the texts of failed system calls.
#pragma once

#include <windows.h>

#include <string>

namespace velmorak::win32 {

// A name from the command line (in the ANSI code page, as Windows hands it
// to main) in the UTF-16 that the system's file functions take.
std::wstring wide_name(const std::string& name, UINT code_page = CP_ACP);
// A UTF-16 name in UTF-8, to keep in a std::string and turn back unchanged.
std::string utf8_name(const std::wstring& name);

// The description of a system error code, as it ends a "Read error: " or
// "Write error: " message. Errors that the C library also knows are given
// in its words, so the message reads as on every other system; any other
// error in the words of the system's own message table.
std::string error_text(DWORD code);

// True when a TZ value is in the form that the Windows C library reads:
// three letters and an offset in hours ("EST5EDT", "CET-1CEST").
bool library_time_zone(const char* tz);

}  // namespace velmorak::win32

// File names and error texts for the Windows platform layer.
#include "platform/system_win32.h"

#include <cerrno>
#include <cstring>

namespace velmorak::win32 {

// The first call only measures and the second fills. An empty result means either an empty name or
// a failed conversion, so callers must test for it before using the name.
std::wstring wide_name(const std::string& name, UINT code_page) {
    if (name.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(code_page, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    // The source length is passed explicitly, so n counts no terminating null and the string has
    // exactly the name's length.
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(code_page, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
    return wide;
}

std::string utf8_name(const std::wstring& name) {
    if (name.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr,
                                        nullptr);
    if (n <= 0) return std::string();
    std::string bytes(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// Codes that share an errno share its text: a sharing violation reads the same as access denied.
// An err of 0 means no match and leads to the system's table.
std::string error_text(DWORD code) {
    int err = 0;
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: err = ENOSPC; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: err = EACCES; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: err = ENOENT; break;
        case ERROR_FILE_TOO_LARGE: err = EFBIG; break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: err = ENOMEM; break;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE: err = EIO; break;
        default: break;
    }
    if (err != 0) return std::strerror(err);

    // The system allocates this buffer, hence the cast of the pointer's address, and LocalFree
    // must release it after the copy.
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (n > 0 && text) result.assign(text, n);
    if (text) ::LocalFree(text);
    // The message table ends its texts with a full stop and CR LF.
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    // Covers a failed lookup and a text trimmed to nothing, so the result is never empty.
    if (result.empty()) result = "system error " + std::to_string(code);
    return result;
}

bool library_time_zone(const char* tz) {
    if (!tz) return false;
    // A short value such as "UT" fails at its terminator, so tz + 3 below stays within the string.
    for (int k = 0; k < 3; ++k)
        if (!((tz[k] >= 'A' && tz[k] <= 'Z') || (tz[k] >= 'a' && tz[k] <= 'z'))) return false;
    // "CET-1CEST" passes on the 1 after the sign; "UTC" fails, having no digit. What follows the
    // first digit is not examined.
    const char* p = tz + 3;
    if (*p == '+' || *p == '-') ++p;
    return *p >= '0' && *p <= '9';
}

}  // namespace velmorak::win32

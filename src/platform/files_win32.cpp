// Files on Windows: regular inputs opened as binary handles, the output that
// is moved over its name only at the end of a completed run, and removal of
// the temporary file however the run ends before that.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/system_win32.h"

namespace velmorak {

namespace {

// The temporary output that Ctrl-C, Ctrl-Break or closing the console
// window must remove. The handler runs on a thread of its own.
wchar_t pending_temp[32768];
std::atomic<bool> pending{false};

BOOL WINAPI remove_pending(DWORD) {
    // The run's own handle shares deletion, so the name goes at once and
    // the file with the handle when the process ends.
    if (pending.load()) ::DeleteFileW(pending_temp);
    return FALSE;  // the system's handler ends the process as usual
}

void watch_temp(const std::wstring& path) {
    if (path.size() >= sizeof pending_temp / sizeof pending_temp[0]) return;
    std::wmemcpy(pending_temp, path.c_str(), path.size() + 1);
    pending.store(true);
}

void unwatch_temp() { pending.store(false); }

}  // namespace

void install_signal_handlers() { ::SetConsoleCtrlHandler(remove_pending, TRUE); }

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Marks an open file to be removed when its last handle closes, or takes the
// mark back. Where the file system refuses, the explicit removals below do
// the work.
void remove_on_close(HANDLE h, bool remove) {
    FILE_DISPOSITION_INFO info;
    info.DeleteFile = remove ? TRUE : FALSE;
    ::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

// Opens a name without reading or writing it, directories included, to ask
// what it is.
HANDLE open_to_inspect(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The reasons that the system has no words of its own for.
const char is_a_directory[] = "Is a directory";
const char not_a_regular_file[] = "Not a regular file";

void tell(std::string* why, const std::string& reason) {
    if (why) *why = reason;
}

bool directory(const std::wstring& name) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The directory part of a name, with its separator or drive letter kept, so
// that "NEW.ADB", "E:NEW.ADB", "E:\NEW.ADB" and "\\server\share\NEW.ADB" all
// find their temporary file beside them.
std::size_t base_start(const std::wstring& path) {
    const auto sep = path.find_last_of(L"\\/");
    if (sep != std::wstring::npos) return sep + 1;
    if (path.size() >= 2 && path[1] == L':') return 2;
    return 0;
}

}  // namespace

int open_input(const std::string& path, std::string* why) {
    const std::wstring name = win32::wide_name(path);
    if (name.empty()) {
        tell(why, win32::error_text(ERROR_FILE_NOT_FOUND));
        return -1;
    }
    // A directory does not open without backup semantics; a device (CON,
    // NUL, COM1) or a pipe does, and is turned away by its type.
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        tell(why, directory(name) ? std::string(is_a_directory) : win32::error_text(err));
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        tell(why, directory(name) ? is_a_directory : not_a_regular_file);
        ::CloseHandle(h);
        return -1;
    }
    // A C library descriptor in binary mode: no byte is translated.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        tell(why, std::strerror(errno));
        ::CloseHandle(h);
    }
    return fd;
}

bool nonempty_regular_file(const std::string& path) {
    const std::wstring name = win32::wide_name(path);
    if (name.empty()) return false;
    HANDLE h = open_to_inspect(name);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool file = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0);
    ::CloseHandle(h);
    return file;
}

long read_descriptor(int fd, void* buf, std::size_t n) {
    // The C library sets errno from the system's error.
    return ::_read(fd, buf, static_cast<unsigned>(n));
}

std::uint64_t descriptor_size(int fd) {
    struct _stati64 st {};
    return ::_fstati64(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void seek_descriptor(int fd, std::uint64_t place) { ::_lseeki64(fd, static_cast<long long>(place), SEEK_SET); }

long read_descriptor_at(int fd, void* buf, std::size_t n, std::uint64_t place) {
    if (::_lseeki64(fd, static_cast<long long>(place), SEEK_SET) < 0) return -1;
    return read_descriptor(fd, buf, n);
}

long write_descriptor(int fd, const void* buf, std::size_t n) {
    // Windows takes a byte count of an unsigned int.
    return ::_write(fd, buf, n < (1u << 30) ? static_cast<unsigned>(n) : 1u << 30);
}

void close_descriptor(int fd) { ::_close(fd); }

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string* why) {
    std::wstring target = win32::wide_name(path);
    if (target.empty()) {
        tell(why, win32::error_text(ERROR_PATH_NOT_FOUND));
        return nullptr;
    }

    HANDLE old = open_to_inspect(target);
    if (old != INVALID_HANDLE_VALUE) {
        // Only a file can be replaced: not a directory, not a device.
        BY_HANDLE_FILE_INFORMATION info;
        const bool disk = ::GetFileType(old) == FILE_TYPE_DISK && ::GetFileInformationByHandle(old, &info);
        const bool folder = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        const bool read_only = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
        const bool file = disk && !folder && !read_only;
        if (file && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A link keeps pointing where it pointed: the file it names is
            // the one that gets replaced.
            wchar_t final_name[32768];
            const DWORD n = ::GetFinalPathNameByHandleW(old, final_name, 32768, FILE_NAME_NORMALIZED);
            if (n > 0 && n < 32768) target.assign(final_name, n);
        }
        ::CloseHandle(old);
        if (!file) {
            tell(why, folder      ? std::string(is_a_directory)
                      : read_only ? win32::error_text(ERROR_ACCESS_DENIED)
                                  : std::string(not_a_regular_file));
            return nullptr;
        }
        // The user must be allowed to write it, though it is never opened
        // for writing: the finished file takes its place.
        HANDLE probe = ::CreateFileW(target.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            tell(why, win32::error_text(::GetLastError()));
            return nullptr;
        }
        ::CloseHandle(probe);
    }

    const std::size_t base = base_start(target);
    // Short whatever the book's name, which may itself be as long as a name
    // can be.
    const std::wstring stem = target.substr(0, base) + L".velmorak-";
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring temp;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[32];
        ::swprintf(suffix, 32, L"%06lx", (::GetCurrentProcessId() * 131u + ::GetTickCount() + counter++) & 0xFFFFFFu);
        temp = stem + suffix;
        // Deletion is shared, so that the Ctrl-C handler can remove it while
        // this handle is open.
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD err = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (h == INVALID_HANDLE_VALUE && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            tell(why, win32::error_text(err));
            return nullptr;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        tell(why, win32::error_text(ERROR_FILE_EXISTS));
        return nullptr;
    }
    // Until the run completes, the file goes with its handle, whatever ends
    // the process.
    remove_on_close(h, true);
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        tell(why, std::strerror(errno));
        ::CloseHandle(h);
        ::DeleteFileW(temp.c_str());
        return nullptr;
    }

    std::unique_ptr<OutputFile> out(new OutputFile());
    out->target_ = win32::utf8_name(target);
    out->temp_ = win32::utf8_name(temp);
    out->fd_ = fd;
    watch_temp(temp);
    out->buffer_.reserve(buffer_size);
    return out;
}

namespace {

// The object keeps its two names in UTF-8, which holds any Windows name.
std::wstring wide_of(const std::string& utf8) { return win32::wide_name(utf8, CP_UTF8); }

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::_close(fd_);
        ::DeleteFileW(wide_of(temp_).c_str());
        unwatch_temp();
    }
}

void OutputFile::write_error(int err) {
    ::_close(fd_);
    ::DeleteFileW(wide_of(temp_).c_str());
    unwatch_temp();
    fd_ = -1;
    fail(format("Write error: %s\n", win32::error_text(static_cast<DWORD>(err)).c_str()));
}

void OutputFile::flush() {
    HANDLE h = handle_of(fd_);
    const unsigned char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(h, p, chunk, &n, nullptr)) write_error(static_cast<int>(::GetLastError()));
        if (n == 0) write_error(ERROR_DISK_FULL);
        p += n;
        left -= n;
    }
    buffer_.clear();
}

void OutputFile::close() {
    if (fd_ < 0) return;
    flush();
    HANDLE h = handle_of(fd_);
    if (!::FlushFileBuffers(h)) write_error(static_cast<int>(::GetLastError()));
    remove_on_close(h, false);
    const std::wstring temp = wide_of(temp_);
    if (::_close(fd_) != 0) {
        const DWORD err = ::GetLastError();
        fd_ = -1;
        ::DeleteFileW(temp.c_str());
        unwatch_temp();
        fail(format("Write error: %s\n", win32::error_text(err).c_str()));
    }
    fd_ = -1;
    if (!::MoveFileExW(temp.c_str(), wide_of(target_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        unwatch_temp();
        fail(format("Write error: %s\n", win32::error_text(err).c_str()));
    }
    unwatch_temp();
}

namespace {

bool identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    const std::wstring wide = win32::wide_name(name);
    if (wide.empty()) return false;
    HANDLE h = open_to_inspect(wide);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return ok;
}

// Names compared as written, the way Windows reads them: letters without
// regard to case, either slash as a separator.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x == '/') x = '\\';
        if (y == '/') y = '\\';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

unsigned reading_threads() { return 1; }

std::int64_t modification_time(const std::string& path) {
    struct _stat64 st {};
    return ::_stat64(path.c_str(), &st) == 0 && st.st_mtime > 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (identity(a, ia) && identity(b, ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    return same_name(a, b);
}

}  // namespace velmorak

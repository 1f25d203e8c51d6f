// Runs the built program end to end in a scratch directory and collects
// everything a user would see: exit status, both streams, the files left.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmorak::test {

struct Result {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

struct RunOptions {
    std::string tz = "America/New_York";                   // every run pins the zone
    std::vector<std::pair<std::string, std::string>> env;  // more variables
    long fsize_limit = -1;                                 // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    bool fsize_signal = false;                             // SIGXFSZ left to its default action instead
    long as_limit = -1;                                    // RLIMIT_AS in bytes
    bool as_nobody = false;                                // drop root rights first (permission tests)
    int signal = 0;                                        // sent to the program once its standard
    std::string signal_after;                              // output holds this text (interrupted runs)
    std::string program;                                   // default: the velmorak under test
    std::vector<int> closed;                               // standard descriptors it starts without
    bool unread_pipe = false;                              // both streams a pipe that nobody reads
};

// A fresh directory, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Names in the directory, sorted.
    std::vector<std::string> list() const;

private:
    std::string path_;
};

// Makes `name` in the scratch directory a character device with the numbers
// of one of the machine's (1, 3 is null, 1, 5 zero, 1, 7 full), so that a
// test of a device touches only its own node. Only root may; elsewhere, or
// where the system refuses, it returns false and makes nothing.
bool make_device(const ScratchDir& dir, const std::string& name, unsigned major, unsigned minor);

// Runs the program with `args` in `cwd`.
Result run(const std::vector<std::string>& args, const std::string& cwd, const RunOptions& opts = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Debian's libfaketime, which sets the clock of the program it is preloaded
// into; empty when it is not installed.
std::string faketime_library();
// Options that run the program with its clock set to `when` ("2024-03-01
// 12:00:00"), so that the repeating events of an old export fall into the
// window around "today".
RunOptions at_time(const std::string& when);

// True when the programs under test are the Windows builds: the folder
// VELMORAK_EXE_DIR holds velmorak.exe and velmorak-dump.exe, which run in
// place of the programs of those names through the command VELMORAK_RUNNER
// (wine64 on Linux), with the same expectations.
bool windows_build();

// The usage text as the program prints it, with `message` as its message line.
std::string usage(const std::string& message);
// The same without a message line, as --help prints it.
std::string help_text();

// The output of an earlier run that found one item to write, as velmorak
// writes a book: the signature, the header record, one data record and the
// lookup record. A later run may replace it.
std::string earlier_output();

}  // namespace velmorak::test

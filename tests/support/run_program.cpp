#include "support/run_program.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/select.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "support/book_check.h"

namespace velmorak::test {

namespace {

// Every book that velmorak writes in these tests is held to the ranges that
// HP documents for the palmtop; a run that ends in an error, or writes
// nothing, leaves no book to check.
void check_written_book(const std::string& name, const std::string& cwd) {
    const std::string path = !name.empty() && name[0] == '/' ? name : cwd + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    for (const std::string& fault : book_faults(read_file(path)))
        ADD_FAILURE() << "the book " << name << " that velmorak wrote: " << fault;
}

void remove_tree(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string full = path + "/" + name;
            struct stat st {};
            if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ::chmod(full.c_str(), 0700);
                remove_tree(full);
            } else {
                ::unlink(full.c_str());
            }
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

}  // namespace

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/velmorak-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    ::chmod(path_.c_str(), 0777);  // runs that drop root rights work here too
}

bool make_device(const ScratchDir& dir, const std::string& name, unsigned major, unsigned minor) {
    if (::geteuid() != 0) return false;
    return ::mknod(dir.file(name).c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

ScratchDir::~ScratchDir() { remove_tree(path_); }

void ScratchDir::write(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }
bool ScratchDir::exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(file(name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::list() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << bytes;
}

namespace {

// One run of `program` through `runner` (none, or wine64).
Result run_once(const std::vector<std::string>& runner, const std::string& program,
                const std::vector<std::string>& args, const std::string& cwd, const RunOptions& opts) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    // The program's standard input is a pipe that nobody writes to: it
    // reads its end at once.
    ::close(in_pipe[1]);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        ::dup2(in_pipe[0], 0);
        if (opts.unread_pipe) {
            // A pipe whose reader has gone, as under "| head -n 1".
            int gone[2];
            if (::pipe(gone) != 0) ::_exit(124);
            ::close(gone[0]);
            ::dup2(gone[1], 1);
            ::dup2(gone[1], 2);
            ::close(gone[1]);
        }
        // Only the three standard descriptors go to the program.
        for (int fd : {out_pipe[1], err_pipe[1], in_pipe[0]})
            if (fd > 2) ::close(fd);
        for (int fd : opts.closed) ::close(fd);
        ::setsid();  // no controlling terminal: the screen clear must not leak
        // A shell starts background jobs with interrupts ignored; the
        // program under test starts as it would from a terminal.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::setenv("TZ", opts.tz.c_str(), 1);
        // The messages quote texts in the terminal's character set: every
        // run starts in the "C" locale, whatever the test's own is, unless
        // the test names one.
        if (!windows_build()) {
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_CTYPE");
            ::setenv("LANG", "C", 1);
        }
        for (auto& [k, v] : opts.env) ::setenv(k.c_str(), v.c_str(), 1);
        // A signal that dumps core leaves nothing in the directory.
        struct rlimit no_core {
            0, 0
        };
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (opts.fsize_limit >= 0) {
            std::signal(SIGXFSZ, opts.fsize_signal ? SIG_DFL : SIG_IGN);
            struct rlimit r {
                static_cast<rlim_t>(opts.fsize_limit), static_cast<rlim_t>(opts.fsize_limit)
            };
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        if (opts.as_limit >= 0) {
            struct rlimit r {
                static_cast<rlim_t>(opts.as_limit), static_cast<rlim_t>(opts.as_limit)
            };
            ::setrlimit(RLIMIT_AS, &r);
        }
        if (opts.as_nobody && ::geteuid() == 0) {
            struct passwd* pw = ::getpwnam("nobody");
            if (!pw || ::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)
                ::_exit(125);
        }
        std::vector<char*> argv;
        for (auto& a : runner) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);
    Result r;
    // Read both pipes without deadlocking on a full one.
    std::string out, err;
    fd_set fds;
    bool out_open = true, err_open = true;
    char buf[65536];
    bool signalled = false;
    while (out_open || err_open) {
        if (opts.signal && !signalled && out.find(opts.signal_after) != std::string::npos) {
            ::kill(pid, opts.signal);
            signalled = true;
        }
        FD_ZERO(&fds);
        if (out_open) FD_SET(out_pipe[0], &fds);
        if (err_open) FD_SET(err_pipe[0], &fds);
        if (::select(std::max(out_pipe[0], err_pipe[0]) + 1, &fds, nullptr, nullptr, nullptr) < 0) break;
        for (auto [fd, open, dst] :
             {std::tuple{out_pipe[0], &out_open, &out}, std::tuple{err_pipe[0], &err_open, &err}}) {
            if (*open && FD_ISSET(fd, &fds)) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    *open = false;
                else
                    dst->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = std::move(out);
    r.err = std::move(err);
    return r;
}

}  // namespace

Result run(const std::vector<std::string>& args, const std::string& cwd, const RunOptions& opts) {
    std::string program = opts.program.empty() ? VELMORAK_BIN : opts.program;
    // The Windows builds run in place of the programs of the same name,
    // through the runner (wine64), with the same expectations.
    std::vector<std::string> runner;
    if (windows_build()) {
        const std::string exe = std::string(std::getenv("VELMORAK_EXE_DIR")) + "/" +
                                program.substr(program.rfind('/') + 1) + ".exe";
        if (::access(exe.c_str(), X_OK) == 0) {
            if (const char* r = std::getenv("VELMORAK_RUNNER"); r && *r) runner.push_back(r);
            program = exe;
        }
    }
    Result r = run_once(runner, program, args, cwd, opts);
    // Both programs print something on every run (a line per input, a
    // listing, a report or a message), so a run under wine that printed
    // nothing at all on either stream never reached them: now and then
    // (twice in a dozen full runs of the wine suite, in a different test
    // each time, right after the fuzz step) wine ends so, with status 1.
    // Such a run is made again, twice at most, and said so on the test's
    // standard error.
    const bool streams_kept = !opts.unread_pipe && opts.closed.empty() && !opts.signal;
    for (int again = 0; again < 2 && !runner.empty() && streams_kept && r.out.empty() && r.err.empty(); ++again) {
        std::fprintf(stderr, "note: %s under wine printed nothing (status %d); run again\n", program.c_str(), r.status);
        r = run_once(runner, program, args, cwd, opts);
    }
    if (opts.program.empty() && r.status == 0 && !args.empty()) check_written_book(args.back(), cwd);
    return r;
}

std::string faketime_library() {
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/faketime/libfaketime.so.1"})
        if (::access(lib, R_OK) == 0) return lib;
    return "";
}

RunOptions at_time(const std::string& when) {
    RunOptions opts;
    opts.env = {{"LD_PRELOAD", faketime_library()},
                {"FAKETIME", "@" + when},
                // A sanitizer build wants its runtime first; the preload
                // comes before it.
                {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    return opts;
}

bool windows_build() {
    const char* dir = std::getenv("VELMORAK_EXE_DIR");
    return dir && *dir;
}

namespace {

const std::string banner = "velmorak: Outlook CSV to HP 100LX/200LX appointment book converter\n\n";
const std::string usage_body =
    "FORMAT: velmorak infile1.csv infile2.csv infile3.adb outfile\n\n"
    "At least one infile and the outfile must be specified.\n"
    "CSV files are DOS comma seperated variable files from OUTLOOK\n"
    "ICS files are iCalendar files from Google, Outlook and others\n"
    "Both Calendar and Task type files are supported\n"
    "ADB file is APPMGR file from HP-100/200.\n"
    "outfile is merged ADB file of non duplicated items\n"
    "See 'man velmorak' for more.\n";

}  // namespace

std::string usage(const std::string& message) { return banner + message + "\n" + usage_body; }

std::string help_text() { return banner + usage_body; }

std::string earlier_output() {
    std::string b("hcD\0", 4);
    b += std::string("\x00\x01\x19\x00\x00\x00", 6);  // header record, 25 bytes
    b += std::string("\x02\x01\x32\x00\x00\x00\x02\x00", 8) + std::string(11, '\0');
    b += std::string("\x0B\x02\x27\x00\x00\x00", 6);                   // data record, 39 bytes
    b += std::string("\x21\x00\x1F\x00\x20\x00\x21\x00\xFF\xFF", 10);  // sizes, offsets, no note
    b += std::string("\xFF\xFF\xFF\xFF\x86\x7C\x00\x01", 8);           // links; 2 January 2024
    b += std::string("\x1C\x02\x00\x00\x58\x02\x00\x00\x01", 9);       // 9:00 to 10:00, once
    b += std::string("Gym\0\0\0", 6);                                  // "Gym", no category, no place
    return b + std::string("\x1F\x00\x06\x00\x00\x00", 6);             // lookup record
}

}  // namespace velmorak::test

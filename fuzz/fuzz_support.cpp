#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "adb/reader.h"
#include "adb/writer.h"
#include "csv/loaders.h"
#include "platform/console.h"
#include "records/record.h"

namespace velmorak::fuzz {

namespace {
std::string captured_out;
std::string captured_err;

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool is_memory_error(const std::string& m) {
    return starts_with(m, "Coreleft = ") && m.size() > 40 &&
           m.compare(m.size() - 38, 38, " \nMemory allocation problems.\nAborted!\n") == 0;
}
}  // namespace

void init() {
    // New York has daylight-saving changes, so the conversion of alarm
    // leads across them is exercised too.
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    console_capture(&captured_out, &captured_err);
}

std::string& out() { return captured_out; }
std::string& err() { return captured_err; }

Run::Run() : saved_fin_(fin), saved_inhandle_(inhandle), saved_handle_(handle) {
    captured_out.clear();
    captured_err.clear();
}

Run::~Run() {
    fin = saved_fin_;
    inhandle = saved_inhandle_;
    handle = saved_handle_;
    reset_records();
}

void Run::use_csv(TextStream* stream) { fin = stream; }
void Run::use_book(ByteSource* source) { inhandle = source; }
void Run::use_output(ByteSink* sink) { handle = sink; }

bool is_csv_error(const std::string& m) {
    // A syntax report is its message line and then the locator line.
    return m == "Unrecognized file format. Aborting.\n" || starts_with(m, "Syntax error ") ||
           is_memory_error(m);
}

bool is_book_error(const std::string& m) {
    return m == "Not a HP100LX PIM file\n" || m == "Format error in ADB file.\n" ||
           m == "Read error: unexpected end of file\n" || starts_with(m, "Not an HP .ADB file (") ||
           is_memory_error(m);
}

bool is_ics_error(const std::string& m) {
    return m == "Unrecognized file format. Aborting.\n" || m == "Format error in ICS file.\n" ||
           is_memory_error(m);
}

void finding(const std::string& what) {
    std::fprintf(stderr, "velmorak fuzz finding: %s\n", what.c_str());
    std::abort();
}

}  // namespace velmorak::fuzz

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// The record store asks the system to provide every page of a new 4 MB
// block at once, which pays off when a run fills the block. A fuzz input
// fills a few hundred bytes of three such blocks and releases them again,
// so here the request would be nearly all the work of an input; every other
// request goes to the system as made.
extern "C" int madvise(void* addr, std::size_t length, int advice) {
#ifdef MADV_POPULATE_WRITE
    if (advice == MADV_POPULATE_WRITE) return 0;
#endif
    return static_cast<int>(::syscall(SYS_madvise, addr, length, advice));
}

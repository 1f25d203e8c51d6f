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
    // Messages quote texts as a terminal without UTF-8 has them, whatever
    // the locale of the run.
    console_utf8(0);
}

std::string& out() { return captured_out; }
std::string& err() { return captured_err; }

Run::Run() {
    captured_out.clear();
    captured_err.clear();
}

bool is_csv_error(const std::string& m) {
    // A syntax report is its message line and then the locator line.
    return m == "Unrecognized file format. Aborting.\n" || starts_with(m, "Syntax error ") || is_memory_error(m);
}

bool is_book_error(const std::string& m) {
    return m == "Not a HP100LX PIM file\n" || m == "Format error in ADB file.\n" ||
           m == "Read error: unexpected end of file\n" || starts_with(m, "Not an HP .ADB file (") || is_memory_error(m);
}

bool is_ics_error(const std::string& m) {
    return m == "Unrecognized file format. Aborting.\n" || m == "Format error in ICS file.\n" || is_memory_error(m);
}

void check_export_item(RECORD r) {
    if (!r->desc) fuzz::finding("an item without a description");
    if (r->year > 199 || r->month < 0 || r->month > 11 || r->day < 0 || r->day > 30)
        fuzz::finding("a date the book cannot hold");
    switch (r->state) {
        case state_appointment:
        case state_appointment_alarm:
            if (r->stime < 0 || r->stime > 1439 || r->etime < 0 || r->etime > 1439)
                fuzz::finding("a time of day outside the day");
            if (r->timestamp != timestamp_of(r->year, r->month, r->day, r->stime))
                fuzz::finding("an appointment's key is not its start");
            break;
        case state_all_day:
            if (r->stime != -1 || r->etime != -1 || r->lead != 0) fuzz::finding("an all-day event with times");
            break;
        case state_csv_todo | state_checked_off: {
            const CheckOff done = check_off_date(r);
            if (done.year > 199 || done.month > 11 || done.day > 30 || r->lead < 0 || r->lead > 30)
                fuzz::finding("a check-off date the book cannot hold");
        }
            [[fallthrough]];
        case state_csv_todo:
            if (r->timestamp != timestamp_of(r->year, r->month, r->day, 0))
                fuzz::finding("a to-do's key is not its start date");
            break;
        default: fuzz::finding("an item of a kind the exports do not give");
    }
    if (r->reptype != reptype_none || r->repeat) fuzz::finding("an export item that repeats");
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

// libFuzzer calls this once, before the first input, in every target.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velmorak::fuzz::init();
    return 0;
}

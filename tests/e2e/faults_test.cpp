// Runs that go wrong from the outside: inputs that are no files, outputs
// that cannot be written or fail half way, memory that runs out, a user who
// interrupts. Each ends with its message and status, and the output path is
// left as it was before the run, with no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/book_items.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string old_book = earlier_output();

const std::string task_header =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
    "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
    "\"Categories\",\"Companies\",\"Contacts\",\"Notes\"\r\n";

// A task export of `rows` to-dos, each described by `subject` and a number.
std::string task_export(std::size_t rows, const std::string& subject = "Task") {
    std::string csv = task_header;
    csv.reserve(rows * (subject.size() + 64));
    for (std::size_t k = 0; k < rows; ++k)
        csv += "\"" + subject + " " + std::to_string(k) +
               "\",\"1/2/24\",\"1/3/24\",\"False\",\"1/2/24\",\"9:00:00 AM\",,,,,,,,,\"\"\r\n";
    return csv;
}

void put_word(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// An appointment book of `items` timed appointments with empty texts, the
// smallest data record there is (30 bytes of data part).
std::string book(std::size_t items) {
    std::string b("hcD\0", 4);
    b += std::string("\x00\x01\x19\x00\x00\x00", 6);  // database header record
    b += std::string("\x02\x01\x32\x00\x00\x00\x00\x00", 8) + std::string(11, '\0');
    std::string rec;
    rec += std::string("\x0B\x02\x24\x00", 4);  // data record, length 36
    put_word(rec, 0);                           // record number
    put_word(rec, 30);                          // data size
    put_word(rec, 28);                          // category offset
    put_word(rec, 29);                          // location offset
    put_word(rec, 30);                          // repeat offset
    put_word(rec, 0xFFFF);                      // no note
    rec += std::string(4, '\xFF');              // day-chain links
    rec += std::string("\x86\x7C\x00\x01", 4);  // timed, 2 January 2024
    put_word(rec, 540);                         // 9:00
    put_word(rec, 0);                           // no days more
    put_word(rec, 600);                         // to 10:00
    put_word(rec, 0);                           // no lead
    rec += std::string("\x01\x00\x00\x00", 4);  // no repeat, three empty texts
    b.reserve(b.size() + items * rec.size() + 6);
    for (std::size_t k = 0; k < items; ++k) b += rec;
    return b + std::string("\x1F\x00\x06\x00\x00\x00", 6);  // lookup record
}

// An iCalendar file of one event that holds `lines` short lines.
std::string ics_event_of_lines(std::size_t lines) {
    std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:big\r\n"
        "DTSTART:20240102T090000\r\nSUMMARY:Big\r\n";
    ics.reserve(ics.size() + lines * 7 + 64);
    for (std::size_t k = 0; k < lines; ++k) ics += "X-A:b\r\n";
    return ics + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

const std::vector<std::string> names(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

// The devices are nodes of the test's own, made where it runs as root; a
// FIFO stands for them elsewhere (pipe.adb), since a device of the machine
// is no place for a test.
TEST(Faults, InputsThatAreNoFiles) {
    ScratchDir dir;
    dir.write("OLD.ADB", old_book);
    ::chmod(dir.file("OLD.ADB").c_str(), 0666);  // the runs without root rights may replace it
    dir.write("cal.csv", task_export(1));
    ASSERT_EQ(::mkfifo(dir.file("pipe.adb").c_str(), 0644), 0);
    const bool devices = make_device(dir, "zero.adb", 1, 5) && make_device(dir, "null.csv", 1, 3);
    if (!devices) std::printf("note: the device cases need root, which may make device nodes; only the FIFO runs\n");
    ASSERT_EQ(::symlink("loop.csv", dir.file("loop.csv").c_str()), 0);
    ::mkdir(dir.file("folder").c_str(), 0755);
    ASSERT_EQ(::symlink("folder", dir.file("folder.adb").c_str()), 0);
    dir.write("secret.csv", task_export(1));
    dir.write("secret.adb", book(1));
    ::chmod(dir.file("secret.csv").c_str(), 0);
    ::chmod(dir.file("secret.adb").c_str(), 0);
    const auto before = dir.list();
    // The reason is the system's own text, which Windows words otherwise.
    const std::string loop = windows_build() ? "The filename cannot be resolved" : "Too many levels of symbolic links";
    struct Case {
        std::string input, message;
        bool as_nobody;
    } cases[] = {
        {"pipe.adb", "Unable to open ADB input file.\npipe.adb: Not a regular file", false},
        {"zero.adb", "Unable to open ADB input file.\nzero.adb: Not a regular file", false},
        {"null.csv", "Unable to open CSV input file.\nnull.csv: Not a regular file", false},
        {"loop.csv", "Unable to open CSV input file.\nloop.csv: " + loop, false},
        {"folder.adb", "Unable to open ADB input file.\nfolder.adb: Is a directory", false},
        // a file the user may not read
        {"secret.csv", "Unable to open CSV input file.\nsecret.csv: Permission denied", true},
        {"secret.adb", "Unable to open ADB input file.\nsecret.adb: Permission denied", true},
    };
    for (const auto& c : cases) {
        if (c.as_nobody && windows_build()) continue;  // wine runs as the user who made its prefix
        if (!devices && (c.input == "zero.adb" || c.input == "null.csv")) continue;
        Result r = run({c.input, "cal.csv", "OLD.ADB"}, dir.path(), {.as_nobody = c.as_nobody});
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_EQ(r.out, "Handling cal.csv\nHandling " + c.input + "\n");
        EXPECT_EQ(r.err, usage(c.message)) << c.input;
        EXPECT_EQ(dir.read("OLD.ADB"), old_book);
        EXPECT_EQ(dir.list(), before);
    }
}

// The cases of the driver's own tests aside: a directory part that is a
// file, and an output name that is a device (a null device of the test's
// own as root, a FIFO otherwise), which is left as it is.
TEST(Faults, OutputThatIsNoFile) {
    ScratchDir dir;
    dir.write("cal.csv", task_export(1));
    const bool device = make_device(dir, "null.adb", 1, 3);
    if (!device) {
        ASSERT_EQ(::mkfifo(dir.file("null.adb").c_str(), 0644), 0);
    }
    struct Case {
        std::string output, reason;
    } cases[] = {
        {"cal.csv/OUT.ADB", windows_build() ? "No such file or directory" : "Not a directory"},
        {"null.adb", "Not a regular file"},
    };
    for (const auto& [output, reason] : cases) {
        Result r = run({"cal.csv", output}, dir.path());
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage("Unable to open output file.\n" + output + ": " + reason));
        EXPECT_EQ(dir.list(), names({"cal.csv", "null.adb"}));
    }
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("null.adb").c_str(), &st), 0);
    EXPECT_TRUE(device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode));
}

// The output's writes are buffered, so a small book fails only when the run
// completes it (the output tests cover that); a large one fails in the middle
// of writing its records, with part of it already on the disk.
TEST(Faults, WriteThatFailsHalfWay) {
    ScratchDir dir;
    dir.write("TASKS.CSV", task_export(8000, std::string(900, 'x')));  // a book of 7.5 MB
    for (bool existing : {true, false}) {
        if (existing) dir.write("OUT.ADB", old_book);
        RunOptions opts;
        opts.fsize_limit = 1000000;
        Result r = run({"TASKS.CSV", "OUT.ADB"}, dir.path(), opts);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Handling TASKS.CSV\n");
        EXPECT_EQ(r.err, "Write error: File too large\n");
        if (existing) {
            EXPECT_EQ(dir.read("OUT.ADB"), old_book);
            EXPECT_EQ(dir.list(), names({"OUT.ADB", "TASKS.CSV"}));
            ::unlink(dir.file("OUT.ADB").c_str());
        } else {
            EXPECT_EQ(dir.list(), names({"TASKS.CSV"}));
        }
    }
}

// The address space the program needs to start and print its usage, found
// by halving, so that the limit below follows whatever libraries it links.
long startup_address_space(const ScratchDir& dir) {
    long fails = 1L << 20, starts = 1L << 32;
    while (starts - fails > (1L << 20)) {
        long mid = fails + (starts - fails) / 2;
        Result r = run({}, dir.path(), {.as_limit = mid});
        (r.status == 1 && r.err == usage("Minimum of two files must be specified") ? starts : fails) = mid;
    }
    return starts;
}

TEST(Faults, MemoryExhausted) {
#ifdef VELMORAK_SANITIZED
    GTEST_SKIP() << "a sanitized program cannot start under an address-space limit";
#endif
    ScratchDir dir;
    dir.write("OUT.ADB", old_book);
    // Each input holds far more items than 24 MB can keep.
    const long limit = startup_address_space(dir) + 24L * 1024 * 1024;
    dir.write("big.adb", book(600000));
    dir.write("big.csv", task_export(400000));
    // One event of 600,000 short lines: 4 MB of text, which the iCalendar
    // library would take some 200 MB to parse.
    dir.write("big.ics", ics_event_of_lines(600000));
    const std::regex report("Coreleft = [0-9]+ \nMemory allocation problems\\.\nAborted!\n");
    std::vector<std::string> inputs = {"big.adb", "big.csv"};
#ifndef VELMORAK_NO_ICAL
    inputs.push_back("big.ics");
#endif
    for (const std::string& input : inputs) {
        RunOptions opts;
        opts.as_limit = limit;
        Result r = run({input, "OUT.ADB"}, dir.path(), opts);
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.out, "Handling " + input + "\n");
        EXPECT_TRUE(std::regex_match(r.err, report)) << r.err;
        EXPECT_EQ(dir.read("OUT.ADB"), old_book);
        EXPECT_EQ(dir.list(), names({"OUT.ADB", "big.adb", "big.csv", "big.ics"}));
    }
}

#ifndef VELMORAK_NO_ICAL
// A line folded as calendar programs fold theirs, 74 bytes to a physical line.
std::string folded(const std::string& line) {
    std::string out;
    out.reserve(line.size() + line.size() / 74 * 3 + 2);
    for (std::size_t k = 0; k < line.size(); k += 74) {
        if (k > 0) out += "\r\n ";
        out.append(line, k, 74);
    }
    return out + "\r\n";
}

// A component of a calendar whose unfolded lines, each counted with its
// line end, come to `bytes`: one filler line between its BEGIN and END.
std::string journal_of_size(std::size_t bytes) {
    const std::string begin = "BEGIN:VJOURNAL", end = "END:VJOURNAL";
    const std::size_t filler = bytes - (begin.size() + 1) - (end.size() + 1) - 1;
    return begin + "\r\n" + folded("X-A:" + std::string(filler - 4, 'j')) + end + "\r\n";
}

// An iCalendar file of one event, and whether velmorak refuses it as a
// format error.
struct IcsCase {
    const char* name;
    std::string text;
    bool refused;
};

// Runs velmorak on each file: a refused one gives the format error and
// writes nothing, any other its one item (with the description `desc`,
// where one is given).
template <std::size_t N>
void expect_read_or_refused(ScratchDir& dir, const IcsCase (&cases)[N], const char* desc) {
    for (const auto& c : cases) {
        dir.write(c.name, c.text);
        Result r = run({c.name, "NEW.ADB"}, dir.path());
        EXPECT_EQ(r.out, std::string("Handling ") + c.name + "\n");
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.err, "Format error in ICS file.\n") << c.name;
            EXPECT_EQ(dir.list(), names({c.name})) << c.name;
        } else {
            EXPECT_EQ(r.status, 0) << c.name;
            EXPECT_EQ(r.err, "got to lookup procedure\nCreated 1 records in the output file.\n") << c.name;
            EXPECT_EQ(dir.list(), names({"NEW.ADB", c.name})) << c.name;
            if (desc != nullptr) {
                EXPECT_EQ(items_of(dir.read("NEW.ADB"))[0].desc, desc) << c.name;
            }
        }
        ::unlink(dir.file(c.name).c_str());
        ::unlink(dir.file("NEW.ADB").c_str());
    }
}

// A calendar may be of any size, but no component of it, and no unfolded
// line, may be larger than 16 MB.
TEST(Faults, IcsComponentsAndLinesOf16MB) {
    ScratchDir dir;
    const std::size_t limit = std::size_t{16} << 20;
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const std::string event = "BEGIN:VEVENT\r\nUID:1\r\nDTSTART:20240102T090000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n";
    const std::string tail = event + "END:VCALENDAR\r\n";
    const IcsCase cases[] = {
        {"line.ics", head + folded("X-A:" + std::string(limit - 4, 'l')) + tail, false},
        {"longer-line.ics", head + folded("X-A:" + std::string(limit - 3, 'l')) + tail, true},
        {"component.ics", head + journal_of_size(limit) + tail, false},
        {"larger-component.ics", head + journal_of_size(limit + 1) + tail, true},
        {"many-components.ics",
         head + journal_of_size(limit / 2) + journal_of_size(limit / 2) + journal_of_size(limit / 2) + tail, false},
    };
    expect_read_or_refused(dir, cases, nullptr);
}
#endif

#ifndef VELMORAK_NO_ICAL
// A property line with more parameters than any calendar writes: the
// library reads them in a time that grows with their square (a line of a
// million took minutes), so beyond a hundred the file is a format error.
// Quoted semicolons and colons are part of a value, not parameters.
TEST(Faults, IcsParametersBeyondAHundred) {
    ScratchDir dir;
    const auto file = [](std::size_t n, const std::string& extra) {
        std::string params;
        for (std::size_t k = 0; k < n; ++k) params += ";X-P" + std::to_string(k) + "=1";
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20240102T090000\r\n"
               "SUMMARY" +
               params + extra + ":Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const IcsCase cases[] = {
        {"hundred.ics", file(100, ""), false},
        {"quoted.ics", file(99, ";X-Q=\"a;b:c;d\""), false},
        {"hundred-and-one.ics", file(101, ""), true},
        {"million.ics", file(1000000, ""), true},
    };
    expect_read_or_refused(dir, cases, "Dentist");
}

// One event whose note is a single line of 8 MB, as a calendar program that
// does not fold its lines writes one: the item with its note shortened to
// what the book holds. (bench/long_line.py times it.)
TEST(Faults, IcsLineOf8MB) {
    ScratchDir dir;
    std::string words;
    while (words.size() < (std::size_t{8} << 20)) words += "minutes of the meeting, ";
    dir.write("long.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:long\r\nDTSTART:20240102T090000\r\n"
              "SUMMARY:Minutes\r\nDESCRIPTION:" +
                  words + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    Result r = run({"long.ics", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling long.ics\n");
    EXPECT_EQ(r.err,
              "WARNING: Text shortened to fit the appointment book:\nMinutes\n"
              "got to lookup procedure\nCreated 1 records in the output file.\n");
    const std::string book = dir.read("NEW.ADB");
    ASSERT_EQ(items_of(book).size(), 1u);
    EXPECT_EQ(items_of(book)[0].desc, "Minutes");
    EXPECT_NE(book.find(words.substr(0, 4096)), std::string::npos);
}

// A few hundred bytes that once kept a run busy for seconds or minutes, each
// with what it gives now. A zone whose observance repeats by the hour or
// minute is refused and its times are local; dates beyond 2099 are never
// worked out in a zone: an EXDATE there is passed over, a start, an RDATE or
// an end there is left out.
TEST(Faults, IcsTimeZonesThatWouldTakeMinutes) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
    const std::string fixtures = std::string(VELMORAK_FIXTURES) + "/ics/";
    const std::string done = "got to lookup procedure\nCreated ";
    const struct {
        const char* file;
        std::string err;
        std::vector<std::string> items;  // date, start and end in New York, description
    } cases[] = {
        // 18:00 in Paris is 12:00 in New York on 5 March, 13:00 once New York
        // keeps summer time; the EXDATE of 12 March takes that one out.
        {"exdates-in-9998.ics",
         done + "2 records in the output file.\n",
         {"2024-03-05 12:00-13:00 Choir", "2024-03-19 13:00-14:00 Choir"}},
        {"hourly-zone.ics",
         "WARNING: Time zone with unusual rules ignored:\nEvery Hour\n" + done + "1 records in the output file.\n",
         {"2099-03-15 09:00-10:00 Dentist"}},
        {"minutely-zone.ics",
         "WARNING: Time zone with unusual rules ignored:\nEvery Minute\n" + done + "1 records in the output file.\n",
         {"2099-03-15 09:00-10:00 Dentist"}},
        // 9:00 in Paris is 3:00 in New York. The yearly series ends with
        // the window, at the end of January 2026.
        {"dates-beyond-2099.ics",
         "WARNING: Event outside 1900-2099 left out:\nStarts in 9998\n"
         "WARNING: Event outside 1900-2099 left out:\nTwo days and 9998\n"
         "WARNING: Event outside 1900-2099 left out:\nEnds in 3119\n" +
             done + "4 records in the output file.\n",
         {"2024-03-02 03:00-03:00 Two days and 9998", "2024-03-03 03:00-03:00 Two days and 9998",
          "2024-03-04 03:00-03:00 Yearly until 9998", "2025-03-04 03:00-03:00 Yearly until 9998"}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        Result r = run({fixtures + c.file, "NEW.ADB"}, dir.path(), at_time("2024-03-01 12:00:00"));
        EXPECT_EQ(r.status, 0) << c.file;
        EXPECT_EQ(r.out, "Handling " + fixtures + c.file + "\n");
        EXPECT_EQ(r.err, c.err) << c.file;
        std::vector<std::string> items;
        for (const BookItem& i : items_of(dir.read("NEW.ADB"))) {
            char text[96];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d-%02d:%02d ", 1900 + i.year, i.month + 1,
                          i.day + 1, i.stime / 60, i.stime % 60, i.etime / 60, i.etime % 60);
            items.push_back(text + i.desc);
        }
        EXPECT_EQ(items, c.items) << c.file;
    }
}
#endif

// The signal comes as soon as the program announces the input, while it
// reads some 25 MB of it, which takes a tenth of a second or more.
TEST(Faults, InterruptedWhileReading) {
    ScratchDir dir;
    dir.write("big.adb", book(700000));         // 25 MB
    dir.write("big.csv", task_export(350000));  // 26 MB
    struct Case {
        int signal;
        std::string input;
        bool existing_output;
    } cases[] = {
        {SIGINT, "big.csv", true},
        {SIGTERM, "big.csv", false},
        {SIGINT, "big.adb", false},
        {SIGTERM, "big.adb", true},
    };
    for (const auto& c : cases) {
        if (c.existing_output) dir.write("OUT.ADB", old_book);
        RunOptions opts;
        opts.signal = c.signal;
        opts.signal_after = "Handling " + c.input + "\n";
        Result r = run({c.input, "OUT.ADB"}, dir.path(), opts);
        EXPECT_EQ(r.status, 128 + c.signal) << c.input << " " << c.signal;
        EXPECT_EQ(r.out, "Handling " + c.input + "\n");
        EXPECT_EQ(r.err, "");
        if (c.existing_output) {
            EXPECT_EQ(dir.read("OUT.ADB"), old_book);
            EXPECT_EQ(dir.list(), names({"OUT.ADB", "big.adb", "big.csv"}));
            ::unlink(dir.file("OUT.ADB").c_str());
        } else {
            EXPECT_EQ(dir.list(), names({"big.adb", "big.csv"}));
        }
    }
}

// Started without standard input, output or error (">&-", as some
// schedulers start their jobs), each program has those numbers taken by the
// null device before it opens a file: the book is the book of a run with all
// three, and what was meant for a closed stream is lost.
TEST(Faults, ClosedStandardStreams) {
    ScratchDir dir;
    dir.write("cal.csv", task_export(3));
    Result whole = run({"cal.csv", "WHOLE.ADB"}, dir.path());
    ASSERT_EQ(whole.status, 0);
    const std::string out = "Handling cal.csv\n";
    const std::string err = "got to lookup procedure\nCreated 3 records in the output file.\n";
    ASSERT_EQ(whole.out, out);
    ASSERT_EQ(whole.err, err);
    const std::string book = dir.read("WHOLE.ADB");
    ASSERT_EQ(items_of(book).size(), 3u);
    const struct {
        std::vector<int> closed;
        bool shown_out, shown_err;
    } cases[] = {
        {{1}, false, true},
        {{2}, true, false},
        {{1, 2}, false, false},
        {{0, 1, 2}, false, false},
    };
    for (const auto& c : cases) {
        RunOptions opts;
        opts.closed = c.closed;
        Result r = run({"cal.csv", "NEW.ADB"}, dir.path(), opts);
        const std::string which = ::testing::PrintToString(c.closed);
        EXPECT_EQ(r.status, 0) << which;
        EXPECT_EQ(r.out, c.shown_out ? out : "") << which;
        EXPECT_EQ(r.err, c.shown_err ? err : "") << which;
        EXPECT_EQ(dir.read("NEW.ADB"), book) << which;
        EXPECT_EQ(dir.list(), names({"NEW.ADB", "WHOLE.ADB", "cal.csv"})) << which;
        ::unlink(dir.file("NEW.ADB").c_str());
    }

    // velmorak-dump's listing goes to the null device, not into the book it
    // reads.
    RunOptions opts;
    opts.closed = {1};
    opts.program = VELMORAK_DUMP_BIN;
    Result r = run({"WHOLE.ADB"}, dir.path(), opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("WHOLE.ADB"), book);
}

// Every signal that ends a run from outside removes the temporary book, and
// the program then dies of it; the output path is as it was.
TEST(Faults, EverySignalThatEndsARun) {
    ScratchDir dir;
    dir.write("big.csv", task_export(350000));  // 26 MB
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1,
                           SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL};
    bool existing = false;
    for (int sig : signals) {
        existing = !existing;
        if (existing) dir.write("OUT.ADB", old_book);
        RunOptions opts;
        opts.signal = sig;
        opts.signal_after = "Handling big.csv\n";
        Result r = run({"big.csv", "OUT.ADB"}, dir.path(), opts);
        EXPECT_EQ(r.status, 128 + sig) << sig;
        EXPECT_EQ(r.out, "Handling big.csv\n") << sig;
        EXPECT_EQ(r.err, "") << sig;
        if (existing) {
            EXPECT_EQ(dir.read("OUT.ADB"), old_book) << sig;
            EXPECT_EQ(dir.list(), names({"OUT.ADB", "big.csv"})) << sig;
            ::unlink(dir.file("OUT.ADB").c_str());
        } else {
            EXPECT_EQ(dir.list(), names({"big.csv"})) << sig;
        }
    }
}

// Under "ulimit -f" the system itself sends SIGXFSZ when the book grows past
// the limit.
TEST(Faults, FileSizeLimitSignal) {
    ScratchDir dir;
    dir.write("TASKS.CSV", task_export(8000, std::string(900, 'x')));  // a book of 7.5 MB
    dir.write("OUT.ADB", old_book);
    RunOptions opts;
    opts.fsize_limit = 1000000;
    opts.fsize_signal = true;
    Result r = run({"TASKS.CSV", "OUT.ADB"}, dir.path(), opts);
    EXPECT_EQ(r.status, 128 + SIGXFSZ);
    EXPECT_EQ(r.out, "Handling TASKS.CSV\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("OUT.ADB"), old_book);
    EXPECT_EQ(dir.list(), names({"OUT.ADB", "TASKS.CSV"}));
}

// "velmorak ... 2>&1 | head -n 1": once the reader has gone, the messages
// are lost, and the run still writes its book and ends as it would have.
TEST(Faults, StreamsThatNobodyReads) {
    ScratchDir dir;
    dir.write("cal.csv", task_export(3));
    ASSERT_EQ(run({"cal.csv", "WHOLE.ADB"}, dir.path()).status, 0);
    RunOptions opts;
    opts.unread_pipe = true;
    Result r = run({"cal.csv", "NEW.ADB"}, dir.path(), opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("NEW.ADB"), dir.read("WHOLE.ADB"));
    EXPECT_EQ(dir.list(), names({"NEW.ADB", "WHOLE.ADB", "cal.csv"}));
    // A run that fails still fails, with its status.
    r = run({"missing.csv", "NEW.ADB"}, dir.path(), opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.list(), names({"NEW.ADB", "WHOLE.ADB", "cal.csv"}));
}

// The temporary book's name is short whatever the book's: names up to the
// system's 255 bytes are written and replaced; a longer one is refused
// before the run begins.
TEST(Faults, LongOutputNames) {
    ScratchDir dir;
    dir.write("cal.csv", task_export(1));
    const std::string done = "got to lookup procedure\nCreated 1 records in the output file.\n";
    for (std::size_t length : {239, 240, 254, 255}) {
        const std::string name = std::string(length - 4, 'n') + ".ADB";
        for (bool existing : {false, true}) {
            if (existing) dir.write(name, old_book);
            Result r = run({"cal.csv", name}, dir.path());
            EXPECT_EQ(r.status, 0) << length;
            EXPECT_EQ(r.out, "Handling cal.csv\n");
            EXPECT_EQ(r.err, done) << length;
            EXPECT_EQ(items_of(dir.read(name)).size(), 1u) << length;
            EXPECT_EQ(dir.list(), names({"cal.csv", name.c_str()})) << length;
        }
        ::unlink(dir.file(name).c_str());
    }
    const std::string too_long = std::string(252, 'n') + ".ADB";
    Result r = run({"cal.csv", too_long}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage("Unable to open output file.\n" + too_long + ": File name too long"));
    EXPECT_EQ(dir.list(), names({"cal.csv"}));
}

// A read that the system refuses (a failing disk, a network share that went
// away) ends the run with the system's reason, whether it is the first read
// of an input or one part way through it; a part of an input never passes
// for the whole.
TEST(Faults, ReadsThatTheSystemRefuses) {
    if (windows_build()) GTEST_SKIP() << "the refusal is preloaded into a Linux program";
    ScratchDir dir;
    dir.write("OUT.ADB", old_book);
    dir.write("book.adb", book(20000));          // 720 kB
    dir.write("tasks.csv", task_export(20000));  // 1.7 MB, read 256 kB at a time
    std::vector<std::string> inputs = {"book.adb", "tasks.csv"};
#ifndef VELMORAK_NO_ICAL
    dir.write("cal.ics", ics_event_of_lines(100000));  // 700 kB
    inputs.push_back("cal.ics");
#endif
    const auto before = dir.list();
    for (const std::string& input : inputs)
        for (long after : {0L, 1L, 600000L}) {
            RunOptions opts;
            opts.env = {{"LD_PRELOAD", VELMORAK_REFUSE_READ},
                        {"VELMORAK_REFUSE_FILE", dir.file(input)},
                        {"VELMORAK_REFUSE_AFTER", std::to_string(after)},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
            Result r = run({input, "OUT.ADB"}, dir.path(), opts);
            EXPECT_EQ(r.status, 1) << input << " " << after;
            EXPECT_EQ(r.out, "Handling " + input + "\n") << input << " " << after;
            EXPECT_EQ(r.err, "Read error: Input/output error\n") << input << " " << after;
            EXPECT_EQ(dir.read("OUT.ADB"), old_book);
            EXPECT_EQ(dir.list(), before);
        }
}

}  // namespace
}  // namespace velmorak::test

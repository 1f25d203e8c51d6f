// The run sequence: the output is prepared first, the inputs are read from
// the last one back to the first, each completely before the next, and the
// merge writes the output at the end.
//
// Inputs share nothing but the lists their items go to, so a run that has
// books and other inputs reads them on two threads: the books (and, where
// there are several other inputs, every export but the largest of those)
// on a second one, into stores of their own. The run then joins the export
// items of both in the order of the inputs. What each input prints is kept
// and printed afterwards input by input, in the order above, up to the
// first input that ends the run: the same bytes, and the same end, as
// reading them one after the other.
#include "driver/driver.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "adb/book_notes.h"
#include "adb/reader.h"
#include "adb/writer.h"
#include "csv/loaders.h"
#include "csv/scanner.h"
#include "ics/loader.h"
#include "merge/merge.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text_stream.h"
#include "records/record.h"
#include "records/sort.h"

#ifndef VELMORAK_VERSION
#define VELMORAK_VERSION "unknown"
#endif

namespace velmorak {

namespace {

const char banner[] = "velmorak: Outlook CSV to HP 100LX/200LX appointment book converter\n\n";

// The usage text from its format line on.
std::string usage_body() {
    std::string text;
    text += "FORMAT: velmorak infile1.csv infile2.csv infile3.adb outfile\n\n";
    text += "At least one infile and the outfile must be specified.\n";
    text += "CSV files are DOS comma seperated variable files from OUTLOOK\n";
    text += "ICS files are iCalendar files from Google, Outlook and others\n";
    text += "Both Calendar and Task type files are supported\n";
    text += "ADB file is APPMGR file from HP-100/200.\n";
    text += "outfile is merged ADB file of non duplicated items\n";
    text += "See 'man velmorak' for more.\n";
    return text;
}

}  // namespace

std::string usage_text(const std::string& prog) { return banner + prog + "\n" + usage_body(); }

void help(const std::string& prog) { fail(usage_text(prog)); }

namespace {

// A message of the usage text with the file it is about and the reason on
// the line below ("cal.csv: No such file or directory").
[[noreturn]] void help_about(const std::string& message, const std::string& name, const std::string& why) {
    help(message + "\n" + name + ": " + why);
}

enum class InputKind { database, csv, icalendar, unknown };

// The kind is told by the name alone, upper-cased, directory part included;
// ".ADB" is tested first, then ".CSV", then ".ICS".
InputKind classify(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper.find(".ADB") != std::string::npos) return InputKind::database;
    if (upper.find(".CSV") != std::string::npos) return InputKind::csv;
    if (upper.find(".ICS") != std::string::npos) return InputKind::icalendar;
    return InputKind::unknown;
}

void read_database(Store& store, const std::string& name, BookNotes& book_notes) {
    std::string why;
    int fd = open_input(name, &why);
    if (fd < 0) help_about("Unable to open ADB input file.", name, why);
    FileSource source(fd);
    convert_adb(store, source);
    source.close();
    // The notes of every book so far go to the items that name them, and the
    // strays are reported, as a pass over all book items after each book
    // would do it.
    book_notes.add_book();
}

void read_export(Store& store, const std::string& name, const Pieces& pieces) {
    std::string why;
    std::unique_ptr<TextStream> stream = TextStream::open_file(name, &why);
    if (!stream) help_about("Unable to open CSV input file.", name, why);
    load_export(store, *stream, name, pieces);
}

// An iCalendar file is read whole, then parsed.
void read_calendar(Store& store, const std::string& name) {
    if (!ics_input_available()) help("iCalendar input is not available in this build.");
    std::string bytes, why;
    if (!read_ics_file(name, bytes, &why)) help_about("Unable to open ICS input file.", name, why);
    load_ics_records(store, bytes);
}

// The output replaces only what velmorak wrote itself: a name that velmorak
// reads as an export, or a file of some bytes that is not one of its books
// (the palmtop's own book, an export, a document named last by mistake), is
// never overwritten. An empty file is what a run with nothing new leaves.
void check_output_is_replaceable(const std::string& output) {
    const InputKind kind = classify(output);
    if (kind == InputKind::csv || kind == InputKind::icalendar) help("Output file must not be a CSV or ICS file.");
    if (!nonempty_regular_file(output)) return;
    bool ours = false;
    int fd = open_input(output);
    if (fd >= 0) {
        FileSource source(fd);
        ours = velmorak_book(source);
    }
    if (!ours) help("Output file exists and is not a book written by velmorak.");
}

// The items of one run: those of the exports and calendars, and those of the
// books, which are kept apart so that the books can be read on a thread of
// their own while the exports are read. The notes of the books are with
// their items.
struct RunItems {
    Store items;  // cal_records
    Store books;  // adb_records and notes
    Store side;   // cal_records of the exports read beside the books
    BookNotes book_notes{books};
    // How the exports not read beside the books may be read in pieces.
    Pieces pieces;
};

// `beside`: an export read on the books' thread, into run.side.
void read_input(RunItems& run, const std::string& name, bool beside = false) {
    out_write("Handling " + name + "\n");
    switch (classify(name)) {
        case InputKind::database: read_database(run.books, name, run.book_notes); break;
        case InputKind::csv:
            if (beside)
                read_export(run.side, name, Pieces{});
            else
                read_export(run.items, name, run.pieces);
            break;
        case InputKind::icalendar: read_calendar(run.items, name); break;
        case InputKind::unknown: help("Unexpected file extension");
    }
}

// The threads that may read one export at once: as many as the processors
// not busy with the books. Tests force pieces of a few rows.
Pieces pieces_of(ParallelReading mode, bool books_beside) {
    Pieces pieces;
    if (mode == ParallelReading::never || mode == ParallelReading::two_threads) return pieces;
    if (mode == ParallelReading::always) {
        pieces.threads = 8;
        pieces.least_bytes = 0;
        return pieces;
    }
    const unsigned processors = reading_threads();
    const unsigned spare = processors > 1 && books_beside ? processors - 1 : processors;
    pieces.threads = std::clamp(spare, 1u, 8u);
    return pieces;
}

// The threads that look for the duplicates of `items` export items: a few
// thousand are done before a thread has started. Tests force several on
// any count.
unsigned search_threads(ParallelReading mode, std::size_t items) {
    if (mode == ParallelReading::never) return 1;
    if (mode == ParallelReading::always) return 4;
    if (mode == ParallelReading::two_threads) return 2;
    if (items < 65536) return 1;
    return std::clamp(reading_threads(), 1u, 8u);
}

bool two_lanes(ParallelReading mode, const std::vector<std::string>& args, const std::vector<std::size_t>& order) {
    if (mode == ParallelReading::never) return false;
    if (mode == ParallelReading::always || mode == ParallelReading::two_threads) return true;
    if (reading_threads() < 2) return false;
    bool books = false, others = false;
    for (std::size_t k : order) (classify(args[k]) == InputKind::database ? books : others) = true;
    return books && others;
}

// The size of a file, for the choice of threads only; 0 when it cannot be
// told (the reading reports why).
std::uint64_t file_size(const std::string& name) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(name, ec);
    return ec ? 0 : static_cast<std::uint64_t>(n);
}

// The thread that reads each input: the second one reads the books and,
// when there are several inputs besides and exports are read by one thread
// each (`exports_beside`), every Outlook export but the largest of those
// inputs; the first one reads the rest.
std::vector<int> lanes_of(const std::vector<std::string>& args, const std::vector<std::size_t>& order,
                          bool exports_beside) {
    std::vector<int> lane(args.size(), 0);
    std::size_t largest = args.size();
    std::uint64_t most = 0;
    int others = 0;
    for (std::size_t k : order) {
        if (classify(args[k]) == InputKind::database) {
            lane[k] = 1;
            continue;
        }
        ++others;
        const std::uint64_t size = file_size(args[k]);
        if (largest == args.size() || size > most) {
            largest = k;
            most = size;
        }
    }
    if (exports_beside && others > 1)
        for (std::size_t k : order)
            if (k != largest && classify(args[k]) == InputKind::csv) lane[k] = 1;
    return lane;
}

// What one input printed, the error that ended the run there, if any, and
// the export items it put at the head of its list: from `head` on, up to
// `stop` (the head before), or none.
struct InputLog {
    ConsoleRecord printed;
    std::exception_ptr error;
    RECORD head = nullptr;
    RECORD stop = nullptr;
    RECORD tail = nullptr;  // the last of them, when known; else found from head
};

// Reads, in `order`, the inputs of lane `me`, each printing into its log, up
// to the first that fails; false after a failure.
bool read_lane(int me, const std::vector<int>& lane, const std::vector<std::string>& args,
               const std::vector<std::size_t>& order, std::vector<InputLog>& logs, RunItems& run) {
    Store& store = me == 1 ? run.side : run.items;
    RECORD& list = store.cal_records;
    for (std::size_t k : order) {
        if (lane[k] != me) continue;
        InputLog& log = logs[k];
        console_record(&log.printed);
        const RECORD before = list;
        try {
            read_input(run, args[k], me == 1);
        } catch (...) {
            log.error = std::current_exception();
        }
        console_record(nullptr);
        if (log.error) return false;
        if (list != before) {
            log.head = list;
            log.stop = before;
            if (!before) log.tail = store.first_cal;
        }
    }
    return true;
}

// The export items of both threads in run.items.cal_records, as one thread
// reading the inputs in `order` would have left them: the items of each
// input in front of those of the inputs before it.
void join_items(const std::vector<std::size_t>& order, const std::vector<InputLog>& logs, RunItems& run) {
    RECORD next = nullptr;
    for (std::size_t k : order) {
        const InputLog& log = logs[k];
        if (!log.head) continue;
        if (log.stop != next) {
            RECORD tail = log.tail;
            if (!tail)
                for (tail = log.head; tail->next != log.stop;) tail = tail->next;
            tail->next = next;
        }
        next = log.head;
    }
    run.items.cal_records = next;
    run.side.cal_records = nullptr;
}

// Reads every input; with two threads, the books' index for the duplicate
// search is made too, once the last book is read, and `books` holds it, and
// where the first thread read every export, `sorted` holds their items in
// order (put in order while the books were still being read).
void read_inputs(ParallelReading mode, const std::vector<std::string>& args, RunItems& run,
                 std::optional<BookIndex>& books, std::optional<std::vector<RECORD>>& sorted) {
    std::vector<std::size_t> order;
    for (std::size_t k = args.size() - 1; k-- > 0;) order.push_back(k);
    if (!two_lanes(mode, args, order)) {
        run.pieces = pieces_of(mode, false);
        for (std::size_t k : order) read_input(run, args[k]);
        return;
    }
    run.pieces = pieces_of(mode, true);
    // With exports read in pieces, the books' thread reads books alone.
    const bool exports_beside = run.pieces.threads < 2;
    const std::vector<int> lane = lanes_of(args, order, exports_beside);
    bool all_exports_here = true;
    for (std::size_t k : order)
        if (lane[k] == 1 && classify(args[k]) != InputKind::database) all_exports_here = false;
    std::vector<InputLog> logs(args.size());
    (void)shown_text("");  // the terminal is asked once, before two threads could
    std::thread second;
    try {
        second = std::thread([&] {
            if (!read_lane(1, lane, args, order, logs, run)) return;
            try {
                books = index_book_items(run.books.adb_records);
            } catch (...) {
                // Made again by the merge, where a failure ends the run.
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        run.pieces = Pieces{};
        for (std::size_t k : order) read_input(run, args[k]);
        return;
    }
    const bool read = read_lane(0, lane, args, order, logs, run);
    if (read && all_exports_here) {
        try {
            sorted = rec_sort_items(&run.items.cal_records);
        } catch (...) {
            // Put in order by the merge, where a failure ends the run.
        }
    }
    second.join();
    if (!sorted) join_items(order, logs, run);
    for (std::size_t k : order) {
        logs[k].printed.replay();
        if (logs[k].error) std::rethrow_exception(logs[k].error);
    }
}

}  // namespace

int run(const std::vector<std::string>& args, ParallelReading mode) {
    if (args.size() == 1 && args[0] == "--help") {
        out_write(banner + usage_body());
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out_write("velmorak " VELMORAK_VERSION "\n");
        return 0;
    }
    if (args.size() < 2) help("Minimum of two files must be specified");

    // The output replaces what it names, and book items are never copied to
    // it, so writing over one of the inputs would throw that input away.
    const std::string& output = args.back();
    for (std::size_t k = 0; k + 1 < args.size(); ++k)
        if (same_file(args[k], output)) help("Output file must not be one of the input files.");
    check_output_is_replaceable(output);

    std::string why;
    std::unique_ptr<OutputFile> out = OutputFile::create(output, &why);
    if (!out) help_about("Unable to open output file.", output, why);
    // As the palmtop's DOS programs did; a command refused above stays on
    // the screen.
    clear_screen();
    RunItems items;

    std::optional<BookIndex> books;
    std::optional<std::vector<RECORD>> sorted;
    read_inputs(mode, args, items, books, sorted);

    if (!sorted) sorted = rec_sort_items(&items.items.cal_records);
    if (!books) books = index_book_items(items.books.adb_records);
    BookWriter writer(*out);
    const int written = smart_output(*sorted, *books, writer, search_threads(mode, sorted->size()));
    // The book is complete (or, with nothing to write, empty) only once it
    // is closed; the report follows.
    out->close();
    report_created(written);
    return 0;
}

}  // namespace velmorak

// The run sequence: the output is prepared first, the inputs are read from
// the last one back to the first, each completely before the next, and the
// merge writes the output at the end.
//
// Appointment books and exports make items of different lists and share
// nothing else, so a run that has both reads the books on a thread of its
// own while it reads the exports. What each input prints is kept and
// printed afterwards input by input, in the order above, up to the first
// input that ends the run: the same bytes, and the same end, as reading
// them one after the other.
#include "driver/driver.h"

#include <exception>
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

void read_export(Store& store, const std::string& name) {
    std::string why;
    std::unique_ptr<TextStream> stream = TextStream::open_file(name, &why);
    if (!stream) help_about("Unable to open CSV input file.", name, why);
    fin = stream.get();
    export_name = name;
    load_export(store);
    export_name.clear();
    fin = nullptr;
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

// Clears the globals that point at this run's files, however the run ends.
struct RunFiles {
    ~RunFiles() {
        fin = nullptr;
        export_name.clear();
    }
};

ParallelReading parallel_mode = ParallelReading::automatic;

// The items of one run: those of the exports and calendars, and those of the
// books, which are kept apart so that the books can be read on a thread of
// their own while the exports are read. The notes of the books are with
// their items.
struct RunItems {
    Store items;  // cal_records
    Store books;  // adb_records and notes
    BookNotes book_notes{books};
};

void read_input(RunItems& run, const std::string& name) {
    out_write("Handling " + name + "\n");
    switch (classify(name)) {
        case InputKind::database: read_database(run.books, name, run.book_notes); break;
        case InputKind::csv: read_export(run.items, name); break;
        case InputKind::icalendar: read_calendar(run.items, name); break;
        case InputKind::unknown: help("Unexpected file extension");
    }
}

bool two_lanes(const std::vector<std::string>& args, const std::vector<std::size_t>& order) {
    if (parallel_mode == ParallelReading::never) return false;
    if (parallel_mode == ParallelReading::always) return true;
#ifdef _WIN32
    return false;
#else
    bool books = false, others = false;
    for (std::size_t k : order) (classify(args[k]) == InputKind::database ? books : others) = true;
    return books && others;
#endif
}

// What one input printed, and the error that ended the run there, if any.
struct InputLog {
    ConsoleRecord printed;
    std::exception_ptr error;
};

// Reads, in `order`, the books (books = true) or every other input, each
// printing into its log, up to the first that fails; false after a failure.
bool read_lane(bool books, const std::vector<std::string>& args, const std::vector<std::size_t>& order,
               std::vector<InputLog>& logs, RunItems& run) {
    for (std::size_t k : order) {
        if ((classify(args[k]) == InputKind::database) != books) continue;
        console_record(&logs[k].printed);
        try {
            read_input(run, args[k]);
        } catch (...) {
            logs[k].error = std::current_exception();
        }
        console_record(nullptr);
        if (logs[k].error) return false;
    }
    return true;
}

// Reads every input; with two threads, the books' index for the duplicate
// search is made too, once the last book is read, and `books` holds it.
void read_inputs(const std::vector<std::string>& args, RunItems& run, std::optional<BookIndex>& books) {
    std::vector<std::size_t> order;
    for (std::size_t k = args.size() - 1; k-- > 0;) order.push_back(k);
    if (!two_lanes(args, order)) {
        for (std::size_t k : order) read_input(run, args[k]);
        return;
    }
    std::vector<InputLog> logs(args.size());
    (void)shown_text("");  // the terminal is asked once, before two threads could
    std::thread book_lane;
    try {
        book_lane = std::thread([&] {
            if (!read_lane(true, args, order, logs, run)) return;
            try {
                books = index_book_items(run.books.adb_records);
            } catch (...) {
                // Made again by the merge, where a failure ends the run.
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        for (std::size_t k : order) read_input(run, args[k]);
        return;
    }
    read_lane(false, args, order, logs, run);
    book_lane.join();
    for (std::size_t k : order) {
        logs[k].printed.replay();
        if (logs[k].error) std::rethrow_exception(logs[k].error);
    }
}

}  // namespace

void set_parallel_reading(ParallelReading mode) { parallel_mode = mode; }

int run(const std::vector<std::string>& args) {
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
    RunFiles files;
    RunItems items;

    std::optional<BookIndex> books;
    read_inputs(args, items, books);

    const std::vector<RECORD> sorted = rec_sort_items(&items.items.cal_records);
    if (!books) books = index_book_items(items.books.adb_records);
    BookWriter writer(*out);
    const int written = smart_output(sorted, *books, writer);
    // The book is complete (or, with nothing to write, empty) only once it
    // is closed; the report follows.
    out->close();
    report_created(written);
    return 0;
}

}  // namespace velmorak

// An Outlook export, as the driver reads it: the header decides between the
// calendar and the task layout, the loader turns every row into an item, and
// the items are sorted. An export that is refused must be refused with one of
// the loader's or the scanner's messages; an export that is read must give
// items that the appointment book can hold, and the book written from them
// must read back, and merge against those very items, without a word of
// complaint: every item is then found in it as a duplicate.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adb/reader.h"
#include "csv/loaders.h"
#include "fuzz_support.h"
#include "merge/merge.h"
#include "platform/error.h"
#include "records/record.h"
#include "records/sort.h"

using namespace velmorak;

namespace {

std::size_t count(RECORD r) {
    std::size_t n = 0;
    for (; r; r = r->next) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    auto stream = TextStream::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    try {
        load_export(run.store, *stream);
        rec_sort(&run.store.cal_records);
    } catch (const Fatal& f) {
        if (!fuzz::is_csv_error(f.what())) fuzz::finding("export refused with: " + std::string(f.what()));
        return 0;
    }

    std::size_t items = count(run.store.cal_records);
    std::size_t all_day_off_midnight = 0;
    for (RECORD r = run.store.cal_records; r; r = r->next) {
        fuzz::check_export_item(r);
        if (r->next && r->next->timestamp < r->timestamp) fuzz::finding("items out of order");
        if (r->state == state_all_day && r->timestamp != timestamp_of(r->year, r->month, r->day, 0))
            ++all_day_off_midnight;
    }

    // The book that the run writes.
    MemorySink book;
    try {
        BookWriter writer(book);
        if (static_cast<std::size_t>(smart_output(run.store, writer)) != items)
            fuzz::finding("the book holds another number of items than the export");
        book.close();
    } catch (const Fatal& f) {
        fuzz::finding("writing refused with: " + std::string(f.what()));
    }

    // Read back as a book input of the next run...
    MemorySource source(book.bytes.data(), book.bytes.size());
    fuzz::err().clear();
    try {
        if (items > 0) convert_adb(run.store, source);
    } catch (const Fatal& f) {
        fuzz::finding("the written book does not read back: " + std::string(f.what()));
    }
    fixup_notes(run.store.adb_records, run.store.notes);
    rec_sort(&run.store.adb_records);
    if (count(run.store.adb_records) != items) fuzz::finding("the book holds another number of items");
    if (!fuzz::err().empty()) fuzz::finding("reading the written book warns: " + fuzz::err());

    // ...it holds every item of the export. Only an all-day event whose row
    // gave a start time other than midnight has another key in the book,
    // which counts an event from the start of its day.
    for (RECORD r = run.store.cal_records; r; r = r->next) r->dupe = 0;
    MemorySink again;
    try {
        BookWriter writer(again);
        smart_output(run.store, writer);
    } catch (const Fatal& f) {
        fuzz::finding("merging refused with: " + std::string(f.what()));
    }
    std::size_t kept = 0;
    for (RECORD r = run.store.cal_records; r; r = r->next) kept += r->dupe ? 0 : 1;
    if (kept != all_day_off_midnight) fuzz::finding("an item of the export is not found in its own book");
    return 0;
}

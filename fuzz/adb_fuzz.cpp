// A palmtop appointment book, as the driver reads it: the records become
// items and notes, the notes are attached, the items sorted. The bytes are
// read as two book inputs one after the other, so that the note passes over
// several books, which see each other's items and notes, run as well. A book
// that is refused must be refused with one of the reader's messages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adb/reader.h"
#include "fuzz_support.h"
#include "platform/error.h"
#include "records/record.h"
#include "records/sort.h"

using namespace velmorak;

namespace {

void read_book(fuzz::Run& run, const std::uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    convert_adb(run.store, source);
    fixup_notes(run.store.adb_records, run.store.notes);
    rec_sort(&run.store.adb_records);
    for (RECORD r = run.store.adb_records; r; r = r->next) {
        if (!r->desc) fuzz::finding("a book item without a description");
        if (r->next && r->next->timestamp < r->timestamp) fuzz::finding("book items out of order");
        if ((r->reptype != reptype_none) != (r->repeat != nullptr))
            fuzz::finding("a repeat description that does not follow the repeat type");
        if (r->repeat && r->repeat->ndeleted > 0 && !r->repeat->deleted)
            fuzz::finding("deleted dates counted but not kept");
        // A checked-off to-do keeps its check-off date in the time words.
        const bool checked_off = (r->state & state_todo) && (r->state & state_checked_off);
        if (!(r->state & state_timed) && (r->stime || (!checked_off && (r->etime || r->lead))))
            fuzz::finding("times read for an item without them");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    try {
        read_book(run, data, size);
        read_book(run, data, size);
    } catch (const Fatal& f) {
        if (!fuzz::is_book_error(f.what())) fuzz::finding("book refused with: " + std::string(f.what()));
    }
    return 0;
}

// Leaving out the export items that a book already holds, and writing the
// rest as a new appointment book.
//
// An export item is already in a book when some book item has the same state
// byte, the same chronological key, and a description that (without regard
// to case) is the beginning of the export item's description. Of several such
// book items the first in the order of adb_records counts. Instead of
// comparing every export item with every book item, the book items are
// indexed by (state, key); within one (state, key) the index keeps the list
// order, so the first match found is the one a walk over the list would find.
#include "merge/merge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "adb/format.h"
#include "adb/writer.h"
#include "platform/console.h"
#include "platform/error.h"
#include "records/record.h"

namespace velmorak {

namespace {

struct BookEntry {
    std::uint8_t state;
    std::int32_t timestamp;
    std::size_t order;  // position in adb_records
    RECORD rec;
};

bool key_less(const BookEntry& a, const BookEntry& b) {
    if (a.state != b.state) return a.state < b.state;
    if (a.timestamp != b.timestamp) return a.timestamp < b.timestamp;
    return a.order < b.order;
}

const char* text_or_empty(const char* s) { return s ? s : ""; }

// The book item's whole description begins the export item's description.
bool same_description(RECORD book, RECORD cal) {
    const char* d = text_or_empty(book->desc);
    return my_strncasecmp(d, text_or_empty(cal->desc), std::strlen(d)) == 1;
}

std::vector<BookEntry> index_book_items() {
    std::vector<BookEntry> index;
    std::size_t order = 0;
    for (RECORD adb = adb_records; adb; adb = adb->next) index.push_back({adb->state, adb->timestamp, order++, adb});
    std::sort(index.begin(), index.end(), key_less);
    return index;
}

// Marks every export item that a book item matches, and the book item that
// matched it first; returns how many export items are left to write.
int mark_duplicates() {
    std::vector<BookEntry> index = index_book_items();
    int count = 0;
    for (RECORD cal = cal_records; cal; cal = cal->next) {
        BookEntry probe{cal->state, cal->timestamp, 0, nullptr};
        auto it = std::lower_bound(index.begin(), index.end(), probe, key_less);
        for (; it != index.end() && it->state == cal->state && it->timestamp == cal->timestamp; ++it) {
            if (same_description(it->rec, cal)) {
                err_write("Eliminated duplicate record.\n");
                cal->dupe = 1;
                it->rec->dupe = 1;
                break;
            }
        }
        if (!cal->dupe) ++count;
    }
    return count;
}

}  // namespace

void smart_output() {
    int count = mark_duplicates();
    if (count > adb::max_data_records)
        fail(format("Too many records for one appointment book: %d (at most %d).\n", count, adb::max_data_records));

    notenum = 0;
    if (count == 0) {
        err_write("No non duplicate records to create.\n");
        return;
    }

    put_header(static_cast<std::int16_t>(count + 1));
    int written = 0;
    for (RECORD cal = cal_records; cal; cal = cal->next) {
        if (cal->dupe) continue;
        write_record(cal, static_cast<std::int16_t>(written));
        ++written;
        // Directly after its data record, which names it by the counter.
        if (cal->note && cal->note[0]) write_note(cal->note);
    }
    write_lookuprec();
    handle->close();
    err_write(format("Created %d records in the output file.\n", written));
}

}  // namespace velmorak

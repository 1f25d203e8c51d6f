// Leaving out what the books already hold, and writing the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "adb/writer.h"
#include "records/record.h"

namespace velmorak {

// The book items as the duplicate search looks them up: by key, in the
// order of the list `books` (store.adb_records) among equal keys. A run may
// make it as soon as the last book is read, while the exports are still
// being read.
struct BookEntry {
    std::int32_t timestamp;
    std::uint8_t state;
    const char* desc;  // the item's description, never null
    RECORD rec;
};
using BookIndex = std::vector<BookEntry>;
BookIndex index_book_items(RECORD books);

// Marks every export item that a book item matches and writes all the
// others, in the order of `in_order`, to `out`: the export items of
// store.cal_records in list order (as rec_sort_items returns them; with the
// export in another order than its keys, the items lie all over memory, and
// going from one to the next through the list would wait for memory at
// every step). Returns the count of items written; 0, after its report,
// when there are none, and then nothing is written. The caller completes
// the output, then reports with report_created. Up to `threads` threads
// look for the matches, with the same result.
int smart_output(const std::vector<RECORD>& in_order, const BookIndex& books, BookWriter& out, unsigned threads = 1);
// The same over the lists of `store` as they stand.
int smart_output(const Store& store, BookWriter& out);

// The closing report of a run that wrote `written` items (none for 0).
void report_created(int written);

}  // namespace velmorak

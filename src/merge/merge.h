// Leaving out what the books already hold, and writing the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "records/record.h"

namespace velmorak {

// Marks every export item that a book item matches and writes all the others,
// in the order of cal_records, to the output book; prints the closing report.
void smart_output();
// The same, given the items of cal_records in list order (as rec_sort_items
// returns them): with the export in another order than its keys, the items
// lie all over memory, and going from one to the next through the list
// would wait for memory at every step.
void smart_output(const std::vector<RECORD>& in_order);

// The book items as the duplicate search looks them up: by key, in the
// order of adb_records among equal keys. A run may make it as soon as the
// last book is read, while the exports are still being read.
struct BookEntry {
    std::int32_t timestamp;
    std::uint8_t state;
    const char* desc;  // the item's description, never null
    RECORD rec;
};
using BookIndex = std::vector<BookEntry>;
BookIndex index_book_items();
// The same as smart_output(in_order), with the index of adb_records as it is.
void smart_output(const std::vector<RECORD>& in_order, const BookIndex& books);

}  // namespace velmorak

// Chronological order of an item list: a heap sort over the keys, whose
// order for equal keys is fixed by its exact steps (it decides the order of
// equal-keyed items in the output book).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/record.h"

namespace velmorak {

// Relinks *list in ascending order of timestamp and stores the new head.
void rec_sort(RECORD* list);
// The same, and returns the items in their new list order, so that a pass
// over a million of them need not follow the links from item to item.
std::vector<RECORD> rec_sort_items(RECORD* list);

}  // namespace velmorak

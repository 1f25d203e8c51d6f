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

// Called after each pass of the heap sort with the building position l, the
// last heap position ir, the entry held in that pass and the arrays; lets a
// test follow the exact steps.
using SortTrace = void (*)(void* context, std::size_t l, std::size_t ir, RECORD held,
                           const std::int32_t* ra, const RECORD* rb);

// Heap sort of ra[1..n] ascending, with rb[k] travelling alongside ra[k].
// Position 0 of either array is never touched.
void sort2(std::size_t n, std::int32_t* ra, RECORD* rb, SortTrace trace = nullptr,
           void* context = nullptr);

}  // namespace velmorak

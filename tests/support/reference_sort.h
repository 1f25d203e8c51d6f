// The classic heap sort of two arrays, as a reference: rec_sort must leave
// equal keys in exactly the order that this one leaves them, since that order
// decides the order of equal-keyed items in the output book.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/record.h"

namespace velmorak::test {

// Called after each pass of the heap sort with the building position l, the
// last heap position ir, the entry held in that pass and the arrays; lets a
// test follow the exact steps.
using SortTrace = void (*)(void* context, std::size_t l, std::size_t ir, RECORD held, const std::int32_t* ra,
                           const RECORD* rb);

// Heap sort of ra[1..n] ascending, with rb[k] travelling alongside ra[k].
// Position 0 of either array is never touched.
void sort2(std::size_t n, std::int32_t* ra, RECORD* rb, SortTrace trace = nullptr, void* context = nullptr);

}  // namespace velmorak::test

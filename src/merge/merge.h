// Leaving out what the books already hold, and writing the rest.
#pragma once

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

}  // namespace velmorak

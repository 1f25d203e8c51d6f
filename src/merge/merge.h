// Leaving out what the books already hold, and writing the rest.
#pragma once

namespace velmorak {

// Marks every export item that a book item matches and writes all the others,
// in the order of cal_records, to the output book; prints the closing report.
void smart_output();

}  // namespace velmorak

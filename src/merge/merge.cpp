// Placeholder until the merge lands.
#include "merge/merge.h"

#include "platform/console.h"

namespace velmorak {
void smart_output() { err_write("No non duplicate records to create.\n"); }
}  // namespace velmorak

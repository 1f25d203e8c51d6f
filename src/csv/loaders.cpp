// Placeholder until the export loaders land.
#include "csv/loaders.h"

#include "platform/error.h"

namespace velmorak {
TextStream* fin = nullptr;
int determine_type() { fail("Unrecognized file format. Aborting.\n"); }
void load_new_appt_records() {}
void load_new_todo_records() {}
}  // namespace velmorak

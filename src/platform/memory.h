// How much memory the process could still allocate, for the report that
// ends a run which ran out of it.
#pragma once

namespace velmorak {

// Bytes still free for allocation as far as the system can tell: what is
// left below the process's address-space limit when one is set, else the
// memory the system reports as available.
unsigned long free_memory();

}  // namespace velmorak

// How much memory the process could still allocate, for the report that
// ends a run which ran out of it.
#pragma once

#include <cstddef>

#include <cstddef>

namespace velmorak {

// Bytes still free for allocation as far as the system can tell: what is
// left below the process's address-space limit when one is set, else the
// memory the system reports as available.
unsigned long free_memory();

// Blocks of memory straight from the system, for the record store's arenas:
// system_blocks() tells whether the system has them (else the caller takes
// its memory from malloc); map_block gives one of `size` bytes, or null;
// provide_pages has the system provide all the pages of `size` bytes of it
// at once, ahead of their use; unmap_block returns it.
bool system_blocks();
void* map_block(std::size_t size);
void provide_pages(void* start, std::size_t size);
void unmap_block(void* block, std::size_t size);

// Ends the run with the out-of-memory report.
[[noreturn]] void out_of_memory();
// The lines of that report, with the memory that is still free.
const char* out_of_memory_text(char* buf, std::size_t size);

// True when `size` more bytes of address space could still be taken: the
// test before handing work to a library that does not survive a failed
// allocation. Nothing is touched or kept.
bool address_space_left(std::size_t size);

}  // namespace velmorak

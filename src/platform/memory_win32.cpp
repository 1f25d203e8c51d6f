// Free memory on Windows: what the process may still commit, as far as the
// commit limit and its own address space allow.
#include "platform/memory.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

namespace velmorak {

// The arenas take their blocks from malloc on Windows.
bool system_blocks() { return false; }
void* map_block(std::size_t size) { return std::malloc(size); }
void provide_pages(void*, std::size_t) {}
void unmap_block(void* block, std::size_t) { std::free(block); }

unsigned long free_memory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return 0;
    // An allocation needs commit charge (memory or page file) and room in
    // the address space; the smaller of the two is what is left.
    DWORDLONG left = status.ullAvailPageFile < status.ullAvailVirtual ? status.ullAvailPageFile
                                                                      : status.ullAvailVirtual;
    // The figure is an unsigned long, 32 bits on Windows.
    return left > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(left);
}

bool address_space_left(std::size_t size) {
    void* p = ::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (p == nullptr) return false;
    ::VirtualFree(p, 0, MEM_RELEASE);
    return true;
}

}  // namespace velmorak

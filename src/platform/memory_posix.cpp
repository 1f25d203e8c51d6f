// Memory on Linux: the blocks of the record store straight from the system,
// and the free memory of the out-of-memory report (the address-space limit
// less what is mapped, or the kernel's estimate of available memory).
#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace velmorak {

// The system provides the pages of a block a stretch at a time, ahead of
// their use: items and texts fill a block front to back within moments, and
// page by page each 4 KB would cost a fault of its own. A stretch, not the
// whole block: a run that reads on several threads has a block half full in
// each of them at the end, and the pages never used are not provided.
//
// Huge pages were tried: a million rows took 0.46 s with them against
// 0.52 s without, but five million took 3.0 to 3.3 s against 2.7 s, even
// with huge pages for the first 512 MB only, as the system spent the gain
// and more moving memory about to find them; their cost depends on the
// state of the machine's memory, so they are not asked for.
#if defined(MADV_POPULATE_WRITE) && defined(MAP_ANONYMOUS)
bool system_blocks() { return true; }

void* map_block(std::size_t size) {
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}
void provide_pages(void* start, std::size_t size) { ::madvise(start, size, MADV_POPULATE_WRITE); }
void unmap_block(void* block, std::size_t size) { ::munmap(block, size); }
#else
bool system_blocks() { return false; }
void* map_block(std::size_t size) { return std::malloc(size); }
void provide_pages(void*, std::size_t) {}
void unmap_block(void* block, std::size_t) { std::free(block); }
#endif

unsigned long free_memory() {
    long page = ::sysconf(_SC_PAGESIZE);
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
        unsigned long mapped = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            unsigned long pages = 0;
            if (std::fscanf(f, "%lu", &pages) == 1) mapped = pages * static_cast<unsigned long>(page);
            std::fclose(f);
        }
        return lim.rlim_cur > mapped ? static_cast<unsigned long>(lim.rlim_cur - mapped) : 0;
    }
    unsigned long kb = 0;
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lu kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb * 1024;
}

bool address_space_left(std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    ::munmap(p, size);
    return true;
}

}  // namespace velmorak

// Free memory on Linux: the address-space limit less what is mapped, or the
// kernel's estimate of available memory.
#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace velmorak {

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

// The record store: the arena, new items, the key helpers.
#include "records/record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "platform/error.h"
#include "platform/memory.h"

namespace velmorak {

RECORD cal_records = nullptr;
RECORD adb_records = nullptr;
NOTE notes = nullptr;

namespace {

// Items and texts are never freed one by one, so they come from large blocks
// that are handed out front to back: a million small texts cost a few dozen
// calls to the system allocator and no per-allocation overhead.
constexpr std::size_t arena_block = 4 * 1024 * 1024;
constexpr std::size_t arena_align = alignof(std::max_align_t);

// Has the system provide every page of a new block at once. Items and texts
// fill a block front to back within moments; page by page, each 4 KB would
// cost a fault of its own, and at a million items those faults are a fifth
// of the run. Where the system cannot do it, the pages come as they are
// written.
void provide_pages(void* block, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(start), size, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

struct Arena {
    explicit Arena(std::size_t alignment) : align(alignment) {}

    std::size_t align;  // every piece handed out starts at a multiple of it
    std::vector<void*> blocks;
    unsigned char* next = nullptr;
    std::size_t left = 0;

    void* take(std::size_t size) {
        size = (size + align - 1) & ~(align - 1);
        if (size > left) {
            if (size >= arena_block / 4) return big(size);
            void* block = std::malloc(arena_block);
            if (!block) out_of_memory();
            // Only a run that outgrows its first block is a large one; tests
            // and fuzz targets that start afresh for every input never do.
            if (!blocks.empty()) provide_pages(block, arena_block);
            remember(block);
            next = static_cast<unsigned char*>(block);
            left = arena_block;
        }
        void* p = next;
        next += size;
        left -= size;
        return p;
    }

    void* big(std::size_t size) {
        void* block = std::malloc(size);
        if (!block) out_of_memory();
        remember(block);
        return block;
    }

    void remember(void* block) {
        try {
            blocks.push_back(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            out_of_memory();
        }
    }

    void release() {
        for (void* b : blocks) std::free(b);
        blocks.clear();
        next = nullptr;
        left = 0;
    }
};

// Items have an arena of their own, so that the walks over a list of a
// million items go through memory front to back instead of skipping over the
// texts between them; texts need no alignment and are packed.
Arena arena{arena_align};
Arena items{alignof(rec_desc)};
Arena texts{1};

}  // namespace

const char* out_of_memory_text(char* buf, std::size_t size) {
    std::snprintf(buf, size, "Coreleft = %lu \nMemory allocation problems.\nAborted!\n", free_memory());
    return buf;
}

void out_of_memory() {
    char buf[128];
    // The free figure is taken now, while the failed request is fresh.
    throw Fatal{out_of_memory_text(buf, sizeof buf), 1};
}

void* my_malloc(std::size_t size) { return arena.take(size ? size : 1); }

const char* store_text(const char* text, std::size_t len) {
    auto* p = static_cast<char*>(texts.take(len + 1));
    if (len) std::memcpy(p, text, len);
    p[len] = '\0';
    return p;
}

RECORD new_rec(RECORD* list) {
    auto* r = static_cast<RECORD>(items.take(sizeof(rec_desc)));
    r->reptype = reptype_none;
    r->prio[0] = r->prio[1] = 0;
    r->state = 0;
    r->year = 0;
    r->month = 0;
    r->day = 0;
    r->lead = 0;
    r->duration = 0;
    r->etime = 0;
    r->stime = 0;
    r->category = nullptr;
    r->note = nullptr;
    r->location = nullptr;
    r->desc = nullptr;
    r->timestamp = 0;
    r->notenum = -1;
    r->next = *list;
    r->deleted = 0;
    r->dupe = 0;
    r->repeat = nullptr;
    *list = r;
    return r;
}

REPEAT new_rep() {
    auto* rep = static_cast<REPEAT>(my_malloc(sizeof(rep_desc)));
    new (rep) rep_desc();
    return rep;
}

int my_strncasecmp(const char* s1, const char* s2, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(s1[i]);
        unsigned char b = static_cast<unsigned char>(s2[i]);
        if (a == 0 || b == 0) return 0;
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b) return 0;
    }
    return 1;
}

void reset_records() {
    cal_records = nullptr;
    adb_records = nullptr;
    notes = nullptr;
    arena.release();
    items.release();
    texts.release();
}

}  // namespace velmorak

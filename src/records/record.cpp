// The record store: the arena, new items, the key helpers.
#include "records/record.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/error.h"
#include "platform/memory.h"

namespace velmorak {

namespace {

// Items and texts are never freed one by one, so they come from large blocks
// that are handed out front to back: a million small texts cost a few dozen
// calls to the system allocator and no per-allocation overhead.
constexpr std::size_t arena_block = 4 * 1024 * 1024;
constexpr std::size_t arena_align = alignof(std::max_align_t);

// Blocks after the first come from the system directly (map_block), their
// pages provided a stretch at a time as the block fills; the first block of
// each arena is a plain allocation, left to fill page by page, since a small
// run never needs a second one.
constexpr std::size_t provided_stretch = 512 * 1024;

struct Arena {
    explicit Arena(std::size_t alignment) : align(alignment) {}

    std::size_t align;  // every piece handed out starts at a multiple of it
    struct Block {
        void* start;
        bool mapped;  // from map_block, else from malloc
    };
    std::vector<Block> blocks;
    unsigned char* next = nullptr;
    std::size_t left = 0;
    unsigned char* provided = nullptr;  // the end of the pages provided in the block

    void* take(std::size_t size) {
        size = (size + align - 1) & ~(align - 1);
        if (size > left) {
            if (size >= arena_block / 4) return big(size);
            // Only a run that outgrows its first block is a large one; tests
            // and fuzz targets that start afresh for every input never do.
            const bool mapped = system_blocks() && !blocks.empty();
            void* block = mapped ? map_block(arena_block) : std::malloc(arena_block);
            if (!block) out_of_memory();
            remember(block, mapped);
            next = static_cast<unsigned char*>(block);
            left = arena_block;
            provided = mapped ? next : next + arena_block;
        }
        void* p = next;
        next += size;
        left -= size;
        if (next > provided) provide();
        return p;
    }

    // The pages of the mapped block through the stretch that `next` is in.
    // Stretches are counted from the block's start, so that each begins on
    // a page, as the system wants it.
    void provide() {
        unsigned char* const end = next + left;
        unsigned char* const start = end - arena_block;
        const std::size_t used = static_cast<std::size_t>(next - start);
        unsigned char* const to = start + std::min(arena_block, (used / provided_stretch + 1) * provided_stretch);
        provide_pages(provided, static_cast<std::size_t>(to - provided));
        provided = to;
    }

    void* big(std::size_t size) {
        void* block = std::malloc(size);
        if (!block) out_of_memory();
        remember(block, false);
        return block;
    }

    void remember(void* block, bool mapped) {
        try {
            blocks.push_back({block, mapped});
        } catch (const std::bad_alloc&) {
            forget({block, mapped});
            out_of_memory();
        }
    }

    static void forget(const Block& b) {
        if (b.mapped)
            unmap_block(b.start, arena_block);
        else
            std::free(b.start);
    }

    // Takes over the blocks of `other`, which hands out nothing more.
    void adopt(Arena& other) {
        try {
            blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
        } catch (const std::bad_alloc&) {
            out_of_memory();
        }
        other.blocks.clear();
        other.next = other.provided = nullptr;
        other.left = 0;
    }

    void release() {
        for (const Block& b : blocks) forget(b);
        blocks.clear();
        next = provided = nullptr;
        left = 0;
    }
};

}  // namespace

// Items have an arena of their own, so that the walks over a list of a
// million items go through memory front to back instead of skipping over the
// texts between them; texts need no alignment and are packed.
struct Store::Arenas {
    Arena arena{arena_align};
    Arena items{alignof(rec_desc)};
    Arena texts{1};
    ~Arenas() {
        arena.release();
        items.release();
        texts.release();
    }
};

Store::Store() : arenas_(std::make_unique<Arenas>()) {}

Store::~Store() = default;

void Store::adopt(Store& other) {
    arenas_->arena.adopt(other.arenas_->arena);
    arenas_->items.adopt(other.arenas_->items);
    arenas_->texts.adopt(other.arenas_->texts);
}

void* Store::my_malloc(std::size_t size) { return arenas_->arena.take(size ? size : 1); }

const char* Store::store_text(const char* text, std::size_t len) {
    auto* p = static_cast<char*>(arenas_->texts.take(len + 1));
    if (len) std::memcpy(p, text, len);
    p[len] = '\0';
    return p;
}

const char* Store::store_new_text(const char* text, std::size_t len) {
    auto* p = const_cast<char*>(store_text(text, len));
    for (char* q = p; (q = static_cast<char*>(std::memchr(q, 0xFF, len - static_cast<std::size_t>(q - p))));)
        *q++ = ' ';
    return p;
}

RECORD Store::new_rec(RECORD* list) {
    auto* r = static_cast<RECORD>(arenas_->items.take(sizeof(rec_desc)));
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
    if (list == &cal_records && !*list) first_cal = r;
    r->next = *list;
    r->deleted = 0;
    r->dupe = 0;
    r->repeat = nullptr;
    *list = r;
    return r;
}

REPEAT Store::new_rep() {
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

}  // namespace velmorak

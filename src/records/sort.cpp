// The heap sort of the item lists.
#include "records/sort.h"

#include <new>
#include <vector>

namespace velmorak {

namespace {

// A key and the number of its item: eight bytes with a 32-bit number, so
// that twice as much of a large heap stays in the cache as with the item's
// address beside it.
template <class Number>
struct Entry {
    std::int32_t key;
    Number item;
};

// The heap sort over positions 1 to n (l counts down while the heap is
// built, ir marks its last position) on one array of key and item. The
// classic sift holds the entry taken out, goes down taking the left child
// unless the right one is strictly greater, and stops at the first child
// that is not greater than the held key. This one follows that same path to
// the bottom of the heap and then climbs back to where the held entry
// belongs: along the path the keys never grow, so the place found climbing
// up is the one the classic sift stops at, and the order of equal keys is
// the same. It saves half the comparisons.
//
// Of two children, the right one is taken when its key is strictly greater.
// On keys in order that test goes the same way nearly every time and a
// branch costs nothing; on keys in no order half of its branches are
// mispredicted, and taking the child by arithmetic, without a branch, is
// faster (`unordered`). Both take the same child at every step.
template <bool unordered, class Number>
void heap_sort(std::size_t n, Entry<Number>* e) {
    if (n < 2) return;
    std::size_t l = n / 2 + 1;
    std::size_t ir = n;
    for (;;) {
        Entry<Number> held;
        if (l > 1) {
            held = e[--l];
        } else {
            held = e[ir];
            e[ir] = e[1];
            if (--ir == 1) {
                e[1] = held;
                return;
            }
        }
        std::size_t j = l;
        for (std::size_t c = 2 * j; c <= ir; c = 2 * j) {
            // The grandchildren of this step are fetched while it decides:
            // deep in a heap of a million entries each level is a cache miss.
#if defined(__GNUC__)
            if (4 * c <= ir) __builtin_prefetch(&e[4 * c]);
#endif
            if constexpr (unordered) {
                // At the last position the child's key is compared with itself.
                const std::size_t right = c + (c < ir);
                c += e[c].key < e[right].key;
            } else if (c < ir && e[c].key < e[c + 1].key) {
                ++c;
            }
            j = c;
        }
        while (j > l && !(held.key < e[j].key)) j /= 2;
        // Positions l .. j on the path move up one level; held takes j.
        Entry<Number> moving = held;
        while (j >= l) {
            Entry<Number> up = e[j];
            e[j] = moving;
            moving = up;
            if (j == l) break;
            j /= 2;
        }
    }
}

// The items of the list, numbered from 1 in list order, sorted by key.
// Where an entry is no larger than an item's address (a 32-bit number), the
// heap lies in the memory of the vector returned, and each item takes the
// place of its entry once that is read: a million items need 8 MB less at
// once.
template <class Number>
std::vector<RECORD> sorted_items(RECORD list, std::size_t n) {
    constexpr bool in_place = sizeof(Entry<Number>) <= sizeof(RECORD) && alignof(Entry<Number>) <= alignof(RECORD);
    // Positions 1 to n are used, as in the heap's numbering.
    std::vector<RECORD> items(n + 1);
    std::vector<RECORD> sorted(in_place ? n + 1 : n);
    std::vector<Entry<Number>> apart(in_place ? 0 : n + 1);
    Entry<Number>* e = apart.data();
    if constexpr (in_place) {
        e = reinterpret_cast<Entry<Number>*>(sorted.data());
        for (std::size_t k = 0; k <= n; ++k) new (&e[k]) Entry<Number>{0, 0};
    }
    std::size_t k = 1;
    // Steps of the list to a greater key: a list in start order, newest
    // first as items are added, has few.
    std::size_t rises = 0;
    std::int32_t last = INT32_MIN;
    for (RECORD r = list; r; r = r->next, ++k) {
        items[k] = r;
        e[k] = {r->timestamp, static_cast<Number>(k)};
        rises += last < r->timestamp;
        last = r->timestamp;
    }
    if (rises > n / 8)
        heap_sort<true>(n, e);
    else
        heap_sort<false>(n, e);
    if constexpr (in_place) {
        new (&sorted[0]) RECORD(nullptr);
        for (k = 1; k <= n; ++k) {
            const RECORD item = items[static_cast<std::size_t>(e[k].item)];
            new (&sorted[k]) RECORD(item);
        }
        sorted.erase(sorted.begin());
    } else {
        for (k = 1; k <= n; ++k) sorted[k - 1] = items[static_cast<std::size_t>(e[k].item)];
    }
    return sorted;
}

}  // namespace

void rec_sort(RECORD* list) { rec_sort_items(list); }

std::vector<RECORD> rec_sort_items(RECORD* list) {
    std::size_t n = 0;
    for (RECORD r = *list; r; r = r->next) ++n;
    if (n == 0) return {};
    std::vector<RECORD> sorted = n <= UINT32_MAX ? sorted_items<std::uint32_t>(*list, n)
                                                 : sorted_items<std::size_t>(*list, n);
    *list = sorted[0];
    for (std::size_t k = 0; k + 1 < n; ++k) sorted[k]->next = sorted[k + 1];
    sorted[n - 1]->next = nullptr;
    return sorted;
}

}  // namespace velmorak

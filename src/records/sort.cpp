// The heap sort of the item lists.
#include "records/sort.h"

#include <vector>

namespace velmorak {

void sort2(std::size_t n, std::int32_t* ra, RECORD* rb, SortTrace trace, void* context) {
    if (n < 2) return;
    std::size_t l = n / 2 + 1;
    std::size_t ir = n;
    for (;;) {
        std::int32_t rra;
        RECORD rrb;
        if (l > 1) {
            --l;
            rra = ra[l];
            rrb = rb[l];
        } else {
            rra = ra[ir];
            rrb = rb[ir];
            ra[ir] = ra[1];
            rb[ir] = rb[1];
            if (--ir == 1) {
                ra[1] = rra;
                rb[1] = rrb;
                if (trace) trace(context, l, ir, rrb, ra, rb);
                return;
            }
        }
        // Sift the held entry down; on equal keys the left child is taken and
        // a child equal to the held key stays where it is.
        std::size_t i = l;
        std::size_t j = 2 * l;
        while (j <= ir) {
            if (j < ir && ra[j] < ra[j + 1]) ++j;
            if (rra < ra[j]) {
                ra[i] = ra[j];
                rb[i] = rb[j];
                i = j;
                j *= 2;
            } else {
                j = ir + 1;
            }
        }
        ra[i] = rra;
        rb[i] = rrb;
        if (trace) trace(context, l, ir, rrb, ra, rb);
    }
}

namespace {

// A key and the number of its item: eight bytes, so that twice as much of
// a large heap stays in the cache as with the item's address beside it.
struct Entry {
    std::int32_t key;
    std::uint32_t item;
};

// The same heap sort as sort2, step for step in what it does to the order,
// on one array of key and item: each sift first follows the larger child
// down to the bottom of the heap and then climbs back to where the held
// entry belongs. The path down is the one sort2 takes (the left child unless
// the right one is strictly greater), and along it the keys never grow, so
// the place found climbing up is the one sort2 stops at going down: the
// highest on the path whose child on the path is not greater than the held
// key. It saves half the comparisons.
void heap_sort(std::size_t n, Entry* e) {
    if (n < 2) return;
    std::size_t l = n / 2 + 1;
    std::size_t ir = n;
    for (;;) {
        Entry held;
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
            if (c < ir && e[c].key < e[c + 1].key) ++c;
            j = c;
        }
        while (j > l && !(held.key < e[j].key)) j /= 2;
        // Positions l .. j on the path move up one level; held takes j.
        Entry moving = held;
        while (j >= l) {
            Entry up = e[j];
            e[j] = moving;
            moving = up;
            if (j == l) break;
            j /= 2;
        }
    }
}

}  // namespace

void rec_sort(RECORD* list) { rec_sort_items(list); }

std::vector<RECORD> rec_sort_items(RECORD* list) {
    std::size_t n = 0;
    for (RECORD r = *list; r; r = r->next) ++n;
    if (n == 0) return {};
    // Positions 1 to n are used, as in the heap's numbering.
    std::vector<RECORD> items(n + 1);
    std::vector<RECORD> sorted;
    std::size_t k = 1;
    if (n <= UINT32_MAX) {
        std::vector<Entry> e(n + 1);
        for (RECORD r = *list; r; r = r->next, ++k) {
            items[k] = r;
            e[k] = {r->timestamp, static_cast<std::uint32_t>(k)};
        }
        heap_sort(n, e.data());
        sorted.resize(n);
        for (k = 1; k <= n; ++k) sorted[k - 1] = items[e[k].item];
    } else {
        std::vector<std::int32_t> keys(n + 1);
        for (RECORD r = *list; r; r = r->next, ++k) {
            items[k] = r;
            keys[k] = r->timestamp;
        }
        sort2(n, keys.data(), items.data());
        sorted.assign(items.begin() + 1, items.end());
    }
    *list = sorted[0];
    for (k = 0; k + 1 < n; ++k) sorted[k]->next = sorted[k + 1];
    sorted[n - 1]->next = nullptr;
    return sorted;
}

}  // namespace velmorak

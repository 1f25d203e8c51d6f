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

void rec_sort(RECORD* list) {
    std::size_t n = 0;
    for (RECORD r = *list; r; r = r->next) ++n;
    if (n == 0) return;

    // Positions 1 to n are used, as in the heap's numbering.
    std::vector<std::int32_t> a(n + 1);
    std::vector<RECORD> b(n + 1);
    std::size_t k = 1;
    for (RECORD r = *list; r; r = r->next, ++k) {
        a[k] = r->timestamp;
        b[k] = r;
    }
    sort2(n, a.data(), b.data());

    *list = b[1];
    for (k = 1; k < n; ++k) b[k]->next = b[k + 1];
    b[n]->next = nullptr;
}

}  // namespace velmorak

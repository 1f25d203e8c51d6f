// The classic heap sort, step by step.
#include "support/reference_sort.h"

namespace velmorak::test {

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

}  // namespace velmorak::test

// rec_sort sorts with its own sift (down to the bottom, then back up), which
// must leave equal keys in exactly the order that the heap sort of sort2
// leaves them: that order decides the order of equal-keyed items in the
// output book.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "records/record.h"
#include "records/sort.h"
#include "support/capture.h"
#include "support/reference_sort.h"

namespace velmorak {
namespace {

// Lists in no order, in start order as an export sorted by start date makes
// them (newest first), and in start order with one in ten items out of place:
// rec_sort steps through a list in order otherwise than through one in no
// order, and both must give sort2's order.
enum class Order { none, start, nearly };

TEST(RecSort, SameOrderAsSort2) {
    std::mt19937 rng(2026);
    for (Order order : {Order::none, Order::start, Order::nearly})
        for (int keys : {1, 2, 5, 50, 1000000}) {
            for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{16}, std::size_t{33}, std::size_t{100}, std::size_t{1000}}) {
                SCOPED_TRACE(testing::Message()
                             << "order " << static_cast<int>(order) << ", keys " << keys << ", n " << n);
                test::Captured cap;
                std::uniform_int_distribution<std::int32_t> key(-keys, keys);
                std::vector<std::int32_t> keys_made(n);
                for (auto& k : keys_made) k = key(rng);
                if (order != Order::none) std::sort(keys_made.begin(), keys_made.end());
                if (order == Order::nearly)
                    for (std::size_t k = 0; k + 1 < n; k += 10)
                        std::swap(keys_made[k], keys_made[k + 1 + k % 7 % (n - k - 1)]);
                std::vector<RECORD> made;
                for (std::size_t k = 0; k < n; ++k) {
                    RECORD r = test::store().new_rec(&test::store().cal_records);
                    r->timestamp = keys_made[k];
                    made.push_back(r);
                }
                // sort2 on the list order, positions from 1.
                std::vector<std::int32_t> ra(n + 1);
                std::vector<RECORD> rb(n + 1);
                std::size_t k = 1;
                for (RECORD r = test::store().cal_records; r; r = r->next, ++k) {
                    ra[k] = r->timestamp;
                    rb[k] = r;
                }
                test::sort2(n, ra.data(), rb.data());
                rec_sort(&test::store().cal_records);
                std::vector<RECORD> got;
                for (RECORD r = test::store().cal_records; r; r = r->next) got.push_back(r);
                ASSERT_EQ(got, std::vector<RECORD>(rb.begin() + 1, rb.end()));
            }
        }
}

}  // namespace
}  // namespace velmorak

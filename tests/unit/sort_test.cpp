// The heap sort: ascending keys, and the order of equal keys that its exact
// steps give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "records/record.h"
#include "records/sort.h"
#include "support/capture.h"
#include "support/reference_sort.h"

namespace velmorak {
namespace {

// Builds a list whose items, in list order, carry the names and keys given,
// and returns the head. Item names go in desc.
RECORD make_list(const std::vector<std::pair<const char*, std::int32_t>>& items) {
    RECORD list = nullptr;
    // new_rec puts each record at the head of the list, so the items are added last to first for
    // the list to read in the order given.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        RECORD r = test::store().new_rec(&list);
        // Only the pointer is stored, so the names have to outlive the list; the callers pass
        // string literals.
        r->desc = it->first;
        r->timestamp = it->second;
    }
    return list;
}

// Joins the names from head to end, so one string compare checks the whole order. An empty list
// gives "".
std::string names(RECORD list) {
    std::string s;
    for (RECORD r = list; r; r = r->next) s += r->desc;
    return s;
}

TEST(RecSort, Cases) {
    struct Case {
        std::vector<std::pair<const char*, std::int32_t>> items;
        const char* want;
    } cases[] = {
        {{}, ""},
        {{{"V", 7}}, "V"},
        {{{"V", 7}, {"W", 3}}, "WV"},
        {{{"V", 3}, {"W", 7}}, "VW"},
        {{{"V", 5}, {"W", -1}, {"X", 0}}, "WXV"},  // negative keys first
        // All keys equal: the first item moves to the end.
        {{{"V", 1}, {"W", 1}}, "WV"},
        {{{"V", 1}, {"W", 1}, {"X", 1}}, "WXV"},
        {{{"V", 1}, {"W", 1}, {"X", 1}, {"Y", 1}}, "WXYV"},
        {{{"V", 2}, {"W", 2}, {"X", 1}, {"Y", 1}}, "YXWV"},
        {{{"V", 1}, {"W", 1}, {"X", 2}, {"Y", 2}}, "VWXY"},
        {{{"V", 10}, {"W", 20}, {"X", 10}, {"Y", 20}, {"Z", 10}}, "ZXVYW"},
    };
    for (auto& c : cases) {
        test::Captured scope;
        RECORD list = make_list(c.items);
        // The head is passed by address because another record may come first afterwards: V7 W3
        // starts at V and ends up starting at W.
        rec_sort(&list);
        EXPECT_EQ(names(list), c.want);
    }
}

TEST(RecSort, ThreeEqualRowsOfOneExport) {
    test::Captured scope;
    // Rows 1, 2, 3 read in that order stand in the list newest first.
    RECORD list = nullptr;
    for (const char* row : {"1", "2", "3"}) {
        RECORD r = test::store().new_rec(&list);
        r->desc = row;
        r->timestamp = 42;
    }
    EXPECT_EQ(names(list), "321");
    // The list holds 3, 2, 1 with equal keys. As in the all-equal cases above, the first item goes
    // to the end and the others keep their order, which gives 2, 1, 3.
    rec_sort(&list);
    EXPECT_EQ(names(list), "213");

    RECORD two = nullptr;
    for (const char* row : {"1", "2"}) {
        RECORD r = test::store().new_rec(&two);
        r->desc = row;
        r->timestamp = 42;
    }
    rec_sort(&two);
    EXPECT_EQ(names(two), "12");
}

// What one pass of sort2 leaves behind. The names and keys are copied into strings, so later
// passes that move the entries cannot change an earlier snapshot.
struct Pass {
    std::size_t l, ir;
    std::string held;
    std::string positions;  // "V10 W20 ..."
};

// The callback that sort2 runs once a pass. The context must point to a vector of Pass, and the
// arrays must reach index 5, since exactly positions 1 to 5 are read.
void record_pass(void* context, std::size_t l, std::size_t ir, RECORD held, const std::int32_t* ra, const RECORD* rb) {
    auto* passes = static_cast<std::vector<Pass>*>(context);
    std::string pos;
    for (std::size_t k = 1; k <= 5; ++k) {
        if (k > 1) pos += ' ';
        pos += std::string(rb[k]->desc) + std::to_string(ra[k]);
    }
    passes->push_back({l, ir, held->desc, pos});
}

TEST(Sort2, PassByPass) {
    test::Captured scope;
    RECORD list = make_list({{"V", 10}, {"W", 20}, {"X", 10}, {"Y", 20}, {"Z", 10}});
    // sort2 counts positions from 1, so both arrays begin with a filler at index 0.
    std::vector<std::int32_t> a{0};
    std::vector<RECORD> b{nullptr};
    for (RECORD r = list; r; r = r->next) {
        a.push_back(r->timestamp);
        b.push_back(r);
    }
    std::vector<Pass> passes;
    test::sort2(5, a.data(), b.data(), record_pass, &passes);
    // The positions are those after the held item has been put down. In the third pass Z is taken
    // from position 5, W20 moves there from the top, Y20 rises to position 1 and Z10 settles at 2.
    // The last line reads Z X V Y W, the order that rec_sort gives for the same items in Cases.
    const Pass want[] = {
        {2, 5, "W", "V10 W20 X10 Y20 Z10"}, {1, 5, "V", "W20 Y20 X10 V10 Z10"}, {1, 4, "Z", "Y20 Z10 X10 V10 W20"},
        {1, 3, "V", "V10 Z10 X10 Y20 W20"}, {1, 2, "X", "X10 Z10 V10 Y20 W20"}, {1, 1, "Z", "Z10 X10 V10 Y20 W20"},
    };
    // Stops here on a mismatch, as the loop below indexes want by the number of passes recorded.
    ASSERT_EQ(passes.size(), std::size(want));
    for (std::size_t k = 0; k < passes.size(); ++k) {
        EXPECT_EQ(passes[k].l, want[k].l) << "pass " << k + 1;
        EXPECT_EQ(passes[k].ir, want[k].ir) << "pass " << k + 1;
        EXPECT_EQ(passes[k].held, want[k].held) << "pass " << k + 1;
        EXPECT_EQ(passes[k].positions, want[k].positions) << "pass " << k + 1;
    }
    EXPECT_EQ(a[0], 0);  // position 0 is never touched
    EXPECT_EQ(b[0], nullptr);
}

TEST(Sort2, FewerThanTwoChangesNothing) {
    std::int32_t a[] = {99, 5};
    // The null records also show that a sort of fewer than two items follows no record pointer.
    RECORD b[] = {nullptr, nullptr};
    test::sort2(1, a, b);
    EXPECT_EQ(a[0], 99);
    EXPECT_EQ(a[1], 5);
    test::sort2(0, a, b);
    EXPECT_EQ(a[1], 5);
}

// Long lists (past any 16-bit count) come out ascending, holding the same
// items, with the head smallest and the last next null.
TEST(RecSort, LongListsStayWholeAndAscending) {
    test::Captured scope;
    std::mt19937 rng(7);
    for (std::size_t n : {2u, 3u, 17u, 1000u, 40000u}) {
        RECORD list = nullptr;
        std::vector<RECORD> made;
        for (std::size_t k = 0; k < n; ++k) {
            RECORD r = test::store().new_rec(&list);
            // Keys run from -10 to 39, so the longer lists hold many equal ones. The cast comes
            // before the subtraction to keep it signed.
            r->timestamp = static_cast<std::int32_t>(rng() % 50) - 10;
            made.push_back(r);
        }
        rec_sort(&list);
        std::size_t count = 0;
        std::vector<RECORD> seen;
        for (RECORD r = list; r; r = r->next) {
            if (r->next) {
                EXPECT_LE(r->timestamp, r->next->timestamp);
            }
            seen.push_back(r);
            ++count;
        }
        EXPECT_EQ(count, n);
        // Ordering both vectors by address drops the list order, so the comparison fails only if a
        // record was lost, repeated or replaced.
        std::sort(seen.begin(), seen.end());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(seen, made);
    }
}

}  // namespace
}  // namespace velmorak

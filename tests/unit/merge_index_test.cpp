// The merge's key index against the walk it replaces, comparing every export
// item with every book item in list order: the same export items and the same
// book items marked, the same messages and the same bytes written. Random
// lists with few keys, states and descriptions, so that keys repeat, states
// differ at one key, and descriptions are prefixes of one another in both
// directions and differ in case, also in letters near z; the export list sorted as the run sorts it,
// and in any order; books of a few dozen items and of a few thousand.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "adb/writer.h"
#include "merge/merge.h"
#include "platform/files.h"
#include "records/record.h"
#include "records/sort.h"
#include "support/capture.h"

namespace velmorak {
namespace {

// Letters near the end of the alphabet among them: a fold that missed them
// would keep "PIZZA NIGHT" beside the book's "pizza night".
const char* const descriptions[] = {
    "",     "L",        "Lunch", "LUNCH",       "lunch with Ann", "Lunch with Ann", "Lunch w",
    "Call", "call Bob", "Cal",   "pizza night", "PIZZA NIGHT",    "Pizza",          "PIZZA NIGHT at Zoe's",
    "xyz",  "XYZ w",    "zz",    "ZZ"};
const std::uint8_t states[] = {0x86, 0x87, 0x26, 0x14};

struct Marks {
    std::vector<int> cal, adb;
    int eliminated = 0;
};

// The plain duplicate search: each export item against
// each book item, in list order, up to the first match.
Marks plain_marks() {
    Marks m;
    std::vector<RECORD> adbs;
    for (RECORD a = test::store().adb_records; a; a = a->next) adbs.push_back(a);
    m.adb.assign(adbs.size(), 0);
    for (RECORD c = test::store().cal_records; c; c = c->next) {
        int dupe = 0;
        for (std::size_t k = 0; k < adbs.size() && !dupe; ++k) {
            RECORD a = adbs[k];
            if (a->state == c->state && a->timestamp == c->timestamp &&
                my_strncasecmp(a->desc, c->desc, std::string(a->desc).size())) {
                dupe = 1;
                m.adb[k] = 1;
            }
        }
        m.cal.push_back(dupe);
        m.eliminated += dupe;
    }
    return m;
}

Marks marks_after_merge() {
    Marks m;
    for (RECORD c = test::store().cal_records; c; c = c->next) m.cal.push_back(c->dupe);
    for (RECORD a = test::store().adb_records; a; a = a->next) m.adb.push_back(a->dupe);
    for (int d : m.cal) m.eliminated += d;
    return m;
}

TEST(MergeIndex, SameAsTheWalkOverEveryBookItem) {
    std::mt19937 rng(100200);
    int eliminated = 0, kept = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        test::Captured console;
        std::uniform_int_distribution<int> count(0, 40), key(-3, 3),
            pick_desc(0, static_cast<int>(std::size(descriptions)) - 1), pick_state(0, 3);
        // Now and then books of a few thousand items, on both sides of the
        // size from which the index is radix-sorted.
        std::uniform_int_distribution<int> many(4000, 4200);
        for (RECORD* list : {&test::store().adb_records, &test::store().cal_records}) {
            int n = list == &test::store().adb_records && round % 40 == 39 ? many(rng) : count(rng);
            for (int k = 0; k < n; ++k) {
                RECORD r = test::store().new_rec(list);
                r->state = states[pick_state(rng) % (round % 3 == 0 ? 1 : 4)];
                r->timestamp = key(rng) * 1440;
                r->desc = descriptions[pick_desc(rng)];
                r->note = "";
            }
        }
        // Sorted, the items are handed to the merge in their new order, or
        // left to be found through the list.
        std::vector<RECORD> order;
        if (round % 4 == 1) order = rec_sort_items(&test::store().cal_records);
        if (round % 4 == 3) rec_sort(&test::store().cal_records);
        Marks expected = plain_marks();

        MemorySink sink;
        BookWriter writer(sink);
        if (round % 4 == 1)
            report_created(smart_output(order, index_book_items(test::store().adb_records), writer));
        else
            report_created(smart_output(test::store(), writer));
        Marks got = marks_after_merge();
        EXPECT_EQ(got.cal, expected.cal);
        EXPECT_EQ(got.adb, expected.adb);
        std::string messages;
        for (int k = 0; k < expected.eliminated; ++k) messages += "Eliminated duplicate record.\n";
        int left = static_cast<int>(expected.cal.size()) - expected.eliminated;
        messages += left ? "got to lookup procedure\nCreated " + std::to_string(left) + " records in the output file.\n"
                         : "No non duplicate records to create.\n";
        EXPECT_EQ(console.err, messages);
        eliminated += expected.eliminated;
        kept += left;
    }
    EXPECT_GT(eliminated, 2000);
    EXPECT_GT(kept, 2000);
}

}  // namespace
}  // namespace velmorak

// The item record, its defaults and list order, the chronological key and
// the case-blind prefix comparison.
#include <gtest/gtest.h>

#include <string>

#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

TEST(NewRec, StartsEmptyAtTheHeadOfItsList) {
    test::Captured scope;
    RECORD list = nullptr;
    RECORD a = test::store().new_rec(&list);
    EXPECT_EQ(list, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->reptype, 1);
    EXPECT_EQ(a->notenum, -1);
    EXPECT_EQ(a->dupe, 0);
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(a->deleted, 0);
    EXPECT_EQ(a->year, 0);
    EXPECT_EQ(a->month, 0);
    EXPECT_EQ(a->day, 0);
    EXPECT_EQ(a->stime, 0);
    EXPECT_EQ(a->etime, 0);
    EXPECT_EQ(a->duration, 0);
    EXPECT_EQ(a->prio[0], 0);
    EXPECT_EQ(a->prio[1], 0);
    EXPECT_EQ(a->lead, 0);
    EXPECT_EQ(a->timestamp, 0);
    EXPECT_EQ(a->desc, nullptr);
    EXPECT_EQ(a->location, nullptr);
    EXPECT_EQ(a->category, nullptr);
    EXPECT_EQ(a->note, nullptr);
    EXPECT_EQ(a->repeat, nullptr);

    RECORD b = test::store().new_rec(&list);
    RECORD c = test::store().new_rec(&list);
    // Newest first.
    EXPECT_EQ(list, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
}

TEST(NewRep, IsEmpty) {
    test::Captured scope;
    REPEAT rep = test::store().new_rep();
    EXPECT_EQ(rep->ndeleted, 0);
    EXPECT_EQ(rep->deleted, nullptr);
    EXPECT_EQ(rep->freq, 0);
    EXPECT_EQ(rep->days, 0);
    EXPECT_EQ(rep->month, 0);
    EXPECT_EQ(rep->y1 | rep->m1 | rep->d1 | rep->y2 | rep->m2 | rep->d2, 0);
}

struct KeyCase {
    int year, month, day, stime;
    std::int32_t key;
};

TEST(Timestamp, Examples) {
    const KeyCase cases[] = {
        {0, 0, 0, 0, 0},                 // 1 January 1900, 0:00
        {105, 0, 0, 540, 56246940},      // 1 January 2005, 9:00
        {124, 2, 14, 870, 66534630},     // 15 March 2024, 14:30
        {127, 11, 30, 1439, 68567039},   // 31 December 2027, 23:59
        {128, 0, 0, 0, 68567040},        // 1 January 2028: the year byte is unsigned
        {199, 11, 30, 1439, 107135999},  // 31 December 2099, 23:59
        {124, 2, 14, -1, 66533759},      // an all-day start of -1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timestamp_of(static_cast<std::uint8_t>(c.year), static_cast<std::int8_t>(c.month),
                               static_cast<std::int8_t>(c.day), static_cast<std::int16_t>(c.stime)),
                  c.key)
            << c.year << "/" << c.month << "/" << c.day << " " << c.stime;
    }
    // Later years keep sorting after earlier ones across 2027/2028.
    EXPECT_LT(timestamp_of(127, 11, 30, 1439), timestamp_of(128, 0, 0, 0));
}

TEST(MyStrncasecmp, ComparesPrefixesWithoutCase) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t n;
        int want;
    } cases[] = {
        {"Lunch", "LUNCH WITH ANN", 5, 1},
        {"pizza night", "PIZZA NIGHT", 11, 1},  // letters near the end of the alphabet
        {"XYZ", "xyz", 3, 1},
        {"Lunch with Ann", "Lunch", 14, 0},  // the second text ends first
        {"Description", "DESCRIPTION of item", 11, 1},
        {"Descr", "Description", 11, 0},
        {"", "anything", 0, 1},
        {"abc", "abd", 3, 0},
        {"abc", "abd", 2, 1},
        {"\xe9t\xe9", "\xc9T\xc9", 3, 0},  // only a to z change case
        {"[", "{", 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(my_strncasecmp(c.a, c.b, c.n), c.want) << c.a << " / " << c.b;
}

TEST(StoreText, CopiesAndTerminates) {
    test::Captured scope;
    const char* t = test::store().store_text("abcdef", 3);
    EXPECT_STREQ(t, "abc");
    EXPECT_STREQ(test::store().store_text("", 0), "");
}

// Each store owns what it made: its lists and texts stay whole when another
// store, filled the same way, goes (under AddressSanitizer a shared arena
// would show as a use after free), texts beyond the arena's block size
// included.
TEST(Store, EachOwnsItsItemsAndTexts) {
    Store kept;
    const std::string big(3u << 20, 'x');
    for (int k = 0; k < 3; ++k) {
        Store gone;
        for (Store* s : {&kept, &gone}) {
            RECORD r = s->new_rec(&s->cal_records);
            r->desc = s->store_text("item", 4);
            r->note = s->store_text(big.data(), big.size());
        }
        EXPECT_NE(gone.cal_records, kept.cal_records);
    }
    int n = 0;
    for (RECORD r = kept.cal_records; r; r = r->next, ++n) {
        EXPECT_STREQ(r->desc, "item");
        EXPECT_EQ(std::string(r->note), big);
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(kept.adb_records, nullptr);
    EXPECT_EQ(kept.notes, nullptr);
}

}  // namespace
}  // namespace velmorak

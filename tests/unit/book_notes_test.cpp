// The book-by-book note passes against the passes the run used to make after
// each book (fixup_notes over all book items, then rec_sort): the same
// warnings after each book, in the same order, and the same note on every
// item. Random runs of several books, with keys that repeat (where the heap
// sort's order for equal keys decides, and BookNotes must notice it) and
// keys that hardly ever do.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adb/book_notes.h"
#include "adb/reader.h"
#include "platform/error.h"
#include "records/record.h"
#include "records/sort.h"
#include "support/capture.h"

namespace velmorak {
namespace {

struct Book {
    struct Item {
        std::int16_t notenum;
        std::int32_t timestamp;
    };
    std::vector<Item> items;
    std::vector<std::int16_t> notes;  // note record numbers, in file order
};

std::vector<Book> random_run(std::mt19937& rng, int keys) {
    std::uniform_int_distribution<int> books(1, 6), count(0, 14), num(-1, 8), key(0, keys);
    std::vector<Book> run(static_cast<std::size_t>(books(rng)));
    for (Book& b : run) {
        int n = count(rng);
        for (int k = 0; k < n; ++k) b.items.push_back({static_cast<std::int16_t>(num(rng)), key(rng) * 1440});
        n = count(rng);
        for (int k = 0; k < n; ++k) b.notes.push_back(static_cast<std::int16_t>(num(rng)));
    }
    return run;
}

struct Trace {
    std::vector<std::string> printed;   // after each book
    std::vector<std::string> attached;  // per item, in the order read
    bool fell_back = false;
};

Trace play(const std::vector<Book>& run, bool by_book) {
    Trace t;
    test::Captured cap;
    Store& store = test::store();
    BookNotes book_notes(store);
    std::vector<RECORD> items;
    int serial = 0;
    for (std::size_t b = 0; b < run.size(); ++b) {
        for (const Book::Item& it : run[b].items) {
            RECORD r = store.new_rec(&store.adb_records);
            std::string desc = format("item %zu.%d", b, serial++);
            r->desc = store.store_text(desc.c_str(), desc.size());
            r->notenum = it.notenum;
            r->timestamp = it.timestamp;
            items.push_back(r);
        }
        for (std::int16_t num : run[b].notes) {
            auto* n = static_cast<NOTE>(store.my_malloc(sizeof(note_desc)));
            std::string text = format("note %zu.%d #%d", b, serial++, num);
            n->num = num;
            n->note = store.store_text(text.c_str(), text.size());
            n->next = store.notes;
            store.notes = n;
        }
        if (by_book) {
            book_notes.add_book();
        } else {
            fixup_notes(store.adb_records, store.notes);
            rec_sort(&store.adb_records);
        }
        t.printed.push_back(cap.err);
        cap.err.clear();
    }
    for (RECORD r : items) t.attached.push_back(format("%s: %s", r->desc, r->note ? r->note : "-"));
    t.fell_back = book_notes.exact();
    return t;
}

TEST(BookNotes, SameAsThePassesAfterEachBook) {
    std::mt19937 rng(19930701);
    int fast = 0, fell_back = 0, warnings = 0;
    for (int keys : {3, 40, 100000}) {
        for (int round = 0; round < 400; ++round) {
            SCOPED_TRACE(testing::Message() << "keys " << keys << ", round " << round);
            std::vector<Book> run = random_run(rng, keys);
            Trace expected = play(run, false);
            Trace got = play(run, true);
            ASSERT_EQ(got.printed, expected.printed);
            ASSERT_EQ(got.attached, expected.attached);
            if (run.size() > 2) (got.fell_back ? fell_back : fast) += 1;
            for (const std::string& p : expected.printed) warnings += !p.empty();
        }
    }
    // Both ways are taken, many times, and the runs do print warnings.
    EXPECT_GT(fast, 200);
    EXPECT_GT(fell_back, 100);
    EXPECT_GT(warnings, 1000);
}

}  // namespace
}  // namespace velmorak

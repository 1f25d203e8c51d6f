// Note attachment against the plain walk it replaces: for every note, the
// first item in list order that names its number; then every item still
// without its note. Random books, several in one run, as the driver handles
// them, compared attachment by attachment and warning by warning.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adb/reader.h"
#include "platform/console.h"
#include "platform/error.h"
#include "records/record.h"
#include "records/sort.h"
#include "support/capture.h"

namespace velmorak {
namespace {

// The walk over every item for every note, as simple as it gets.
void plain_fixup_notes(RECORD records, NOTE notes) {
    for (NOTE n = notes; n; n = n->next) {
        RECORD found = nullptr;
        for (RECORD r = records; r && !found; r = r->next)
            if (r->notenum == n->num) found = r;
        if (found)
            found->note = n->note;
        else
            err_write(format("WARNING: Unreferenced note:\n%s\n", n->note));
    }
    for (RECORD r = records; r; r = r->next)
        if (r->notenum != -1 && !r->note) err_write(format("WARNING: Referenced note does not exist:\n%s\n", r->desc));
}

struct Book {
    struct Item {
        std::int16_t notenum;
        std::int32_t timestamp;
    };
    std::vector<Item> items;
    std::vector<std::int16_t> notes;  // note record numbers, in file order
};

// Books with few note numbers, so that numbers repeat within a book and
// across books, numbers without notes and notes without items are common,
// and some notes carry the record number FFFF; keys repeat too.
std::vector<Book> random_run(std::mt19937& rng) {
    std::uniform_int_distribution<int> books(1, 4), count(0, 12), num(-1, 6), key(0, 5);
    std::vector<Book> run(static_cast<std::size_t>(books(rng)));
    for (Book& b : run) {
        int n = count(rng);
        for (int k = 0; k < n; ++k) b.items.push_back({static_cast<std::int16_t>(num(rng)), key(rng) * 1440});
        n = count(rng);
        for (int k = 0; k < n; ++k) b.notes.push_back(static_cast<std::int16_t>(num(rng)));
    }
    return run;
}

// What a run leaves: the warnings after each book, and each item's note.
struct Trace {
    std::vector<std::string> printed;
    std::vector<std::string> attached;
};

Trace play(const std::vector<Book>& run, void (*fixup)(RECORD, NOTE)) {
    Trace t;
    test::Captured cap;
    int serial = 0;
    for (std::size_t b = 0; b < run.size(); ++b) {
        for (const Book::Item& it : run[b].items) {
            RECORD r = test::store().new_rec(&test::store().adb_records);
            std::string desc = format("item %zu.%d", b, serial++);
            r->desc = test::store().store_text(desc.c_str(), desc.size());
            r->notenum = it.notenum;
            r->timestamp = it.timestamp;
        }
        for (std::int16_t num : run[b].notes) {
            auto* n = static_cast<NOTE>(test::store().my_malloc(sizeof(note_desc)));
            std::string text = format("note %zu.%d #%d", b, serial++, num);
            n->num = num;
            n->note = test::store().store_text(text.c_str(), text.size());
            n->next = test::store().notes;
            test::store().notes = n;
        }
        fixup(test::store().adb_records, test::store().notes);
        rec_sort(&test::store().adb_records);
        t.printed.push_back(cap.err);
        cap.err.clear();
    }
    for (RECORD r = test::store().adb_records; r; r = r->next)
        t.attached.push_back(format("%s: %s", r->desc, r->note ? r->note : "-"));
    return t;
}

TEST(ReaderNoteIndex, SameAsThePlainWalk) {
    std::mt19937 rng(20240315);
    int attachments = 0, warnings = 0;
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        std::vector<Book> run = random_run(rng);
        Trace expected = play(run, plain_fixup_notes);
        Trace got = play(run, fixup_notes);
        ASSERT_EQ(got.printed, expected.printed);
        ASSERT_EQ(got.attached, expected.attached);
        for (const std::string& a : expected.attached) attachments += a.back() != '-';
        for (const std::string& p : expected.printed) warnings += !p.empty();
    }
    // The random runs do exercise both outcomes.
    EXPECT_GT(attachments, 500);
    EXPECT_GT(warnings, 500);
}

}  // namespace
}  // namespace velmorak

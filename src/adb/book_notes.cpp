// The note passes over several appointment books, book by book.
//
// What one pass of fixup_notes over [items of the new book, then the sorted
// items of the books before] does, seen per note number v:
//   - every note numbered v goes to the first item in that list that names
//     v, one after the other, so that item ends up with the note met last,
//     the first one ever read with v; with no such item each of those notes
//     is reported as unreferenced, in the order of notes;
//   - then every item that names a note and still has none is reported, in
//     list order.
// The first item naming v is the new book's first one when it has one, else
// the earlier item with the lowest key, which the heap sort put first; only
// when two earlier items share that lowest key does the heap sort's order
// for equal keys decide, and likewise for two unattached earlier items that
// share a key, since they are reported in list order.
#include "adb/book_notes.h"

#include <algorithm>

#include "adb/reader.h"
#include "platform/error.h"
#include "records/sort.h"

namespace velmorak {

namespace {

bool key_less(RECORD a, RECORD b) { return a->timestamp < b->timestamp; }

// Links the items of one book, in order, in front of `rest`; returns the head.
RECORD link(const std::vector<RECORD>& book, RECORD rest) {
    for (std::size_t k = book.size(); k-- > 0;) {
        book[k]->next = rest;
        rest = book[k];
    }
    return rest;
}

}  // namespace

// The tables take a few megabytes; a run without books never needs them.
void BookNotes::make_tables() {
    first_old_.assign(slots, nullptr);
    lowest_key_.assign(slots, 0);
    tied_.assign(slots, 0);
    oldest_note_.assign(slots, nullptr);
    first_new_.assign(slots, nullptr);
}

// True when the pass over `book` and the earlier items would depend on the
// heap sort's order among items with equal keys.
bool BookNotes::ambiguous() const {
    for (std::uint16_t v : note_numbers_)
        if (!first_new_[v] && first_old_[v] && tied_[v]) return true;
    // Earlier unattached items that stay so are reported in list order.
    RECORD last = nullptr;
    for (RECORD o : orphans_) {
        std::size_t v = slot(o->notenum);
        bool attached_now = !first_new_[v] && first_old_[v] == o && oldest_note_[v];
        if (attached_now) continue;
        if (last && last->timestamp == o->timestamp) return true;
        last = o;
    }
    return false;
}

// Makes adb_records what the plain passes would have made of it by now and
// goes on with them: the items of each earlier book in front of the sorted
// items of the books before it, heap-sorted, book after book.
void BookNotes::replay(const std::vector<RECORD>& book) {
    RECORD sorted = nullptr;
    for (const std::vector<RECORD>& b : books_) {
        sorted = link(b, sorted);
        rec_sort(&sorted);
    }
    store_.adb_records = link(book, sorted);
    exact_ = true;
    books_.clear();
    books_.shrink_to_fit();
    fixup_notes(store_.adb_records, store_.notes);
    rec_sort(&store_.adb_records);
}

void BookNotes::add_book() {
    if (first_old_.empty()) make_tables();
    if (exact_) {
        fixup_notes(store_.adb_records, store_.notes);
        rec_sort(&store_.adb_records);
        return;
    }

    std::vector<RECORD> book;
    std::vector<NOTE> new_notes;
    for (RECORD r = store_.adb_records; r != old_items_; r = r->next) book.push_back(r);
    for (NOTE n = store_.notes; n != old_notes_; n = n->next) new_notes.push_back(n);
    old_items_ = store_.adb_records;
    old_notes_ = store_.notes;

    for (RECORD r : book)
        if (!first_new_[slot(r->notenum)]) first_new_[slot(r->notenum)] = r;
    // The new notes were read after every earlier one; of themselves, the
    // last in list order was read first.
    for (std::size_t k = new_notes.size(); k-- > 0;) {
        std::size_t v = slot(new_notes[k]->num);
        if (!oldest_note_[v]) {
            oldest_note_[v] = new_notes[k];
            note_numbers_.push_back(static_cast<std::uint16_t>(v));
        }
    }

    if (ambiguous()) {
        for (RECORD r : book) first_new_[slot(r->notenum)] = nullptr;
        replay(book);
        return;
    }

    // Notes: the unreferenced ones in the order of notes, new ones first.
    auto named = [this](std::size_t v) { return first_new_[v] || first_old_[v]; };
    std::vector<NOTE> unreferenced;
    for (NOTE n : new_notes)
        if (!named(slot(n->num))) {
            warn_unreferenced(n);
            unreferenced.push_back(n);
        }
    for (NOTE n : unreferenced_)
        if (!named(slot(n->num))) {
            warn_unreferenced(n);
            unreferenced.push_back(n);
        }
    unreferenced_.swap(unreferenced);
    for (std::uint16_t v : note_numbers_)
        if (RECORD t = first_new_[v] ? first_new_[v] : first_old_[v]) t->note = oldest_note_[v]->note;

    // Items left without their note: the new book's in list order, then the
    // earlier ones by key.
    std::vector<RECORD> orphans;
    for (RECORD r : book)
        if (r->notenum != -1 && !r->note) {
            warn_note_missing(r);
            orphans.push_back(r);
        }
    std::stable_sort(orphans.begin(), orphans.end(), key_less);
    std::vector<RECORD> kept;
    for (RECORD o : orphans_)
        if (!o->note) {
            warn_note_missing(o);
            kept.push_back(o);
        }
    orphans_.clear();
    std::merge(kept.begin(), kept.end(), orphans.begin(), orphans.end(), std::back_inserter(orphans_), key_less);

    // The new book joins the earlier ones.
    for (RECORD r : book) {
        std::size_t v = slot(r->notenum);
        first_new_[v] = nullptr;
        if (!first_old_[v] || r->timestamp < lowest_key_[v]) {
            first_old_[v] = r;
            lowest_key_[v] = r->timestamp;
            tied_[v] = 0;
        } else if (r->timestamp == lowest_key_[v]) {
            tied_[v] = 1;
        }
    }
    books_.push_back(std::move(book));
}

}  // namespace velmorak

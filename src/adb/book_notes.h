// The note passes over several appointment books, in time that grows with
// the books rather than with their square.
//
// After each book the run attaches the notes of every book read so far to the
// items of every book read so far (fixup_notes over the whole adb_records) and
// then sorts all book items again (rec_sort). With a calendar archived in
// thirty books of 30,000 items each, that is thirty walks and thirty heap
// sorts of up to a million items. What those passes show is only the two note
// warnings; the order of the book items matters for nothing else (the merge
// looks book items up by state and key). BookNotes gives the same warnings
// in the same order and attaches the same notes to the same items, from
// tables kept up to date book by book, and leaves adb_records unsorted.
//
// The warnings depend on the heap sort's order only where items share a key;
// when one of those places could change a warning or an attachment, BookNotes
// repeats the heap sorts the run would have made and goes on exactly as
// fixup_notes and rec_sort do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/record.h"

namespace velmorak {

class BookNotes {
public:
    // The books are read into `store`, which outlives this.
    explicit BookNotes(Store& store) : store_(store) {}

    // Called once for each book, right after convert_adb() has put its items
    // at the head of store.adb_records and its notes at the head of
    // store.notes: the same as fixup_notes(store.adb_records, store.notes)
    // followed by rec_sort(&store.adb_records), except that the order of
    // store.adb_records is left to this class.
    void add_book();
    // True once a tie between keys made it fall back to the plain passes.
    bool exact() const { return exact_; }

private:
    static constexpr std::size_t slots = std::size_t{1} << 16;
    static std::size_t slot(std::int16_t num) { return static_cast<std::uint16_t>(num); }

    void make_tables();
    bool ambiguous() const;
    void replay(const std::vector<RECORD>& book);

    Store& store_;
    bool exact_ = false;
    RECORD old_items_ = nullptr;  // head of adb_records after the last book
    NOTE old_notes_ = nullptr;    // head of notes after the last book
    // Each book's items in list order, as the run would have put them in
    // front of the sorted items of the books before.
    std::vector<std::vector<RECORD>> books_;

    // Over the items of the books before the current one, per note number:
    // the item with the lowest key, which the sorted list holds first, and
    // whether another item with that number shares that key.
    std::vector<RECORD> first_old_;
    std::vector<std::int32_t> lowest_key_;
    std::vector<std::uint8_t> tied_;
    // Per note number: the first note ever read with it, which is the one a
    // pass over notes meets last and so leaves attached.
    std::vector<NOTE> oldest_note_;
    std::vector<std::uint16_t> note_numbers_;  // every number some note has
    // The current book's first item per note number (reset after each book).
    std::vector<RECORD> first_new_;
    // Notes that no item names, in the order of notes.
    std::vector<NOTE> unreferenced_;
    // Items of earlier books that name a note and have none, by key.
    std::vector<RECORD> orphans_;
};

}  // namespace velmorak

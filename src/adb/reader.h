// Reading a palmtop appointment book into items and notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "records/record.h"

namespace velmorak {

// Reads the whole book from `in`: one item per data record at the head of
// store.adb_records, one node per note record at the head of store.notes.
// With `record_numbers`, the record number of each data record is appended
// to it, in the order of the file.
void convert_adb(Store& store, ByteSource& in, std::vector<int>* record_numbers = nullptr);
// True when the bytes of `in` have the build of a book that velmorak writes:
// the signature, an appointment book's header record, then data and note
// records only, and the lookup record as the last bytes. A palmtop's own
// book (field definitions, views, the table behind its lookup record), a
// damaged book, or any other file is not. Reads `in` to its end or to the
// first byte that does not fit; a read that the system refuses gives false.
bool velmorak_book(ByteSource& in);

// Attaches the notes of `notes` to the items of `records` that name them,
// printing a warning for each note or item left without its partner.
void fixup_notes(RECORD records, NOTE notes);
// The warnings of the notes that no item names, and of the items whose note
// no book holds.
void warn_unreferenced(NOTE n);
void warn_note_missing(RECORD r);

}  // namespace velmorak

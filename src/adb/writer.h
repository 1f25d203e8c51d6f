// Writing the output appointment book, record by record.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "records/record.h"

namespace velmorak {

// Writes one appointment book to `out`: the header, then each item's data
// record, each followed by its note record when it has a note, and the
// lookup record last.
class BookWriter {
public:
    // `first_note` is the record number that the first note record takes.
    explicit BookWriter(ByteSink& out, std::int16_t first_note = 0) : out_(out), notenum_(first_note) {}

    void put_header(std::int16_t numrecs);
    void write_record(RECORD r, std::int16_t numrec);
    void write_note(const char* n);
    void write_lookuprec();

    // Record number of the next note record to be written.
    std::int16_t notenum() const { return notenum_; }

private:
    ByteSink& out_;
    std::int16_t notenum_;
};

}  // namespace velmorak

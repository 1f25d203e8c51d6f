// Writing the output appointment book, record by record.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "records/record.h"

namespace velmorak {

// The output book.
extern ByteSink* handle;
// Record number of the next note record to be written.
extern std::int16_t notenum;

void put_header(std::int16_t numrecs);
void write_record(RECORD r, std::int16_t numrec);
void write_note(const char* n);
void write_lookuprec();

}  // namespace velmorak

// Placeholder until the book writer lands.
#include "adb/writer.h"

namespace velmorak {
ByteSink* handle = nullptr;
std::int16_t notenum = 0;
void put_header(std::int16_t) {}
void write_record(RECORD, std::int16_t) {}
void write_note(const char*) {}
void write_lookuprec() {}
}  // namespace velmorak

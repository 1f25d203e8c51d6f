// A checker of appointment books against the ranges that HP documents for
// the palmtop's database files (DBDOC.TXT, APPTDOC.TXT), written from those
// documents alone and sharing nothing with the program's reader:
//
//   - the file starts with "hcD" and a NUL, and its records lie back to
//     back, each with its 6-byte header, up to the lookup record (type 31);
//   - the database header record (type 0) comes first, with status byte 0
//     (1 would mark it as deleted) and a record count equal to the number of
//     records before the lookup record;
//   - the texts of data records (description, category, location) end in a
//     NUL inside the record and hold no 0xFF; note records hold neither 0x00
//     nor 0xFF;
//   - appointments and all-day events have an alarm lead of 0 to 1439
//     minutes and a length of 0 to 98 days; to-dos are not bound so.
#pragma once

#include <string>
#include <vector>

namespace velmorak::test {

// One line per fault found, empty for a sound book.
std::vector<std::string> book_faults(const std::string& bytes);

}  // namespace velmorak::test

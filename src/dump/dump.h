// velmorak-dump: what a palmtop appointment book holds, shown as a listing,
// or written out as the Outlook calendar and task exports that velmorak
// reads back, so that a book's items can be compared, moved or checked.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace velmorak::dump {

// One book as the converter's reader sees it, its items in file order.
struct Book {
    std::vector<RECORD> items;
    std::vector<int> numbers;  // record number of each item's data record
    int notes = 0;             // note records read
};

// Reads the book at `path` with the converter's reader into the lists of
// `store` (one store for each book) and attaches its notes,
// with the same warnings and the same messages for a damaged file. A file
// that cannot be opened ends with the reason alone ("No such file or
// directory"); run() puts the book's name before every such message.
Book read_book(Store& store, const std::string& path);

// The listing of one book: a line per item with its note below it, the
// columns lined up so that every description starts in the same column,
// and a summary line. item_line is the listing's line of one item alone.
std::string item_line(RECORD r, int number);
std::string listing(const Book& book);

// A text as one quoted CSV field that velmorak reads back unchanged.
std::string csv_text(const char* text);

// The header lines and rows of the two Outlook exports. A row is empty for
// an item that the export does not take (another kind, a deleted record)
// or cannot hold (a date or time that the import would refuse).
std::string calendar_header();
std::string calendar_row(RECORD r);
std::string tasks_header();
std::string tasks_row(RECORD r);

// The usage text, as printed for --help and before every command-line error.
std::string usage_text();

// One run of velmorak-dump over its arguments (the program name excluded).
// Everything for the standard output goes through `emit`; messages go to
// the standard error stream. Returns the exit status: 0; 1 when a book could
// not be read (reported under its name, the other books shown all the
// same); or 2 after a command-line error.
int run(const std::vector<std::string>& args, const std::function<void(std::string_view)>& emit);

}  // namespace velmorak::dump

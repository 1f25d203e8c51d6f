// Outlook calendar and task exports: telling them apart by their header, and
// turning their rows into items.
#pragma once

#include <cstdint>
#include <string>

#include "csv/scanner.h"
#include "platform/text_stream.h"
#include "records/record.h"

namespace velmorak {

// How many threads may read the rows of one export file at once, each a
// piece of the file, and the least bytes a piece must hold for one more
// thread to pay. One thread reads row after row.
struct Pieces {
    unsigned threads = 1;
    std::uint64_t least_bytes = std::uint64_t{4} << 20;
};

// Reads the header line of `ex` and sets how its fields are written: 1 for
// a calendar export, 2 for a task export; anything else ends the run.
int determine_type(Export& ex);
// The rows after the header, as items at the head of ex.store->cal_records,
// in the order one thread reading row after row gives them, whatever
// `pieces` allows.
void load_new_appt_records(Export& ex, const Pieces& pieces = {});
void load_new_todo_records(Export& ex, const Pieces& pieces = {});
// A whole export: its header, then the loader of its kind.
void load_export(Export& ex, const Pieces& pieces = {});
// The same for the export read from `in`, named `name` in its reports (no
// name for bytes in memory), into store.cal_records.
void load_export(Store& store, TextStream& in, const std::string& name = "", const Pieces& pieces = {});

}  // namespace velmorak

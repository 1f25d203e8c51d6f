// In-process runs of the library with the console captured, for unit tests.
#pragma once

#include <string>
#include <vector>

#include "csv/scanner.h"
#include "records/record.h"

namespace velmorak::test {

// The store of the test being run: its items, texts and notes. A Captured
// scope starts and ends with a fresh one, as does reset_store().
Store& store();
void reset_store();

// An export read from `stream` (none: a row without lines after it) into
// store(), as the loaders set one up.
Export export_of(TextStream* stream);

// The items of a list in the order they were made (lists run newest first).
std::vector<RECORD> oldest_first(RECORD list);

// Reads an export from `bytes` as the driver does; its items, oldest first.
std::vector<RECORD> load_export_bytes(std::string bytes);

// An item's date as YYYY-MM-DD.
std::string date_of(RECORD r);

// Captures what the library prints while it lives, with texts in messages
// as a terminal that does not show UTF-8 has them; restores the console and
// empties the record lists when it goes.
struct Captured {
    Captured();
    ~Captured();
    std::string out;
    std::string err;
};

// A fresh directory for the files of one test; the files made through it
// (or named with made()) and the directory go with it. path() is empty when
// the system gave none.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes);
    void made(const std::string& name) { made_.push_back(file(name)); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> made_;
};

}  // namespace velmorak::test

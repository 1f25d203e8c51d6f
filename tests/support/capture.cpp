/*
 * Keeps one process-wide Store for the unit tests: the helpers load into it and read its lists
 * back. A Captured scope swaps in a new Store at both ends, while Scratch independently manages
 * temporary files.
 */
#include "support/capture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

#include "csv/loaders.h"
#include "platform/console.h"
#include "platform/text_stream.h"
#include "records/record.h"

namespace velmorak::test {

namespace {
std::unique_ptr<Store> current;
}

Store& store() {
    if (!current) current = std::make_unique<Store>();
    return *current;
}

// Destroys the previous Store, so references from store() and pointers set by export_of() dangle
// afterwards.
void reset_store() { current = std::make_unique<Store>(); }

Export export_of(TextStream* stream) {
    Export ex;
    ex.stream = stream;
    ex.store = &store();
    return ex;
}

std::vector<RECORD> oldest_first(RECORD list) {
    std::vector<RECORD> items;
    for (RECORD r = list; r; r = r->next) items.push_back(r);
    std::reverse(items.begin(), items.end());
    return items;
}

std::vector<RECORD> load_export_bytes(std::string bytes) {
    auto stream = TextStream::from_bytes(std::move(bytes));
    load_export(store(), *stream);
    return oldest_first(store().cal_records);
}

std::string date_of(RECORD r) {
    char buf[32];
    // The fields count from 1900, 0 and 0: 124, 0, 1 gives 2024-01-02.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", r->year + 1900, r->month + 1, r->day + 1);
    return buf;
}

Captured::Captured() {
    reset_store();
    console_capture(&out, &err);
    console_utf8(0);
}

Captured::~Captured() {
    console_utf8(-1);
    // Detach before out and err are destroyed, which happens after this body.
    console_capture(nullptr, nullptr);
    reset_store();
}

Scratch::Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/velmorak-unit-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    // mkdtemp fills in the X's in place and needs a terminated, writable buffer.
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
}

Scratch::~Scratch() {
    // rmdir removes only an empty directory, so the files go first.
    for (const std::string& f : made_) ::unlink(f.c_str());
    ::rmdir(path_.c_str());
}

void Scratch::write(const std::string& name, const std::string& bytes) {
    std::ofstream(file(name), std::ios::binary) << bytes;
    made_.push_back(file(name));
}

}  // namespace velmorak::test

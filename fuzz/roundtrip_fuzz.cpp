// Whatever the writer writes, the reader reads back. Items of every shape are
// made from the fuzz bytes (any state bits, dates, times, priorities, repeat
// descriptions with up to 255 deleted dates, texts up to well past what a
// record holds, notes past what a note record holds), written as a whole
// book, checked record by record, read back and compared field by field with
// what the format keeps of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adb/format.h"
#include "adb/reader.h"
#include "adb/writer.h"
#include "fuzz_support.h"
#include "platform/error.h"
#include "records/record.h"

using namespace velmorak;

namespace {

constexpr std::size_t max_items = 40;
constexpr std::size_t data_part_limit = 1024;  // what a data record's texts must fit in
constexpr std::size_t note_limit = 32767;      // the longest note record the reader takes

// A text of `length` bytes, a pattern from the fuzz bytes repeated.
const char* make_text(Store& store, FuzzedDataProvider& in, std::size_t max_length) {
    std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, max_length);
    std::string pattern = in.ConsumeRandomLengthString(32);
    if (pattern.empty()) pattern = "x";
    std::string text;
    text.reserve(length);
    while (text.size() < length) text += pattern;
    text.resize(length);
    return store.store_text(text.data(), text.size());  // a NUL among the bytes ends the text there
}

REPEAT make_repeat(Store& store, FuzzedDataProvider& in) {
    REPEAT rep = store.new_rep();
    rep->freq = in.ConsumeIntegral<std::int8_t>();
    rep->days = in.ConsumeIntegral<std::int16_t>();
    rep->month = in.ConsumeIntegral<std::int16_t>();
    rep->y1 = in.ConsumeIntegral<std::int8_t>();
    rep->m1 = in.ConsumeIntegral<std::int8_t>();
    rep->d1 = in.ConsumeIntegral<std::int8_t>();
    rep->y2 = in.ConsumeIntegral<std::int8_t>();
    rep->m2 = in.ConsumeIntegral<std::int8_t>();
    rep->d2 = in.ConsumeIntegral<std::int8_t>();
    rep->ndeleted = in.ConsumeIntegral<std::uint8_t>();
    std::size_t bytes = rep->ndeleted * adb::repeat_entry_size;
    if (bytes) {
        auto* block = static_cast<std::uint8_t*>(store.my_malloc(bytes));
        std::vector<std::uint8_t> got = in.ConsumeBytes<std::uint8_t>(bytes);
        got.resize(bytes, 0xA5);
        std::memcpy(block, got.data(), bytes);
        rep->deleted = block;
    }
    return rep;
}

RECORD make_item(Store& store, FuzzedDataProvider& in) {
    RECORD r = store.new_rec(&store.cal_records);
    r->state = in.ConsumeIntegral<std::uint8_t>();
    r->year = in.ConsumeIntegral<std::uint8_t>();
    r->month = in.ConsumeIntegral<std::int8_t>();
    r->day = in.ConsumeIntegral<std::int8_t>();
    r->stime = in.ConsumeIntegral<std::int16_t>();
    r->etime = in.ConsumeIntegral<std::int16_t>();
    r->duration = in.ConsumeIntegral<std::int16_t>();
    r->lead = in.ConsumeIntegral<std::int16_t>();
    r->prio[0] = in.ConsumeIntegral<char>();
    r->prio[1] = in.ConsumeIntegral<char>();
    // What the writer must not look at.
    r->timestamp = in.ConsumeIntegral<std::int32_t>();
    r->notenum = in.ConsumeIntegral<std::int16_t>();
    r->deleted = in.ConsumeIntegral<std::int8_t>();
    r->category = in.ConsumeBool() ? make_text(store, in, 40) : nullptr;
    // Repeat type 1, and only it, goes without a repeat description.
    if (in.ConsumeBool()) {
        std::int8_t type = in.ConsumeIntegral<std::int8_t>();
        r->reptype = type == reptype_none ? 2 : type;
        r->repeat = make_repeat(store, in);
    }
    r->desc = in.ConsumeBool() ? make_text(store, in, 1100) : nullptr;
    r->location = in.ConsumeBool() ? make_text(store, in, 1100) : nullptr;
    r->note = in.ConsumeBool() ? make_text(store, in, in.ConsumeBool() ? 40000 : 300) : nullptr;
    return r;
}

// What the format keeps of an item, worked out from the item itself.
struct Expected {
    std::string desc, location, note;
    bool has_location = false, has_note = false, shortened = false, alarm_moved = false, length_set = false;
    std::int16_t stime = 0, etime = 0, lead = 0, duration = 0, notenum = -1;
    char prio[2] = {0, 0};
};

// A note as its record holds it: CR LF for every line break (a CR LF that
// the text has stays), at most note_limit bytes, no line break cut in two.
std::string dos_note(const char* n, bool& shortened) {
    std::string out;
    for (const char* p = n; *p; ++p) {
        if (*p == '\n' && (p == n || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    if (out.size() > note_limit) {
        shortened = true;
        out.resize(note_limit);
        if (out.back() == '\r') out.pop_back();
    }
    return out;
}

// A note as the reader gives it back: LF for CR LF.
std::string unix_note(const std::string& n) {
    std::string out;
    for (std::size_t k = 0; k < n.size(); ++k)
        if (!(n[k] == '\r' && k + 1 < n.size() && n[k + 1] == '\n')) out += n[k];
    return out;
}

// A description as a message shows it: every byte below 0x20 escaped.
std::string shown(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::size_t length_of(const char* s) { return s ? std::strlen(s) : 0; }

Expected expect(RECORD r, std::int16_t& notes_written) {
    Expected e;
    std::size_t l1 = length_of(r->desc), l2 = length_of(r->location);
    std::size_t block = r->repeat ? adb::repeat_fixed_size + r->repeat->ndeleted * adb::repeat_entry_size : 0;
    std::size_t room = data_part_limit - adb::data_fixed_size - 3;
    room = block < room ? room - block : 0;
    if (l1 + l2 > room) {
        // The location gives way first, then the description.
        std::size_t excess = l1 + l2 - room;
        std::size_t cut = excess < l2 ? excess : l2;
        l2 -= cut;
        l1 -= excess - cut;
        e.shortened = true;
    }
    e.desc.assign(r->desc ? r->desc : "", l1);
    e.location.assign(r->location ? r->location : "", l2);
    e.has_location = l2 > 0;
    if (length_of(r->note) > 0) {
        e.has_note = true;
        e.note = unix_note(dos_note(r->note, e.shortened));
        e.notenum = notes_written++;
    }
    // An appointment's or event's lead within 0 to 1439 minutes, its length
    // within 0 to 98 days; a to-do's length as it is.
    e.duration = r->duration;
    std::int16_t lead = r->lead;
    if (!(r->state & state_todo)) {
        if (lead < 0 || lead > 1439) {
            lead = lead < 0 ? 0 : 1439;
            e.alarm_moved = (r->state & state_alarm) != 0;
        }
        if (e.duration < 0 || e.duration > 98) {
            e.duration = e.duration < 0 ? 0 : 98;
            e.length_set = true;
        }
    }
    if (r->state & state_timed) {
        if (r->state & state_todo) {
            // The priority bytes stand where the start time would.
            e.stime = static_cast<std::int16_t>(static_cast<std::uint8_t>(r->prio[0]) |
                                                static_cast<std::uint8_t>(r->prio[1]) << 8);
            e.etime = -1;
            e.lead = -1;
        } else {
            e.stime = r->stime;
            e.etime = r->etime;
            e.lead = lead;
        }
    }
    if ((r->state & state_todo) && (r->state & state_checked_off)) {
        // The check-off date's three bytes, and a zero byte.
        e.etime = r->etime;
        e.lead = static_cast<std::int16_t>(r->lead & 0xFF);
    }
    if (r->state & state_todo)
        for (int k = 0; k < 2; ++k) e.prio[k] = r->prio[k] ? r->prio[k] : ' ';
    return e;
}

bool same_text(const char* got, const std::string& want) { return got && want == got; }

void compare(RECORD got, RECORD item, const Expected& e) {
    if (!same_text(got->desc, e.desc)) fuzz::finding("description");
    if (e.has_location ? !same_text(got->location, e.location) : got->location != nullptr) fuzz::finding("location");
    if (got->category) fuzz::finding("a category that was never written");
    if (e.has_note ? !same_text(got->note, e.note) : got->note != nullptr) fuzz::finding("note");
    if (got->notenum != e.notenum) fuzz::finding("note number");
    if (got->state != item->state || got->year != item->year || got->month != item->month || got->day != item->day)
        fuzz::finding("state or date");
    if (got->duration != e.duration) fuzz::finding("length in days");
    if (got->stime != e.stime || got->etime != e.etime || got->lead != e.lead) fuzz::finding("times");
    if (got->prio[0] != e.prio[0] || got->prio[1] != e.prio[1]) fuzz::finding("priority");
    if (got->timestamp != timestamp_of(got->year, got->month, got->day, e.stime)) fuzz::finding("key");
    if (got->deleted != 0 || got->dupe != 0) fuzz::finding("status");
    if (got->reptype != item->reptype) fuzz::finding("repeat type");
    if (!item->repeat) {
        if (got->repeat) fuzz::finding("a repeat description from nowhere");
        return;
    }
    const rep_desc* a = got->repeat;
    const rep_desc* b = item->repeat;
    if (!a || a->freq != b->freq || a->days != b->days || a->month != b->month || a->y1 != b->y1 || a->m1 != b->m1 ||
        a->d1 != b->d1 || a->y2 != b->y2 || a->m2 != b->m2 || a->d2 != b->d2 || a->ndeleted != b->ndeleted)
        fuzz::finding("repeat description");
    std::size_t bytes = b->ndeleted * adb::repeat_entry_size;
    if (bytes && (!a->deleted || std::memcmp(a->deleted, b->deleted, bytes) != 0)) fuzz::finding("deleted dates");
}

// The records of the written book, in order: the header, each data record
// with its note record, the lookup record, and not a byte more.
void check_layout(const std::vector<std::uint8_t>& book, const std::vector<RECORD>& items) {
    const std::uint8_t* p = book.data();
    std::size_t left = book.size();
    auto take = [&](std::size_t n) {
        if (left < n) fuzz::finding("the book ends inside a record");
        const std::uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    };
    if (std::memcmp(take(4), adb::signature, 4) != 0) fuzz::finding("signature");
    const std::uint8_t* h = take(adb::header_size);
    if (h[0] != adb::rec_dbheader || adb::get16(h + 2) != adb::header_size + adb::dbheader_data_size)
        fuzz::finding("database header record");
    const std::uint8_t* d = take(adb::dbheader_data_size);
    if (adb::get16(d + adb::dbheader_count) != items.size() + 1) fuzz::finding("record count");
    std::uint16_t next_note = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        h = take(adb::header_size);
        std::size_t length = adb::get16(h + 2);
        if (h[0] != adb::rec_data || h[1] != adb::status_data || adb::get16(h + 4) != k || length < adb::header_size)
            fuzz::finding("data record header");
        d = take(length - adb::header_size);
        if (adb::get16(d + adb::off_data_size) != length - adb::header_size) fuzz::finding("data size");
        std::uint16_t named = adb::get16(d + adb::off_notenum);
        if (named == adb::none) continue;
        if (named != next_note) fuzz::finding("note number in a data record");
        h = take(adb::header_size);
        if (h[0] != adb::rec_note || adb::get16(h + 4) != next_note) fuzz::finding("note record header");
        take(adb::get16(h + 2) - adb::header_size);
        ++next_note;
    }
    h = take(adb::header_size);
    static const std::uint8_t lookup[adb::header_size] = {0x1F, 0, 6, 0, 0, 0};
    if (std::memcmp(h, lookup, sizeof lookup) != 0) fuzz::finding("lookup record");
    if (left != 0) fuzz::finding("bytes after the lookup record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    FuzzedDataProvider in(data, size);
    std::vector<RECORD> items(in.ConsumeIntegralInRange<std::size_t>(0, max_items));
    for (RECORD& r : items) r = make_item(run.store, in);

    std::vector<Expected> expected;
    std::string warnings;
    std::int16_t notes_written = 0;
    for (RECORD r : items) {
        expected.push_back(expect(r, notes_written));
        const Expected& e = expected.back();
        if (e.shortened) warnings += "WARNING: Text shortened to fit the appointment book:\n" + shown(e.desc) + "\n";
        if (e.alarm_moved) warnings += "WARNING: Alarm moved to fit the appointment book:\n" + shown(e.desc) + "\n";
        if (e.length_set) warnings += "WARNING: Length set to fit the appointment book:\n" + shown(e.desc) + "\n";
    }

    MemorySink book;
    BookWriter writer(book);
    try {
        writer.put_header(static_cast<std::int16_t>(items.size() + 1));
        for (std::size_t k = 0; k < items.size(); ++k) {
            writer.write_record(items[k], static_cast<std::int16_t>(k));
            if (items[k]->note && items[k]->note[0]) writer.write_note(items[k]->note);
        }
        writer.write_lookuprec();
        book.close();
    } catch (const Fatal& f) {
        fuzz::finding("writing refused with: " + std::string(f.what()));
    }
    if (fuzz::err() != warnings + "got to lookup procedure\n") fuzz::finding("writer said: " + fuzz::err());
    if (writer.notenum() != notes_written) fuzz::finding("note counter");
    check_layout(book.bytes, items);

    fuzz::err().clear();
    MemorySource source(book.bytes.data(), book.bytes.size());
    try {
        convert_adb(run.store, source);
    } catch (const Fatal& f) {
        fuzz::finding("the written book does not read back: " + std::string(f.what()));
    }
    fixup_notes(run.store.adb_records, run.store.notes);
    if (!fuzz::err().empty()) fuzz::finding("reading back warns: " + fuzz::err());

    // The reader puts each item at the head of its list: last written first.
    RECORD got = run.store.adb_records;
    for (std::size_t k = items.size(); k-- > 0; got = got->next) {
        if (!got) fuzz::finding("fewer items read back than written");
        compare(got, items[k], expected[k]);
    }
    if (got) fuzz::finding("more items read back than written");
    return 0;
}

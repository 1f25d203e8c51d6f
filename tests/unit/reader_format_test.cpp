// Reading appointment books from bytes: records and their lengths, the
// fields of data records, damaged records, notes and their warnings, cut
// files, and a book written by the palmtop itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adb/reader.h"
#include "platform/error.h"
#include "platform/files.h"
#include "records/record.h"
#include "records/sort.h"
#include "support/book_bytes.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using namespace test::book_bytes;

// Repeat block: weekly from 1 March 2024 to 31 December 2024, with
// `deleted` 4-byte deleted-date entries.
Bytes repeat_block(std::uint8_t deleted) {
    Bytes b = Bytes{0x03}                      // 0  frequency
              + word(0x0040)                   // 1  days
              + word(0x0FFF)                   // 3  month
              + Bytes{124, 2, 0, 124, 11, 30}  // 5  first and last date
              + Bytes{deleted};                // 11 count of deleted dates
    for (std::uint8_t k = 0; k < deleted; ++k) b = b + Bytes{124, 3, static_cast<std::uint8_t>(k), 0xA0};
    return b;
}

// One line per item, every field the reader sets.
std::string describe(RECORD r) {
    auto quoted = [](const char* s) { return s ? "'" + std::string(s) + "'" : std::string("-"); };
    std::string rep = "-";
    if (REPEAT p = r->repeat) {
        rep = format("f%d d%d m%d %d/%d/%d-%d/%d/%d n%u", p->freq, p->days, p->month, p->y1, p->m1, p->d1, p->y2, p->m2,
                     p->d2, p->ndeleted);
        for (unsigned k = 0; k < 4u * p->ndeleted; ++k) rep += format(" %02X", p->deleted[k]);
    }
    return format(
        "%02X %u/%d/%d %d-%d dur %d lead %d prio %02X%02X key %d note#%d del %d rt %d desc %s loc %s cat %s "
        "note %s rep %s",
        r->state, r->year, r->month, r->day, r->stime, r->etime, r->duration, r->lead,
        static_cast<std::uint8_t>(r->prio[0]), static_cast<std::uint8_t>(r->prio[1]), r->timestamp, r->notenum,
        r->deleted, r->reptype, quoted(r->desc).c_str(), quoted(r->location).c_str(), quoted(r->category).c_str(),
        quoted(r->note).c_str(), rep.c_str());
}

std::vector<std::string> describe_all(RECORD list) {
    std::vector<std::string> lines;
    for (RECORD r = list; r; r = r->next) lines.push_back(describe(r));
    return lines;
}

std::vector<std::string> note_list() {
    std::vector<std::string> lines;
    for (NOTE n = test::store().notes; n; n = n->next) lines.push_back(format("%d '%s'", n->num, n->note));
    return lines;
}

struct Outcome {
    std::string failure;  // the message of the error that ended the read
    std::string err;      // what was printed on the way
    std::vector<std::string> items;
    std::vector<std::string> notes;
    std::vector<std::string> item_notes;  // each item's note text, or -
};

// Reads one book the way the driver does: convert_adb and, when it
// succeeded and `attach` is set, fixup_notes.
Outcome read_source(ByteSource& source, bool attach) {
    Outcome o;
    test::Captured cap;
    try {
        convert_adb(test::store(), source);
        if (attach) fixup_notes(test::store().adb_records, test::store().notes);
    } catch (const Fatal& f) {
        o.failure = f.what();
    }
    o.err = cap.err;
    o.items = describe_all(test::store().adb_records);
    o.notes = note_list();
    for (RECORD r = test::store().adb_records; r; r = r->next)
        o.item_notes.push_back(r->note ? format("'%s'", r->note) : "-");
    return o;
}

Outcome read_book(const Bytes& file, bool attach = false) {
    MemorySource source(file.data(), file.size());
    return read_source(source, attach);
}

// 9:30 to 10:30 on 15 March 2024, "Hello", no location, no note.
const char* const hello =
    "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - rep -";

TEST(ReaderFields, DataRecords) {
    struct Case {
        const char* name;
        Data data;
        std::uint8_t status;
        const char* item;
    };
    const Case cases[] = {
        {"timed appointment", {}, 2, hello},
        {"untimed: no start, end or lead, key from midnight",
         {.state = 0x26, .w24 = 15},
         2,
         "26 124/2/14 0-0 dur 0 lead 0 prio 0000 key 66533760 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - rep -"},
        {"alarm with its lead",
         {.state = 0x87, .w24 = 15},
         2,
         "87 124/2/14 570-630 dur 0 lead 15 prio 0000 key 66534330 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - "
         "rep -"},
        {"to-do: priority NUL then A becomes blank A",
         {.state = 0x14, .w18 = 0x4100, .w22 = 0xFFFF, .w24 = 0xFFFF},
         2,
         "14 124/2/14 0-0 dur 0 lead 0 prio 2041 key 66533760 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - rep -"},
        {"to-do: priority 1 then NUL, due in 32 days",
         {.state = 0x10, .w18 = 0x0031, .days = 32},
         2,
         "10 124/2/14 0-0 dur 32 lead 0 prio 3120 key 66533760 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - rep -"},
        {"timed to-do: start time and priority from the same bytes",
         {.state = 0x90},
         2,
         "90 124/2/14 570-630 dur 0 lead 0 prio 3A02 key 66534330 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - "
         "rep -"},
        {"status 0", {}, 0, hello},
        {"status 1 is kept",
         {},
         1,
         "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del 1 rt 1 desc 'Hello' loc - cat - note - "
         "rep -"},
        {"status C8 is kept as a signed byte",
         {},
         0xC8,
         "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del -56 rt 1 desc 'Hello' loc - cat - note - "
         "rep -"},
        {"empty description, location and category",
         {.desc = ""},
         2,
         "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del 0 rt 1 desc '' loc - cat - note - rep -"},
        {"location and category",
         {.category = "Work", .location = "Room 1"},
         2,
         "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del 0 rt 1 desc 'Hello' loc 'Room 1' cat "
         "'Work' note - rep -"},
        {"negative length in days, note number",
         {.days = 0xFFFE, .notenum = 7},
         2,
         "86 124/2/14 570-630 dur -2 lead 0 prio 0000 key 66534330 note#7 del 0 rt 1 desc 'Hello' loc - cat - note - "
         "rep -"},
        {"year byte 200 (2100)",
         {.year = 200, .month = 11, .day = 30, .w18 = 1439},
         2,
         "86 200/11/30 1439-630 dur 0 lead 0 prio 0000 key 107671679 note#-1 del 0 rt 1 desc 'Hello' loc - cat - note - "
         "rep -"},
        {"repeat type 1 ignores a repeat offset far outside", {.rep_at = 0xFFFF}, 2, hello},
        {"repeat type 2 with three deleted dates",
         {.reptype = 2, .repeat = repeat_block(3)},
         2,
         "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del 0 rt 2 desc 'Hello' loc - cat - note - "
         "rep f3 d64 m4095 124/2/0-124/11/30 n3 7C 03 00 A0 7C 03 01 A0 7C 03 02 A0"},
        {"repeat type 2 without deleted dates",
         {.reptype = 2, .repeat = repeat_block(0)},
         2,
         "86 124/2/14 570-630 dur 0 lead 0 prio 0000 key 66534330 note#-1 del 0 rt 2 desc 'Hello' loc - cat - note - "
         "rep f3 d64 m4095 124/2/0-124/11/30 n0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = read_book(signature + data_record(c.data, c.status));
        EXPECT_EQ(o.failure, "");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.items, std::vector<std::string>{c.item});
    }
}

TEST(ReaderFields, LiteralRecordMatchesTheBuilder) {
    // The data record of a timed appointment on 15 March 2024 from 9:30 to
    // 10:30, "Hello", as the palmtop lays it out.
    const Bytes literal = {
        0x0B, 0x02, 0x29, 0x00, 0x00, 0x00,  // data record, status 2, length 41, record 0
        0x23, 0x00,                          // 0  data size 35
        0x21, 0x00,                          // 2  category at 33
        0x22, 0x00,                          // 4  location at 34
        0x23, 0x00,                          // 6  repeat block at 35 (none)
        0xFF, 0xFF,                          // 8  no note
        0xFF, 0xFF, 0xFF, 0xFF,              // 10 day-chain links
        0x86,                                // 14 timed appointment
        0x7C, 0x02, 0x0E,                    // 15 2024, March, the 15th
        0x3A, 0x02,                          // 18 start 570 (9:30)
        0x00, 0x00,                          // 20 0 days
        0x76, 0x02,                          // 22 end 630 (10:30)
        0x00, 0x00,                          // 24 no lead
        0x01,                                // 26 does not repeat
        'H',  'e',  'l',  'l',  'o',  0x00,  // 27 description
        0x00,                                // 33 category: empty
        0x00,                                // 34 location: empty
    };
    EXPECT_EQ(literal, data_record({}));
    Outcome o = read_book(signature + literal);
    EXPECT_EQ(o.items, std::vector<std::string>{hello});
}

// A reader whose system refuses a read once `good` bytes have arrived.
class RefusingSource final : public ByteSource {
public:
    RefusingSource(Bytes bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
    long read(void* buf, std::size_t n) override {
        if (pos_ >= good_) {
            errno = EIO;
            return -1;
        }
        std::size_t take = std::min(n, good_ - pos_);
        std::memcpy(buf, bytes_.data() + pos_, take);
        pos_ += take;
        return static_cast<long>(take);
    }

private:
    Bytes bytes_;
    std::size_t good_;
    std::size_t pos_ = 0;
};

// A reader that hands out one byte per call, as a slow device might.
class TricklingSource final : public ByteSource {
public:
    explicit TricklingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
    long read(void* buf, std::size_t n) override {
        if (n == 0 || pos_ == bytes_.size()) return 0;
        *static_cast<std::uint8_t*>(buf) = bytes_[pos_++];
        return 1;
    }

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

const char* const format_error = "Format error in ADB file.\n";
const char* const cut_short = "Read error: unexpected end of file\n";

TEST(ReaderFile, RecordsAndLengths) {
    struct Case {
        const char* name;
        Bytes file;
        const char* failure;
        std::size_t items;
        std::size_t notes;
    };
    const Bytes item = data_record({});
    const Case cases[] = {
        {"empty file: a book without items", {}, "", 0, 0},
        {"three bytes of the signature", {0x68, 0x63, 0x44}, "Not a HP100LX PIM file\n", 0, 0},
        {"wrong signature", {0x68, 0x63, 0x44, 0x01}, "Not a HP100LX PIM file\n", 0, 0},
        {"signature alone", signature, "", 0, 0},
        {"a whole book", signature + dbheader() + note_record(0, "x") + item + lookup(), "", 1, 1},
        {"record length 5", signature + header(14, 0, 5, 0) + zeros(8), format_error, 0, 0},
        {"record length 6 of a passed-over type", signature + header(14, 0, 6, 0) + item, "", 1, 0},
        {"record length 32773", signature + header(5, 0, 32773, 0) + zeros(32767) + item, "", 1, 0},
        {"record length 32774", signature + header(5, 0, 32774, 0) + zeros(32768) + item, format_error, 0, 0},
        {"record length FFFF", signature + header(5, 0, 0xFFFF, 0) + zeros(0xFFFF), format_error, 0, 0},
        {"3 stray bytes after the last record", signature + item + Bytes{0x0B, 0x02, 0x29}, "", 1, 0},
        {"5 stray bytes after the last record", signature + item + Bytes{0x0B, 0x02, 0x29, 0x00, 0x00}, "", 1, 0},
        {"cut inside a data part", signature + item + Bytes(item.begin(), item.end() - 1), cut_short, 1, 0},
        {"cut inside the lookup record", signature + item + header(31, 0, 14, 0) + zeros(7), cut_short, 1, 0},
        {"cut after a header that promises data", signature + header(9, 0, 7, 0), cut_short, 0, 0},
        {"kind byte 0x31", signature + dbheader(0x31), "Not an HP .ADB file (49)\n", 0, 0},
        {"kind byte 0xC8", signature + dbheader(0xC8), "Not an HP .ADB file (-56)\n", 0, 0},
        {"a second header record is checked too", signature + dbheader() + item + dbheader(0x31),
         "Not an HP .ADB file (49)\n", 1, 0},
        {"header record of 3 bytes", signature + record(0, 1, 0, {0x02, 0x01, 0x32}), "", 0, 0},
        {"header record of 2 bytes", signature + record(0, 1, 0, {0x02, 0x01}), format_error, 0, 0},
        {"other record types are passed over",
         signature + record(6, 2, 3, text("Desc&ription")) + record(14, 2, 0, zeros(26)) + item, "", 1, 0},
        {"reading ends after the lookup record",
         signature + item + lookup() + data_record({}, 2, 1) + note_record(0, "after"), "", 1, 0},
        {"the closed book's table after the lookup record is not read",
         signature + item + lookup() + Bytes{0x00, 0x00, 0x01, 0x00, 0x01, 0x00} + zeros(58), "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = read_book(c.file);
        EXPECT_EQ(o.failure, c.failure);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.items.size(), c.items);
        EXPECT_EQ(o.notes.size(), c.notes);
    }
}

TEST(ReaderFile, DamagedDataRecords) {
    struct Case {
        const char* name;
        Bytes data;  // a data record's data part
    };
    const Bytes hello_part = data_part({});
    Bytes no_nul = hello_part;
    no_nul.resize(32);  // "Hello" without its NUL, no category or location
    Bytes open_location = data_part({.location = "Room"});
    open_location.pop_back();  // the location's NUL
    Bytes short_entries = data_part({.reptype = 2, .repeat = repeat_block(3)});
    short_entries.pop_back();  // 11 bytes of deleted dates for 3 entries
    const Case cases[] = {
        {"empty data part", {}},
        {"26 bytes", Bytes(hello_part.begin(), hello_part.begin() + 26)},
        {"27 bytes: the description has no NUL", Bytes(hello_part.begin(), hello_part.begin() + 27)},
        {"description without a NUL", no_nul},
        {"category offset at the end of the data part", data_part({.cat_at = 35})},
        {"location offset far outside", data_part({.loc_at = 0xFFFF})},
        {"location text without a NUL", open_location},
        {"repeat offset outside", data_part({.reptype = 2, .repeat = repeat_block(0), .rep_at = 48})},
        {"repeat block of 11 bytes", data_part({.reptype = 2, .repeat = Bytes(11, 0)})},
        {"deleted dates that do not fit", short_entries},
        {"repeat type 3 without a block", data_part({.reptype = 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = read_book(signature + record(11, 2, 0, c.data));
        EXPECT_EQ(o.failure, format_error);
        EXPECT_EQ(o.items.size(), 0u);
    }
}

TEST(ReaderFile, RefusedRead) {
    const Bytes file = signature + data_record({}) + data_record({});
    const std::string refused = std::string("Read error: ") + std::strerror(EIO) + "\n";
    // Refused inside the second data part: the system's reason.
    RefusingSource inside(file, file.size() - 10);
    Outcome o = read_source(inside, false);
    EXPECT_EQ(o.failure, refused);
    EXPECT_EQ(o.items.size(), 1u);
    // Refused where a record header belongs: an error too, not the end of
    // the book, or the rest of the book would be silently lost.
    RefusingSource at_header(file, signature.size() + data_record({}).size());
    o = read_source(at_header, false);
    EXPECT_EQ(o.failure, refused);
    EXPECT_EQ(o.items.size(), 1u);
    // Refused at the signature: a read error too, not a file of another kind.
    RefusingSource at_start(file, 0);
    EXPECT_EQ(read_source(at_start, false).failure, refused);
}

TEST(ReaderFile, ShortReadsAreCompleted) {
    TricklingSource source(signature + dbheader() + note_record(3, "Bring the slides") + data_record({}) + lookup());
    Outcome o = read_source(source, false);
    EXPECT_EQ(o.failure, "");
    EXPECT_EQ(o.items, std::vector<std::string>{hello});
    EXPECT_EQ(o.notes, std::vector<std::string>{"3 'Bring the slides'"});
}

TEST(ReaderNotes, AttachmentAndWarnings) {
    struct Case {
        const char* name;
        Bytes records;
        const char* err;
        std::vector<std::string> notes;  // each item's note, list order
    };
    const Case cases[] = {
        {"note found", note_record(0, "Bring the slides") + data_record({.notenum = 0}), "", {"'Bring the slides'"}},
        {"note after its item", data_record({.notenum = 5}) + note_record(5, "late"), "", {"'late'"}},
        {"empty note", note_record(2, "") + data_record({.notenum = 2}), "", {"''"}},
        {"note text ends at a NUL",
         record(9, 0, 1, text("ab") + zeros(1) + text("cd")) + data_record({.notenum = 1}),
         "",
         {"'ab'"}},
        {"DOS line breaks read as LF, a CR alone stays",
         note_record(0, "Agenda:\r\n1. Budget\r\n\r\n2. Time\rline\n\r") + data_record({.notenum = 0}),
         "",
         {"'Agenda:\n1. Budget\n\n2. Time\rline\n\r'"}},
        {"referenced note missing",
         data_record({.notenum = 7}),
         "WARNING: Referenced note does not exist:\nHello\n",
         {"-"}},
        {"unreferenced note",
         note_record(4, "Buy milk") + data_record({}),
         "WARNING: Unreferenced note:\nBuy milk\n",
         {"-"}},
        {"all unreferenced notes first, newest first; then the items, newest first",
         note_record(1, "one") + data_record({.notenum = 8, .desc = "A"}) + note_record(2, "two") +
             data_record({.notenum = 9, .desc = "B"}),
         "WARNING: Unreferenced note:\ntwo\nWARNING: Unreferenced note:\none\n"
         "WARNING: Referenced note does not exist:\nB\nWARNING: Referenced note does not exist:\nA\n",
         {"-", "-"}},
        {"two notes with one number: the older one stays",
         note_record(0, "older") + note_record(0, "newer") + data_record({.notenum = 0}),
         "",
         {"'older'"}},
        {"two items with one number: the newer one gets it",
         data_record({.notenum = 3, .desc = "A"}) + data_record({.notenum = 3, .desc = "B"}) + note_record(3, "n"),
         "WARNING: Referenced note does not exist:\nA\n",
         {"'n'", "-"}},
        {"note record number FFFF goes to the newest item without a note",
         data_record({.desc = "A"}) + data_record({.desc = "B"}) + note_record(0xFFFF, "stray"),
         "",
         {"'stray'", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = read_book(signature + c.records, true);
        EXPECT_EQ(o.failure, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.item_notes, c.notes);
    }
}

// Several books in one run, as the driver handles them: each is read, its
// notes attached against everything read so far, the items sorted.
TEST(ReaderNotes, SeveralBooks) {
    test::Captured cap;
    std::vector<std::string> printed;
    auto read = [&](const Bytes& file) {
        MemorySource source(file.data(), file.size());
        convert_adb(test::store(), source);
        fixup_notes(test::store().adb_records, test::store().notes);
        rec_sort(&test::store().adb_records);
        printed.push_back(cap.err);
        cap.err.clear();
    };
    // The first book: an unreferenced note, an item whose note is missing,
    // and an item with note 0 (on 16 March, so it sorts after the others).
    read(signature + note_record(4, "Lost") + data_record({.notenum = 9, .desc = "Orphan"}) +
         note_record(0, "from the first") + data_record({.day = 15, .notenum = 0, .desc = "First"}));
    // The second book: its own note 0 and the item that names it.
    read(signature + note_record(0, "from the second") + data_record({.day = 13, .notenum = 0, .desc = "Second"}));

    const std::string lost = "WARNING: Unreferenced note:\nLost\n";
    const std::string orphan = "WARNING: Referenced note does not exist:\nOrphan\n";
    EXPECT_EQ(printed, (std::vector<std::string>{lost + orphan, lost + orphan}));

    std::vector<std::string> got;
    for (RECORD r = test::store().adb_records; r; r = r->next)
        got.push_back(format("%s %s", r->desc, r->note ? r->note : "-"));
    // The first book's note 0 is matched again after the second book and
    // lands on the first item that names 0, now the second book's; the
    // first book's item keeps what it had.
    EXPECT_EQ(got, (std::vector<std::string>{"Second from the first", "Orphan -", "First from the first"}));
}

// Where each record of a book starts and ends, up to the end of its lookup
// record; a test's own walk over the bytes.
struct Span {
    std::size_t start, end;
    std::uint8_t type;
};
std::vector<Span> spans_of(const Bytes& file) {
    std::vector<Span> spans;
    std::size_t pos = 4;
    while (pos + 6 <= file.size()) {
        std::size_t length = file[pos + 2] | (file[pos + 3] << 8);
        spans.push_back({pos, pos + length, file[pos]});
        if (file[pos] == 31) break;
        pos += length;
    }
    return spans;
}

// Every prefix of a good book reads cleanly when it ends at or inside a
// record header (and then holds the items of the records before it), and
// gives the end-of-file report when it ends inside a data part.
void check_every_prefix(const Bytes& file) {
    std::vector<Span> spans = spans_of(file);
    ASSERT_FALSE(spans.empty());
    ASSERT_EQ(spans.back().type, 31);
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        Outcome o = read_book(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
        if (cut < 4) {
            EXPECT_EQ(o.failure, cut == 0 ? "" : "Not a HP100LX PIM file\n");
            continue;
        }
        std::string failure;
        std::size_t items = 0;
        for (const Span& s : spans) {
            if (cut < s.start + 6) break;
            if (cut < s.end) {
                failure = cut_short;
                break;
            }
            if (s.type == 11) ++items;
        }
        EXPECT_EQ(o.failure, failure);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.items.size(), items);
    }
}

TEST(ReaderFile, EveryPrefixOfABook) {
    check_every_prefix(signature + dbheader() + note_record(0, "Bring the slides") + data_record({.notenum = 0}) +
                       data_record({.reptype = 2, .repeat = repeat_block(2)}, 2, 1) +
                       record(6, 2, 0, text("Desc&ription")) + data_record({.state = 0x14, .w18 = 0x31}, 2, 2) +
                       lookup() + Bytes{0x00, 0x00, 0x01, 0x00} + zeros(60));
}

Bytes corpus_book() {
    Bytes bytes;
    std::FILE* f = std::fopen(VELMORAK_CORPUS "/adb/palmtop-appt.adb", "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return bytes;
}

TEST(ReaderCorpus, PalmtopBook) {
    Bytes file = corpus_book();
    ASSERT_EQ(file.size(), 2579u);
    Outcome o = read_book(file, true);
    EXPECT_EQ(o.failure, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.notes, std::vector<std::string>{"0 '42 Harbour way'"});
    // Newest first: the book's data records from the last to the first.
    // July 1993; the to-dos hold "1" or "2" and a NUL as their priority.
    const std::vector<std::string> items = {
        "10 93/6/6 0-0 dur 0 lead 0 prio 3120 key 50094720 note#-1 del 0 rt 1 desc 'Water orchids' loc - cat - note - "
        "rep -",
        "14 93/6/4 0-0 dur 32 lead 0 prio 3220 key 50091840 note#-1 del 0 rt 1 desc 'Renew library card' loc - cat - "
        "note - rep -",
        "14 93/6/4 0-0 dur 0 lead 0 prio 3120 key 50091840 note#-1 del 0 rt 1 desc 'Buy lamp bulbs' loc - cat - note - "
        "rep -",
        "81 93/6/3 975-1035 dur 0 lead 10 prio 0000 key 50091375 note#-1 del 0 rt 1 desc 'Collect the repaired bicycle' "
        "loc 'Elmsworth' cat - note - rep -",
        "87 93/6/1 1020-1080 dur 0 lead 5 prio 0000 key 50088540 note#0 del 0 rt 1 desc 'Ring plumber' loc - cat - note "
        "'42 Harbour way' rep -",
        "87 93/6/1 540-600 dur 0 lead 5 prio 0000 key 50088060 note#-1 del 0 rt 1 desc 'Team meetup' loc - cat - note - "
        "rep -",
    };
    EXPECT_EQ(o.items, items);
}

TEST(ReaderCorpus, EveryPrefixOfThePalmtopBook) {
    Bytes file = corpus_book();
    ASSERT_EQ(file.size(), 2579u);
    // The lookup record ends 64 bytes before the end of the file.
    ASSERT_EQ(spans_of(file).back().end, file.size() - 64);
    check_every_prefix(file);
}

}  // namespace
}  // namespace velmorak

// Leaving out the export items that the books already hold, and writing the
// rest: which items match, the messages in their order, the bytes written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adb/format.h"
#include "adb/writer.h"
#include "merge/merge.h"
#include "platform/error.h"
#include "platform/files.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An item on 15 March 2024.
struct Item {
    std::uint8_t state;
    std::int16_t stime;
    const char* desc;
    const char* note = "";
};

// Creates the item at the end of *list, so lists read in the order given.
RECORD add(RECORD* list, const Item& it) {
    // The item is made in an empty throwaway list and hung on the real one further down, because
    // the case tables depend on order: the first matching book item is the one that gets marked.
    RECORD tmp = nullptr;
    RECORD r = test::store().new_rec(&tmp);
    r->state = it.state;
    // Years count from 1900, while months and days count from 0, so 124, 2 and 14 stand for 15
    // March 2024.
    r->year = 124;
    r->month = 2;
    r->day = 14;
    r->stime = it.stime;
    // Times are minutes from midnight and each item lasts half an hour: 540 (9:00) ends at 570
    // (9:30). The sum is an int, hence the cast back.
    r->etime = static_cast<std::int16_t>(it.stime + 30);
    r->desc = it.desc;
    r->note = it.note;
    // The key is worked out from the fields set above, so it has to come after them. It counts
    // minutes, which is why starts at 600 and 601 give different keys and do not match.
    r->timestamp = timestamp_of(r->year, r->month, r->day, r->stime);
    RECORD* tail = list;
    while (*tail) tail = &(*tail)->next;
    *tail = r;
    return r;
}

// The written book in words: "header <count>; D<number> <description>
// [note <number>]; N<number> <text>; L", with every length checked on the way.
std::string summary(const Bytes& b) {
    // No bytes at all is a result of its own: when no item is left to create, not even the
    // signature is written.
    if (b.empty()) return "";
    // A book starts with 4 bytes of signature and a header record of 25 (0x19) bytes, so the first
    // record after them is at 29. The count lies at 16: past the signature, the 6-byte record
    // header and 6 bytes of data.
    if (b.size() < 29 || !std::equal(b.begin(), b.begin() + 4, adb::signature)) return "not a book";
    std::string s = "header " + std::to_string(adb::get16s(b.data() + 16));
    std::size_t at = 29;
    while (at + 6 <= b.size()) {
        const std::uint8_t* h = b.data() + at;
        // The length in a record header takes in the header's own 6 bytes.
        std::size_t len = adb::get16(h + 2);
        // Without this check a length of 0 would keep the loop at the same place for ever, and one
        // that is too large would lead past the end of the bytes.
        if (len < 6 || at + len > b.size()) return s + "; bad length";
        const std::uint8_t* d = h + 6;
        std::string num = std::to_string(adb::get16s(h + 4));
        switch (h[0]) {
            case adb::rec_data: {
                // A data part begins with its own size, which must be the record's length less the
                // 6 header bytes: 37 gives 31 for a one-letter description.
                if (adb::get16(d) != len - 6) return s + "; bad data size";
                s += "; D" + num + " " + reinterpret_cast<const char*>(d + 27);
                // Read as signed, FF FF is -1, which stands for an item without a note; other
                // values name a note record.
                if (adb::get16s(d + 8) != -1) s += " note " + std::to_string(adb::get16s(d + 8));
                break;
            }
            // Note text is stored without a NUL, so its end comes from the record's length: 8 less
            // 6 leaves the two letters of "x1".
            case adb::rec_note: s += "; N" + num + " " + std::string(d, d + len - 6); break;
            case adb::rec_lookup: s += "; L"; break;
            default: return s + "; unexpected record";
        }
        at += len;
    }
    // One to five bytes left over are too few for a record header. They end the loop and show up
    // here.
    return at == b.size() ? s : s + "; trailing bytes";
}

struct MergeTest : ::testing::Test {
    test::Captured console;
    MemorySink sink;
    // Bound to the sink above, which must therefore be declared first. Assigning a new MemorySink
    // to that member empties it in place, and the writer goes on writing to the same object.
    BookWriter writer{sink};
    // The merge over the store's lists, and its closing report. The output
    // stays open: its owner (the driver) completes it.
    void merge() { report_created(smart_output(test::store(), writer)); }
};

const std::string eliminated = "Eliminated duplicate record.\n";
const std::string nothing = "No non duplicate records to create.\n";
// The lookup line comes once, after the search for duplicates, and only when at least one item is
// left; otherwise the text in `nothing` takes the place of both lines.
std::string created(int n) {
    return "got to lookup procedure\nCreated " + std::to_string(n) + " records in the output file.\n";
}

TEST_F(MergeTest, Cases) {
    struct Case {
        const char* what;
        std::vector<Item> book, csv;
        // An empty `written` means that no byte went out. `book_dupes` has one digit for each book
        // item in list order, 1 where the merge marked it. A count in `written` is items plus
        // notes plus 1, so three items with two notes give "header 6".
        std::string err, written, book_dupes;
    } cases[] = {
        {"prefix, without regard to case",
         {{0x86, 600, "Lunch"}},
         {{0x86, 600, "LUNCH WITH ANN"}, {0x86, 700, "Dentist"}},
         eliminated + created(1),
         "header 2; D0 Dentist; L",
         "1"},
        {"letters at the end of the alphabet fold too",
         {{0x86, 600, "pizza night"}, {0x86, 700, "Quiz"}},
         {{0x86, 600, "PIZZA NIGHT"}, {0x86, 700, "QUIZ WITH XYZ"}, {0x86, 800, "Zoo"}},
         eliminated + eliminated + created(1),
         "header 2; D0 Zoo; L",
         "11"},
        {"a longer book description",
         {{0x86, 600, "Lunch with Ann"}},
         {{0x86, 600, "Lunch"}},
         created(1),
         "header 2; D0 Lunch; L",
         "0"},
        {"the alarm bit differs",
         {{0x86, 600, "Call"}},
         {{0x87, 600, "Call"}},
         created(1),
         "header 2; D0 Call; L",
         "0"},
        {"a to-do checked off in the book, open in the export",
         {{0x16, 0, "Taxes"}, {0x12, 0, "Call"}},
         {{0x14, 0, "Taxes"}, {0x10, 0, "Call"}},
         eliminated + eliminated + nothing,
         "",
         "11"},
        {"a to-do checked off in the export, open in the book",
         {{0x14, 0, "Taxes"}},
         {{0x16, 0, "Taxes"}},
         eliminated + nothing,
         "",
         "1"},
        {"to-dos: the carry-forward bit still counts",
         {{0x10, 0, "Taxes"}},
         {{0x16, 0, "Taxes"}},
         created(1),
         "header 2; D0 Taxes; L",
         "0"},
        {"appointments: bit 0x02 counts",
         {{0x84, 600, "Call"}},
         {{0x86, 600, "Call"}},
         created(1),
         "header 2; D0 Call; L",
         "0"},
        {"another kind at the same key",
         {{0x26, 0, "Trip"}},
         {{0x14, 0, "Trip"}},
         created(1),
         "header 2; D0 Trip; L",
         "0"},
        {"a minute apart", {{0x86, 600, "Call"}}, {{0x86, 601, "Call"}}, created(1), "header 2; D0 Call; L", "0"},
        {"an empty book description",
         {{0x86, 600, ""}},
         {{0x86, 600, "Anything"}, {0x86, 600, ""}, {0x86, 900, "Other"}},
         eliminated + eliminated + created(1),
         "header 2; D0 Other; L",
         "1"},
        {"a book's no-break space (0xFF) counts as the blank an export brings",
         {{0x86, 600,
           "Team\xFF"
           "call"},
          {0x86, 700,
           "A\xFF"
           "b"}},
         {{0x86, 600, "TEAM CALL at 10"}, {0x86, 700, "Ab"}},
         eliminated + created(1),
         "header 2; D0 Ab; L",
         "10"},
        {"an empty export description", {{0x86, 600, "A"}}, {{0x86, 600, ""}}, created(1), "header 2; D0 ; L", "0"},
        {"all eliminated",
         {{0x86, 600, "Standup"}},
         {{0x86, 600, "standup"}, {0x86, 600, "Standup"}},
         eliminated + eliminated + nothing,
         "",
         "1"},
        {"exports only, equal items kept",
         {},
         {{0x86, 600, "A", "n1"}, {0x86, 600, "B"}, {0x86, 600, "B", "n2"}},
         created(3),
         "header 6; D0 A note 0; N0 n1; D1 B; D2 B note 1; N1 n2; L",
         ""},
        {"books only", {{0x86, 600, "A"}, {0x14, 0, "B"}}, {}, nothing, "", "00"},
        {"nothing at all", {}, {}, nothing, "", ""},
        {"the first matching book item in list order",
         {{0x86, 600, "Tea"}, {0x86, 600, "Lunch"}, {0x86, 600, "Lu"}},
         {{0x86, 600, "Lunch"}},
         eliminated + nothing,
         "",
         "010"},
        {"a book item matches every export item it fits",
         {{0x86, 600, "Gym"}, {0x86, 600, "Gym"}},
         {{0x86, 600, "Gym"}, {0x86, 600, "GYM class"}, {0x86, 600, "Gy"}},
         eliminated + eliminated + created(1),
         "header 2; D0 Gy; L",
         "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Items left from the case before would be compared with this one's, so the lists, the
        // messages and the bytes all start empty.
        test::reset_store();
        console.err.clear();
        sink = MemorySink();
        // The book items are kept by pointer, since the merge leaves its marks on the items
        // themselves.
        std::vector<RECORD> book;
        for (const Item& it : c.book) book.push_back(add(&test::store().adb_records, it));
        for (const Item& it : c.csv) add(&test::store().cal_records, it);

        merge();

        EXPECT_EQ(console.err, c.err);
        EXPECT_EQ(summary(sink.bytes), c.written);
        // Completing the output is left to its owner, even where the merge wrote nothing.
        EXPECT_FALSE(sink.closed());
        std::string dupes;
        for (RECORD r : book) dupes += r->dupe ? '1' : '0';
        EXPECT_EQ(dupes, c.book_dupes);
    }
}

TEST_F(MergeTest, NoteNumbersAcrossThreeItems) {
    add(&test::store().cal_records, {0x86, 540, "A", "x1"});
    // An empty note makes no note record and uses up no number. The third item is therefore data
    // record 2 but names note 1.
    add(&test::store().cal_records, {0x86, 600, "B", ""});
    add(&test::store().cal_records, {0x86, 660, "C", "yz"});
    merge();
    // Words are stored low byte first: 540 is 0x021C, written 1C 02. In each data part the fixed
    // fields take 27 bytes and the letter with its NUL two more, so the empty category is at 29,
    // the empty location at 30, and 31 is the end, where a repeat block would begin.
    Bytes expected = {
        0x68,
        0x63,
        0x44,
        0x00,  // signature
        0x00,
        0x00,
        0x19,
        0x00,
        0x00,
        0x00,  // database header record, status 0
        0x02,
        0x01,
        0x32,
        0x00,
        0x00,
        0x00,
        0x06,
        0x00,  // 3 items + 2 notes + 1
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        // data record 0, naming note 0
        0x0B,
        0x02,
        0x25,
        0x00,
        0x00,
        0x00,
        0x1F,
        0x00,
        0x1D,
        0x00,
        0x1E,
        0x00,
        0x1F,
        0x00,  // size 31, offsets 29, 30, 31
        0x00,
        0x00,  // note 0
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0x86,
        0x7C,
        0x02,
        0x0E,  // 15 March 2024
        0x1C,
        0x02,
        0x00,
        0x00,
        0x3A,
        0x02,
        0x00,
        0x00,  // 9:00 to 9:30
        0x01,
        'A',
        0x00,
        0x00,
        0x00,
        // note record 0
        0x09,
        0x00,
        0x08,
        0x00,
        0x00,
        0x00,
        'x',
        '1',
        // data record 1, no note
        0x0B,
        0x02,
        0x25,
        0x00,
        0x01,
        0x00,
        0x1F,
        0x00,
        0x1D,
        0x00,
        0x1E,
        0x00,
        0x1F,
        0x00,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0x86,
        0x7C,
        0x02,
        0x0E,
        0x58,
        0x02,
        0x00,
        0x00,
        0x76,
        0x02,
        0x00,
        0x00,  // 10:00 to 10:30
        0x01,
        'B',
        0x00,
        0x00,
        0x00,
        // data record 2, naming note 1
        0x0B,
        0x02,
        0x25,
        0x00,
        0x02,
        0x00,
        0x1F,
        0x00,
        0x1D,
        0x00,
        0x1E,
        0x00,
        0x1F,
        0x00,
        0x01,
        0x00,
        0xFF,
        0xFF,
        0xFF,
        0xFF,
        0x86,
        0x7C,
        0x02,
        0x0E,
        0x94,
        0x02,
        0x00,
        0x00,
        0xB2,
        0x02,
        0x00,
        0x00,  // 11:00 to 11:30
        0x01,
        'C',
        0x00,
        0x00,
        0x00,
        // note record 1
        0x09,
        0x00,
        0x08,
        0x00,
        0x01,
        0x00,
        'y',
        'z',
        // lookup record
        0x1F,
        0x00,
        0x06,
        0x00,
        0x00,
        0x00,
    };
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(console.err, created(3));
    EXPECT_FALSE(sink.closed());
    // Two notes were written, numbered 0 and 1, so the writer's number now stands at 2.
    EXPECT_EQ(writer.notenum(), 2);
}

// Record numbers and the header's count are signed words, and the count
// takes in the header and every note record: 32766 data and note records
// together are the most that one book takes.
TEST_F(MergeTest, TooManyRecords) {
    struct Case {
        int items;
        const char* note;
        // An item with a note counts twice: 16383 of them make 32766 records, which just fit, and
        // one more item makes 32768.
        int records;  // data and note records
    } cases[] = {{32767, "", 32767}, {32766, "", 32766}, {16384, "n", 32768}, {16383, "n", 32766}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        test::reset_store();
        console.err.clear();
        sink = MemorySink();
        // This pair adds one export item that is eliminated. It must not count towards the limit,
        // or the cases with exactly 32766 records would fail.
        add(&test::store().adb_records, {0x14, 0, "Tax"});
        add(&test::store().cal_records, {0x14, 0, "Tax return"});
        for (int k = 0; k < c.items; ++k) {
            // Using add() here would walk the whole list for each of up to 32767 items.
            RECORD r = test::store().new_rec(&test::store().cal_records);  // order does not matter here
            r->state = 0x14;
            r->desc = "t";
            r->note = c.note;
            // A key far from that of the "Tax" items, so none of these can match the book.
            r->timestamp = 1;
        }
        if (c.records > 32766) {
            try {
                merge();
                ADD_FAILURE() << "no error";
            } catch (const Fatal& f) {
                EXPECT_EQ(std::string(f.what()), "Too many records for one appointment book: " +
                                                     std::to_string(c.records) + " (at most 32766).\n");
            }
            // The duplicates are reported before the limit is checked, but the lookup line is not
            // reached and no byte is written: a run that fails here leaves no partial book in the
            // sink.
            EXPECT_EQ(console.err, eliminated);
            EXPECT_TRUE(sink.bytes.empty());
            EXPECT_FALSE(sink.closed());
        } else {
            merge();
            EXPECT_EQ(console.err, eliminated + created(c.items));
            // The description "t" gives a data record of 6 + 31 bytes, and the note "n" a record
            // of 6 + 1.
            const std::size_t each = c.note[0] ? 37u + 7 : 37u;  // a data record and its note record
            // Signature and header take 29 bytes and the lookup record 6, so 16383 items with
            // notes come to 29 + 16383 * 44 + 6 = 720887. A wrong size stops the test here, before
            // the lines below index into the bytes.
            ASSERT_EQ(sink.bytes.size(), 29 + c.items * each + 6);
            EXPECT_EQ(sink.bytes[16], 0xFF);  // count 32767
            EXPECT_EQ(sink.bytes[17], 0x7F);
            // Each note record directly follows its data record, so the last item begins one whole
            // step before the lookup record.
            const std::uint8_t* last = sink.bytes.data() + 29 + (c.items - 1) * each;
            EXPECT_EQ(last[0], adb::rec_data);
            // Numbers start at 0, so 32766 items end at 32765, still positive as a signed word.
            EXPECT_EQ(adb::get16s(last + 4), c.items - 1);
        }
    }
}

}  // namespace
}  // namespace velmorak

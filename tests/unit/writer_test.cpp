// The appointment-book writer, byte for byte: the database header, data
// records with their time words, texts and repeat blocks, note records and
// the lookup record.
#include <gtest/gtest.h>

#include <optional>

#include <cstdint>
#include <string>
#include <vector>

#include "adb/format.h"
#include "adb/writer.h"
#include "platform/files.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct WriterTest : ::testing::Test {
    test::Captured console;
    MemorySink sink;
    std::optional<BookWriter> w{std::in_place, sink};

    // A timed appointment on 15 March 2024, 9:30 to 10:30.
    RECORD appointment(const char* desc) {
        RECORD r = test::store().new_rec(&test::store().cal_records);
        r->state = state_appointment;
        r->year = 124;
        r->month = 2;
        r->day = 14;
        r->stime = 570;
        r->etime = 630;
        r->desc = desc;
        r->note = "";
        return r;
    }
};

// The data part of the one data record in `b`, which starts at `at`.
Bytes data_part(const Bytes& b, std::size_t at = 0) {
    std::size_t len = adb::get16(b.data() + at + 2);
    return Bytes(b.begin() + static_cast<long>(at + 6), b.begin() + static_cast<long>(at + len));
}

TEST_F(WriterTest, AppointmentRecord) {
    w->write_record(appointment("Hello"), 0);
    Bytes expected = {
        0x0B, 0x02, 0x29, 0x00, 0x00, 0x00,  // data record, status 2, length 41, number 0
        0x23, 0x00,                          // data size 35
        0x21, 0x00,                          // category at 33
        0x22, 0x00,                          // location at 34
        0x23, 0x00,                          // repeat block would start at 35
        0xFF, 0xFF,                          // no note
        0xFF, 0xFF, 0xFF, 0xFF,              // day-chain links
        0x86,                                // timed appointment
        0x7C, 0x02, 0x0E,                    // 2024, March, the 15th
        0x3A, 0x02,                          // start 9:30 (570)
        0x00, 0x00,                          // within one day
        0x76, 0x02,                          // end 10:30 (630)
        0x00, 0x00,                          // no lead
        0x01,                                // does not repeat
        'H',  'e',  'l',  'l',  'o',  0x00,  // description
        0x00,                                // category, empty
        0x00,                                // location, empty
    };
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(console.err, "");
    EXPECT_EQ(w->notenum(), 0);
}

TEST_F(WriterTest, DatabaseHeader) {
    struct Case {
        std::int16_t numrecs;
        std::uint8_t lo, hi;
    } cases[] = {{3, 0x03, 0x00}, {300, 0x2C, 0x01}, {32767, 0xFF, 0x7F}};
    for (const Case& c : cases) {
        sink.bytes.clear();
        w->put_header(c.numrecs);
        Bytes expected = {
            0x68, 0x63, 0x44, 0x00,              // signature "hcD"
            0x00, 0x00, 0x19, 0x00, 0x00, 0x00,  // database header, status 0, length 25, number 0
            0x02, 0x01,                          // release 0x0102
            0x32, 0x00,                          // appointment book
            0x00, 0x00,                          //
            c.lo, c.hi,                          // record count
            0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,
        };
        EXPECT_EQ(sink.bytes, expected) << c.numrecs;
    }
}

TEST_F(WriterTest, LongDescriptionMovesTheOffsets) {
    std::string desc(227, 'x');
    RECORD r = appointment(desc.c_str());
    r->location = "Room";
    w->write_record(r, 7);
    Bytes d = data_part(sink.bytes);
    EXPECT_EQ(Bytes(sink.bytes.begin(), sink.bytes.begin() + 6), (Bytes{0x0B, 0x02, 0x0B, 0x01, 0x07, 0x00}));
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 8), (Bytes{
                                                   0x05, 0x01,  // data size 261
                                                   0xFF, 0x00,  // category at 255
                                                   0x00, 0x01,  // location at 256
                                                   0x05, 0x01,  // repeat block at 261
                                               }));
    ASSERT_EQ(d.size(), 261u);
    EXPECT_EQ(std::string(d.begin() + 27, d.begin() + 254), desc);
    EXPECT_EQ(d[254], 0);
    EXPECT_EQ(d[255], 0);
    EXPECT_EQ(std::string(d.begin() + 256, d.end()), std::string("Room\0", 5));
}

// The time words of each kind of item. An appointment's or event's alarm
// lead is written within 0 to 1439 minutes and its length within 0 to 98
// days, with a warning where the user's alarm or length had to change; a
// to-do's length, the days to its due date, is not bound so.
TEST_F(WriterTest, TimeWordsByKind) {
    const std::string alarm = "WARNING: Alarm moved to fit the appointment book:\nx\n";
    const std::string length = "WARNING: Length set to fit the appointment book:\nx\n";
    struct Case {
        const char* what;
        std::uint8_t state;
        char prio[2];
        std::int16_t stime, duration, etime, lead;
        Bytes bytes18to25;
        std::string err;
    } cases[] = {
        {"to-do without priority", 0x14, {0, 0}, 100, 3, 200, 7, {0x00, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"to-do with priority", 0x14, {'A', '1'}, 0, 0, 0, 0, {'A', '1', 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"to-do due in 20000 days", 0x14, {0, 0}, 0, 20000, 0, 0, {0x00, 0x00, 0x20, 0x4E, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
        // Checked off on 29 February 2024: year, month, day and a zero byte.
        {"checked-off to-do", 0x16, {'A', '1'}, 0, 2, 124 | 1 << 8, 28, {'A', '1', 0x02, 0x00, 124, 1, 28, 0x00}, ""},
        {"all-day event", 0x26, {0, 0}, -1, 0, -1, 0, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, ""},
        {"the largest lead and length",
         0x87,
         {0, 0},
         570,
         98,
         630,
         1439,
         {0x3A, 0x02, 0x62, 0x00, 0x76, 0x02, 0x9F, 0x05},
         ""},
        {"reminder a day ahead",
         0x87,
         {0, 0},
         570,
         0,
         630,
         1440,
         {0x3A, 0x02, 0x00, 0x00, 0x76, 0x02, 0x9F, 0x05},
         alarm},
        {"reminder two weeks ahead",
         0x87,
         {0, 0},
         570,
         0,
         630,
         20160,
         {0x3A, 0x02, 0x00, 0x00, 0x76, 0x02, 0x9F, 0x05},
         alarm},
        {"reminder after the start, ends the day before",
         0x87,
         {0, 0},
         570,
         -1,
         630,
         -5,
         {0x3A, 0x02, 0x00, 0x00, 0x76, 0x02, 0x00, 0x00},
         alarm + length},
        {"a lead without an alarm is no alarm to move",
         0x86,
         {0, 0},
         570,
         0,
         630,
         2000,
         {0x3A, 0x02, 0x00, 0x00, 0x76, 0x02, 0x9F, 0x05},
         ""},
        {"ends two days early",
         0x86,
         {0, 0},
         0,
         -2,
         1439,
         300,
         {0x00, 0x00, 0x00, 0x00, 0x9F, 0x05, 0x2C, 0x01},
         length},
        {"lasts 99 days", 0x86, {0, 0}, 0, 99, 60, 0, {0x00, 0x00, 0x62, 0x00, 0x3C, 0x00, 0x00, 0x00}, length},
        {"all-day event of a year",
         0x26,
         {0, 0},
         -1,
         365,
         -1,
         0,
         {0xFF, 0xFF, 0x62, 0x00, 0xFF, 0xFF, 0x00, 0x00},
         length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.bytes.clear();
        console.err.clear();
        RECORD r = appointment("x");
        r->state = c.state;
        r->prio[0] = c.prio[0];
        r->prio[1] = c.prio[1];
        r->stime = c.stime;
        r->duration = c.duration;
        r->etime = c.etime;
        r->lead = c.lead;
        w->write_record(r, 0);
        Bytes d = data_part(sink.bytes);
        EXPECT_EQ(d[14], c.state);
        EXPECT_EQ(Bytes(d.begin() + 18, d.begin() + 26), c.bytes18to25);
        EXPECT_EQ(console.err, c.err);
    }
}

// Every fault of an item has its warning as the item is written: the text,
// then the alarm, then the length.
TEST_F(WriterTest, WarningsInTheirOrder) {
    std::string desc = "Caf\x82 " + std::string(1000, 'x');
    RECORD r = appointment(desc.c_str());
    r->state = state_appointment_alarm;
    r->lead = 20160;
    r->duration = 120;
    w->write_record(r, 0);
    const std::string shown = "Caf\x82 " + std::string(989, 'x');
    EXPECT_EQ(console.err, "WARNING: Text shortened to fit the appointment book:\n" + shown +
                               "\nWARNING: Alarm moved to fit the appointment book:\n" + shown +
                               "\nWARNING: Length set to fit the appointment book:\n" + shown + "\n");
}

TEST_F(WriterTest, NoteRecords) {
    RECORD r = appointment("A");
    r->note = "0123456789";
    w.emplace(sink, 5);
    w->write_record(r, 2);
    w->write_note(r->note);
    RECORD empty = appointment("B");  // an empty note: no number, counter stays
    w->write_record(empty, 3);
    EXPECT_EQ(w->notenum(), 6);

    ASSERT_EQ(sink.bytes.size(), 37u + 16u + 37u);
    Bytes d = data_part(sink.bytes);
    EXPECT_EQ(d[8], 0x05);
    EXPECT_EQ(d[9], 0x00);
    Bytes note(sink.bytes.begin() + 37, sink.bytes.begin() + 53);
    EXPECT_EQ(note, (Bytes{
                        0x09,
                        0x00,
                        0x10,
                        0x00,
                        0x05,
                        0x00,  // note record, length 16, number 5
                        '0',
                        '1',
                        '2',
                        '3',
                        '4',
                        '5',
                        '6',
                        '7',
                        '8',
                        '9',
                    }));
    Bytes e = data_part(sink.bytes, 53);
    EXPECT_EQ(e[8], 0xFF);
    EXPECT_EQ(e[9], 0xFF);
}

// The palmtop's notes break their lines with CR LF; the note's length
// counts both bytes.
TEST_F(WriterTest, NoteLineBreaksAsDosWritesThem) {
    struct Case {
        const char* note;
        std::string written;
    } cases[] = {
        {"Agenda:\n1. Budget\n2. Timeline", "Agenda:\r\n1. Budget\r\n2. Timeline"},
        {"already\r\nDOS", "already\r\nDOS"},
        {"\n\nblank lines\n", "\r\n\r\nblank lines\r\n"},
        {"a CR\ralone", "a CR\ralone"},
        {"\r\r\n", "\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        sink.bytes.clear();
        w.emplace(sink, 0);
        w->write_note(c.note);
        const std::size_t length = 6 + c.written.size();
        Bytes expected = {0x09, 0x00, static_cast<std::uint8_t>(length), 0x00, 0x00, 0x00};
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(sink.bytes, expected);
    }
    EXPECT_EQ(console.err, "");
}

// The limit of 32767 bytes is on the note as written, CR LF line breaks
// included; a cut never leaves half of a line break.
TEST_F(WriterTest, NoteLimitCountsBothBytesOfALineBreak) {
    struct Case {
        std::string note;
        bool warned;
        std::string written;
    } cases[] = {
        {std::string(16383, '\n') + "x", false, ""},  // 32767 bytes as written
        {std::string(16383, '\n') + "xy", true, ""},  // 32768
        {std::string(16384, '\n'), true, ""},         // the cut falls inside the last
        {std::string(32766, 'n') + "\n", true, std::string(32766, 'n')},
    };
    for (Case& c : cases) {
        if (c.written.empty()) {
            for (std::size_t k = 0; k < 16383; ++k) c.written += "\r\n";
            if (c.note.back() != '\n') c.written += 'x';
        }
        sink.bytes.clear();
        console.err.clear();
        RECORD r = appointment("Plan");
        r->note = c.note.c_str();
        w->write_record(r, 0);
        EXPECT_EQ(console.err, c.warned ? "WARNING: Text shortened to fit the appointment book:\nPlan\n" : "");
        sink.bytes.clear();
        w->write_note(r->note);
        ASSERT_GE(sink.bytes.size(), 6u);
        EXPECT_EQ(adb::get16(sink.bytes.data() + 2), 6 + c.written.size());
        EXPECT_EQ(std::string(sink.bytes.begin() + 6, sink.bytes.end()), c.written);
    }
}

TEST_F(WriterTest, AbsentNoteAndLocation) {
    RECORD r = appointment("A");
    r->note = nullptr;
    r->location = nullptr;
    w->write_record(r, 0);
    Bytes d = data_part(sink.bytes);
    EXPECT_EQ(d.size(), 31u);
    EXPECT_EQ(d[8], 0xFF);
    EXPECT_EQ(d[9], 0xFF);
    EXPECT_EQ(Bytes(d.end() - 4, d.end()), (Bytes{'A', 0, 0, 0}));
}

TEST_F(WriterTest, RepeatBlock) {
    static const std::uint8_t deleted[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RECORD r = appointment("Gym");
    r->reptype = 4;
    REPEAT rep = test::store().new_rep();
    rep->freq = 1;
    rep->days = 0x0102;
    rep->month = -2;
    rep->y1 = 124, rep->m1 = 0, rep->d1 = 1;
    rep->y2 = -1, rep->m2 = 11, rep->d2 = 30;
    rep->ndeleted = 2;
    rep->deleted = deleted;
    r->repeat = rep;
    w->write_record(r, 0);
    Bytes d = data_part(sink.bytes);
    EXPECT_EQ(Bytes(sink.bytes.begin(), sink.bytes.begin() + 6), (Bytes{0x0B, 0x02, 0x3B, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 8), (Bytes{
                                                   0x35, 0x00,  // data size 53 = 33 + 12 + 8
                                                   0x1F, 0x00,  // category at 31
                                                   0x20, 0x00,  // location at 32
                                                   0x21, 0x00,  // repeat block at 33
                                               }));
    EXPECT_EQ(d[26], 4);
    EXPECT_EQ(Bytes(d.begin() + 33, d.end()), (Bytes{
                                                  0x01,                             // frequency
                                                  0x02, 0x01,                       // days
                                                  0xFE, 0xFF,                       // month
                                                  0x7C, 0x00, 0x01,                 // first date
                                                  0xFF, 0x0B, 0x1E,                 // last date
                                                  0x02,                             // two deleted dates
                                                  1,    2,    3,    4, 5, 6, 7, 8,  // as stored
                                              }));
}

TEST_F(WriterTest, LookupRecord) {
    w->write_lookuprec();
    EXPECT_EQ(sink.bytes, (Bytes{0x1F, 0x00, 0x06, 0x00, 0x00, 0x00}));
    EXPECT_EQ(console.err, "got to lookup procedure\n");
}

// Texts that do not fit one record are shortened, the location first, and
// the record's lengths and offsets describe what was written.
TEST_F(WriterTest, TextsShortenedToFit) {
    struct Case {
        std::size_t desc, location, deleted;  // lengths, deleted-date entries
        std::size_t written_desc, written_location;
        bool warned;
    } cases[] = {
        {994, 0, 0, 994, 0, false},  // exactly 1024 bytes
        {10, 984, 0, 10, 984, false},  {995, 0, 0, 994, 0, true},
        {1000, 10, 0, 994, 0, true},  // the location goes entirely
        {500, 600, 0, 500, 494, true}, {5000, 8000, 0, 994, 0, true},
        {20, 20, 3, 20, 20, false},    {5, 5, 245, 2, 0, true},  // a full repeat block leaves 2 bytes
        {5, 5, 255, 0, 0, true},                                 // more than fits: the block is kept whole
    };
    static std::uint8_t deleted[255 * 4];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desc << "+" << c.location << "+" << c.deleted);
        sink.bytes.clear();
        console.err.clear();
        std::string desc(c.desc, 'd'), location(c.location, 'l');
        RECORD r = appointment(desc.c_str());
        r->location = location.c_str();
        if (c.deleted) {
            r->reptype = 2;
            r->repeat = test::store().new_rep();
            r->repeat->ndeleted = static_cast<std::uint8_t>(c.deleted);
            r->repeat->deleted = deleted;
        }
        w->write_record(r, 0);

        std::size_t block = c.deleted ? 12 + 4 * c.deleted : 0;
        std::size_t t = 30 + c.written_desc + c.written_location + block;
        const std::uint8_t* b = sink.bytes.data();
        ASSERT_EQ(sink.bytes.size(), t + 6);
        EXPECT_EQ(adb::get16(b + 2), t + 6);
        const std::uint8_t* d = b + 6;
        EXPECT_EQ(adb::get16(d + 0), t);
        EXPECT_EQ(adb::get16(d + 2), 28 + c.written_desc);
        EXPECT_EQ(adb::get16(d + 4), 29 + c.written_desc);
        EXPECT_EQ(adb::get16(d + 6), 30 + c.written_desc + c.written_location);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 27)), std::string(c.written_desc, 'd'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 29 + c.written_desc)),
                  std::string(c.written_location, 'l'));
        if (block) {
            EXPECT_EQ(d[30 + c.written_desc + c.written_location + 11], c.deleted);
        }
        EXPECT_EQ(console.err, c.warned ? "WARNING: Text shortened to fit the appointment book:\n" +
                                              std::string(c.written_desc, 'd') + "\n"
                                        : "");
    }
}

TEST_F(WriterTest, LongNoteShortened) {
    std::string text(40000, 'n');
    text[32766] = 'e';
    RECORD r = appointment("Plan");
    r->note = text.c_str();
    w->write_record(r, 0);
    EXPECT_EQ(console.err, "WARNING: Text shortened to fit the appointment book:\nPlan\n");
    sink.bytes.clear();
    w->write_note(r->note);
    ASSERT_EQ(sink.bytes.size(), 32773u);
    EXPECT_EQ(Bytes(sink.bytes.begin(), sink.bytes.begin() + 6), (Bytes{0x09, 0x00, 0x05, 0x80, 0x00, 0x00}));
    EXPECT_EQ(std::string(sink.bytes.begin() + 6, sink.bytes.end()), text.substr(0, 32767));
    EXPECT_EQ(w->notenum(), 1);

    // The largest note that fits goes out whole, without a warning.
    console.err.clear();
    text.resize(32767);
    r->note = text.c_str();
    w->write_record(r, 1);
    EXPECT_EQ(console.err, "");
}

}  // namespace
}  // namespace velmorak

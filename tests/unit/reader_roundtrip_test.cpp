// What the writer puts in a book, the reader takes back: items built here
// are written record by record, read again and compared field by field, with
// the start, end and lead of timed appointments only and the priority of
// to-dos only, as the palmtop keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "adb/reader.h"
#include "adb/writer.h"
#include "platform/error.h"
#include "platform/files.h"
#include "records/record.h"
#include "support/capture.h"

namespace velmorak {
namespace {

const char* text(const std::string& s) { return test::store().store_text(s.c_str(), s.size()); }

RECORD item(std::uint8_t state, std::uint8_t year, int month, int day, int stime, int etime) {
    RECORD r = test::store().new_rec(&test::store().cal_records);
    r->state = state;
    r->year = year;
    r->month = static_cast<std::int8_t>(month);
    r->day = static_cast<std::int8_t>(day);
    r->stime = static_cast<std::int16_t>(stime);
    r->etime = static_cast<std::int16_t>(etime);
    r->timestamp = timestamp_of(r->year, r->month, r->day, r->stime);
    return r;
}

// A note comes back with LF where the book holds CR LF, whether the item
// had LF or CR LF there.
std::string unix_lines(const std::string& note) {
    std::string s;
    for (std::size_t k = 0; k < note.size(); ++k)
        if (!(note[k] == '\r' && k + 1 < note.size() && note[k + 1] == '\n')) s += note[k];
    return s;
}

// What the reader must make of an item the writer wrote.
std::string expected(RECORD r) {
    bool timed = r->state & state_timed;
    bool todo = r->state & state_todo;
    auto blank = [](char c) { return c ? c : ' '; };
    std::string s = format("%02X %u/%d/%d", r->state, r->year, r->month, r->day);
    // An appointment's or event's lead is written within 0 to 1439 minutes,
    // its length within 0 to 98 days.
    const int lead = todo ? r->lead : std::clamp<int>(r->lead, 0, 1439);
    const int duration = todo ? r->duration : std::clamp<int>(r->duration, 0, 98);
    s += format(" %d-%d lead %d", timed ? r->stime : 0, timed ? r->etime : 0, timed ? lead : 0);
    s += format(" dur %d rt %d", duration, r->reptype);
    s += todo ? format(" prio %c%c", blank(r->prio[0]), blank(r->prio[1])) : std::string(" prio --");
    s += format(" key %d", timestamp_of(r->year, r->month, r->day, timed ? r->stime : 0));
    s += format(" desc '%s'", r->desc ? r->desc : "");
    s += r->location && r->location[0] ? format(" loc '%s'", r->location) : std::string(" loc -");
    s += r->note && r->note[0] ? format(" note '%s'", unix_lines(r->note).c_str()) : std::string(" note -");
    if (REPEAT p = r->repeat) {
        s += format(" rep f%d d%d m%d %d/%d/%d-%d/%d/%d n%u", p->freq, p->days, p->month, p->y1, p->m1, p->d1, p->y2,
                    p->m2, p->d2, p->ndeleted);
        for (unsigned k = 0; k < 4u * p->ndeleted; ++k) s += format(" %02X", p->deleted[k]);
    }
    return s;
}

// The same line for an item as read, from its own fields.
std::string as_read(RECORD r) {
    std::string s = format("%02X %u/%d/%d", r->state, r->year, r->month, r->day);
    s += format(" %d-%d lead %d", r->stime, r->etime, r->lead);
    s += format(" dur %d rt %d", r->duration, r->reptype);
    s += (r->state & state_todo) ? format(" prio %c%c", r->prio[0], r->prio[1])
                                 : (r->prio[0] || r->prio[1] ? std::string(" prio ??") : std::string(" prio --"));
    s += format(" key %d", r->timestamp);
    s += format(" desc '%s'", r->desc ? r->desc : "(absent)");
    s += r->location ? format(" loc '%s'", r->location) : std::string(" loc -");
    s += r->note ? format(" note '%s'", r->note) : std::string(" note -");
    if (r->category) s += format(" cat '%s'", r->category);
    if (REPEAT p = r->repeat) {
        s += format(" rep f%d d%d m%d %d/%d/%d-%d/%d/%d n%u", p->freq, p->days, p->month, p->y1, p->m1, p->d1, p->y2,
                    p->m2, p->d2, p->ndeleted);
        for (unsigned k = 0; k < 4u * p->ndeleted; ++k) s += format(" %02X", p->deleted[k]);
    }
    return s;
}

// The warnings of the writer for `written`: a lead that had to change on an
// item with an alarm, a length that had to change, in that order.
// The description is shown as stored, control characters escaped.
std::string writer_warnings(const std::vector<RECORD>& written) {
    std::string err;
    for (RECORD r : written) {
        if (r->state & state_todo) continue;
        std::string shown;
        for (const char* p = r->desc; *p; ++p)
            shown += static_cast<unsigned char>(*p) < 0x20 ? format("\\x%02x", *p) : std::string(1, *p);
        if ((r->state & state_alarm) && (r->lead < 0 || r->lead > 1439))
            err += "WARNING: Alarm moved to fit the appointment book:\n" + shown + "\n";
        if (r->duration < 0 || r->duration > 98)
            err += "WARNING: Length set to fit the appointment book:\n" + shown + "\n";
    }
    return err;
}

// Writes `written` (in order) as the merge does, reads the bytes back, and
// lists the items newest first: `want` as they must come back, `got` as
// they did.
void round_trip(const std::vector<RECORD>& written, std::vector<std::string>& want, std::vector<std::string>& got,
                std::string& failure) {
    MemorySink sink;
    BookWriter out(sink);
    out.put_header(static_cast<std::int16_t>(written.size() + 1));
    std::int16_t numrec = 0;
    for (RECORD r : written) {
        out.write_record(r, numrec++);
        if (r->note && r->note[0]) out.write_note(r->note);
    }
    out.write_lookuprec();
    for (auto it = written.rbegin(); it != written.rend(); ++it) want.push_back(expected(*it));

    MemorySource source(sink.bytes.data(), sink.bytes.size());
    try {
        convert_adb(test::store(), source);
        fixup_notes(test::store().adb_records, test::store().notes);
    } catch (const Fatal& f) {
        failure = f.what();
    }
    for (RECORD r = test::store().adb_records; r; r = r->next) got.push_back(as_read(r));
}

TEST(ReaderRoundTrip, ItemsOfEveryKind) {
    test::Captured cap;
    std::vector<RECORD> w;
    // An appointment with an alarm, a location and a note.
    RECORD r = item(0x87, 124, 2, 14, 570, 630);
    r->lead = 15;
    r->desc = text("Dentist");
    r->location = text("Main Street 4");
    r->note = text("Bring the insurance card");
    w.push_back(r);
    // An all-day event over three days, as an export gives it.
    r = item(0x26, 124, 2, 15, -1, -1);
    r->duration = 2;
    r->desc = text("Trade fair");
    r->note = text("");
    w.push_back(r);
    // To-dos with and without a priority.
    r = item(0x14, 100, 1, 7, 0, 0);
    r->duration = 3;
    r->desc = text("File the taxes");
    r->prio[0] = 'A';
    r->prio[1] = '1';
    w.push_back(r);
    r = item(0x14, 100, 1, 8, 0, 0);
    r->desc = text("");
    w.push_back(r);
    // A repeating appointment with deleted dates, as a book item carries it.
    r = item(0x86, 93, 6, 1, 1020, 1080);
    r->desc = text("Choir");
    r->reptype = 2;
    REPEAT rep = test::store().new_rep();
    rep->freq = 1;
    rep->days = 0x40;
    rep->month = -1;
    rep->y1 = 93, rep->m1 = 6, rep->d1 = 1, rep->y2 = 94, rep->m2 = 5, rep->d2 = 30;
    rep->ndeleted = 2;
    static const std::uint8_t deleted[8] = {93, 6, 8, 0x40, 93, 6, 15, 0x40};
    rep->deleted = deleted;
    r->repeat = rep;
    r->note = text("Sheet music");
    w.push_back(r);
    // A negative length, a late year byte, the last minute of a day.
    r = item(0x86, 200, 11, 30, 1439, 0);
    r->duration = -2;
    r->desc = text("Odd one");
    w.push_back(r);

    std::vector<std::string> want, got;
    std::string failure;
    round_trip(w, want, got, failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(cap.err,
              "WARNING: Length set to fit the appointment book:\nOdd one\n"
              "got to lookup procedure\n");  // and no warning of the reader
    EXPECT_EQ(got, want);
}

TEST(ReaderRoundTrip, RandomItems) {
    test::Captured cap;
    std::mt19937 rng(42);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto word = [&](int len) {
        std::string s;
        for (int k = 0; k < len; ++k) s += static_cast<char>(pick(1, 255));  // any byte but a NUL
        return s;
    };
    // The kinds the writer is given; a to-do's priority shares its bytes with
    // the start time, so a timed to-do cannot come back whole.
    const std::uint8_t states[] = {0x86, 0x87, 0x26, 0x14, 0x10, 0x81, 0x20, 0x00};
    std::vector<RECORD> w;
    for (int k = 0; k < 300; ++k) {
        RECORD r = item(states[pick(0, 7)], static_cast<std::uint8_t>(pick(0, 255)), pick(0, 11), pick(0, 30),
                        pick(-1, 1439), pick(-1, 1439));
        r->lead = static_cast<std::int16_t>(pick(-32768, 32767));
        r->duration = static_cast<std::int16_t>(pick(-32768, 32767));
        r->prio[0] = static_cast<char>(pick(0, 2) ? pick(0x21, 0x7E) : 0);
        r->prio[1] = static_cast<char>(pick(0, 2) ? pick(0x21, 0x7E) : 0);
        r->desc = text(word(pick(0, 60)));
        if (pick(0, 1)) r->location = text(word(pick(0, 40)));
        if (pick(0, 1)) r->note = text(word(pick(0, 200)));
        if (pick(0, 3) == 0) {
            r->reptype = static_cast<std::int8_t>(pick(2, 6));
            REPEAT rep = test::store().new_rep();
            rep->freq = static_cast<std::int8_t>(pick(-128, 127));
            rep->days = static_cast<std::int16_t>(pick(-32768, 32767));
            rep->month = static_cast<std::int16_t>(pick(-32768, 32767));
            rep->y1 = static_cast<std::int8_t>(pick(-128, 127));
            rep->d2 = static_cast<std::int8_t>(pick(-128, 127));
            rep->ndeleted = static_cast<std::uint8_t>(pick(0, 40));
            if (rep->ndeleted) {
                auto* block = static_cast<std::uint8_t*>(test::store().my_malloc(4u * rep->ndeleted));
                for (unsigned b = 0; b < 4u * rep->ndeleted; ++b) block[b] = static_cast<std::uint8_t>(pick(0, 255));
                rep->deleted = block;
            }
            r->repeat = rep;
        }
        w.push_back(r);
    }
    std::vector<std::string> want, got;
    std::string failure;
    round_trip(w, want, got, failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(cap.err, writer_warnings(w) + "got to lookup procedure\n");
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace velmorak

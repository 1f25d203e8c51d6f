// velmorak-dump --ics end to end: the bytes written for the palmtop's own
// book, and the way back: an export converted by velmorak gives the book's
// items again, and together with the book every one of them is found
// already present; a repeating item comes back as its occurrences.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/book_bytes.h"
#include "support/book_items.h"
#include "support/ics_runs.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string corpus = std::string(VELMORAK_CORPUS) + "/";
const std::string palmtop_book = corpus + "adb/palmtop-appt.adb";

// velmorak (or velmorak-dump) in zone `tz`, its clock at `when` when given.
RunOptions options(const std::string& tz, const std::string& when = "", bool dump = false) {
    RunOptions opts = when.empty() ? RunOptions{} : at_time(when);
    opts.tz = tz;
    if (dump) opts.program = VELMORAK_DUMP_BIN;
    return opts;
}

std::string created(int n) {
    return "got to lookup procedure\nCreated " + std::to_string(n) + " records in the output file.\n";
}

std::string eliminated_all(int n) {
    std::string r;
    for (int k = 0; k < n; ++k) r += "Eliminated duplicate record.\n";
    return r + "No non duplicate records to create.\n";
}

// A book copied into the scratch directory, last changed at `mtime`.
void copy_book(const ScratchDir& dir, const std::string& from, const std::string& name, time_t mtime) {
    dir.write(name, read_file(from));
    utimbuf times{mtime, mtime};
    ::utime(dir.file(name).c_str(), &times);
}

// The items of a book, each as its data part followed by its note text,
// in sorted order (items with equal keys may change places when a book is
// written again). Left out: the note number and the day-chain links, which
// depend on the place in the file, and the bytes 22 to 25 of a to-do that
// is not checked off, which mean nothing there (the palmtop leaves what it
// had; velmorak writes FF FF FF FF).
std::vector<std::string> item_bytes(const std::string& book) {
    std::map<int, std::string> notes;
    std::vector<std::string> data;
    for (std::size_t at = 4; at + 6 <= book.size();) {
        const int type = static_cast<unsigned char>(book[at]);
        const auto length = static_cast<std::size_t>(static_cast<std::uint16_t>(book_word(book, at + 2)));
        if (length < 6 || at + length > book.size()) break;
        const std::string part = book.substr(at + 6, length - 6);
        if (type == 9) notes[book_word(book, at + 4)] = part;
        if (type == 11) data.push_back(part);
        if (type == 31) break;
        at += length;
    }
    std::vector<std::string> items;
    for (std::string d : data) {
        const int note = book_word(d, 8);
        std::string item = d;
        item.replace(8, 6, 6, '.');
        const unsigned char state = static_cast<unsigned char>(d[14]);
        if ((state & 0x10) && !(state & 0x02)) item.replace(22, 4, 4, '.');
        item += "|note:" + (note >= 0 && notes.count(note) ? notes[note] : std::string("-"));
        items.push_back(item);
    }
    std::sort(items.begin(), items.end());
    return items;
}

// The round trip of one book: exported, converted alone it gives the same
// items; converted with the book every item is already present.
void round_trip(const ScratchDir& dir, const std::string& book, const std::string& tz, const std::string& when) {
    Result e = run({"--ics", book}, dir.path(), options(tz, when, true));
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "");
    dir.write("a.ics", e.out);
    const std::vector<std::string> items = item_bytes(dir.read(book));
    Result v = run({"a.ics", "NEW.ADB"}, dir.path(), options(tz, when));
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.err, created(static_cast<int>(items.size())));
    EXPECT_EQ(item_bytes(dir.read("NEW.ADB")), items);
    Result again = run({"a.ics", book, "AGAIN.ADB"}, dir.path(), options(tz, when));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, eliminated_all(static_cast<int>(items.size())));
    EXPECT_EQ(dir.read("AGAIN.ADB"), "");
}

TEST(DumpIcs, PalmtopBookRoundTrip) {
    SKIP_WITHOUT_LIBICAL();
    for (const char* tz : {"Europe/Berlin", "America/New_York", "UTC", "Nowhere/Land"}) {
        SCOPED_TRACE(tz);
        ScratchDir dir;
        copy_book(dir, palmtop_book, "APPT.ADB", 1704110400);
        round_trip(dir, "APPT.ADB", tz, "");
    }
}

// Books that velmorak made from the exports of the corpus, each with its
// clock set to about when the export was made, come back byte for byte.
TEST(DumpIcs, BooksMadeFromTheCorpusExports) {
    SKIP_WITHOUT_LIBICAL();
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
    const std::map<std::string, std::string> clock = {
        {"ms_timezones.ics", "2020-09-09 12:00:00"},    {"google-calendar-kiev-tz.ics", "2016-08-25 12:00:00"},
        {"Office-2012-owa.ics", "2020-10-15 12:00:00"}, {"termine.ics", "2013-08-01 12:00:00"},
        {"outlook12.ics", "2012-01-01 12:00:00"},
    };
    std::vector<std::string> exports = {std::string(VELMORAK_EXAMPLES) + "/calendar.csv",
                                        std::string(VELMORAK_EXAMPLES) + "/tasks.csv"};
    for (const char* folder : {"outlook-calendar", "outlook-tasks", "ics"}) {
        DIR* d = ::opendir((corpus + folder).c_str());
        ASSERT_NE(d, nullptr) << folder;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && (name.substr(name.size() - 4) == ".csv" || name.substr(name.size() - 4) == ".ics"))
                exports.push_back(corpus + folder + "/" + name);
        }
        ::closedir(d);
    }
    std::sort(exports.begin(), exports.end());
    int converted = 0;
    for (const std::string& path : exports) {
        const std::string name = path.substr(path.rfind('/') + 1);
        SCOPED_TRACE(name);
        const auto c = clock.find(name);
        const std::string when = c != clock.end() ? c->second : "2026-11-01 12:00:00";
        for (const char* tz : {"Europe/Berlin", "America/New_York"}) {
            SCOPED_TRACE(tz);
            ScratchDir dir;
            dir.write(name, read_file(path));
            Result made = run({name, "BOOK.ADB"}, dir.path(), options(tz, when));
            // Layouts that this velmorak does not read yet are not books.
            if (made.status != 0 || dir.read("BOOK.ADB").empty()) {
                EXPECT_EQ(made.err, "Unrecognized file format. Aborting.\n");
                continue;
            }
            ++converted;
            round_trip(dir, "BOOK.ADB", tz, when);
        }
    }
    EXPECT_GT(converted, 0);
}

// Every line of the palmtop's book as written under TZ=UTC, its fields as
// SOURCES.md describes them: 2 July 1993 9:00-10:00 with a 5-minute alarm,
// and so on. The UIDs are checked for their form and told apart.
TEST(DumpIcs, PalmtopBookBytes) {
    ScratchDir dir;
    copy_book(dir, palmtop_book, "APPT.ADB", 1704110400);  // 1 January 2024 12:00 UTC
    Result r = run({"--ics", "APPT.ADB"}, dir.path(), options("UTC", "", true));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> uids;
    // Each "UID:" line: sixteen lower-case hexadecimal digits and "@velmorak".
    for (std::size_t at = r.out.find("UID:"); at != std::string::npos; at = r.out.find("UID:", at + 4)) {
        const std::string uid = r.out.substr(at + 4, 16 + 9);
        const bool hex = uid.find_first_not_of("0123456789abcdef") == 16;
        if (hex && uid.substr(16) == "@velmorak" && r.out.compare(at + 4 + uid.size(), 2, "\r\n") == 0)
            uids.push_back(uid);
    }
    ASSERT_EQ(uids.size(), 6u) << r.out;
    EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), 6u);
    // A build without libical (the Windows one) has no zone data and writes
    // floating times.
    const std::string z = windows_build() || !built_with_libical ? "" : "Z";
    const std::string stamp = "DTSTAMP:20240101T120000Z\r\n";
    auto event = [&](int k, const std::string& start, const std::string& end, const std::string& body,
                     const std::string& state, int lead, const std::string& summary) {
        return "BEGIN:VEVENT\r\nUID:" + uids[k] + "\r\n" + stamp + "DTSTART:" + start + z + "\r\nDTEND:" + end + z +
               "\r\nSUMMARY:" + summary + "\r\n" + body + "X-VELMORAK-STATE:" + state +
               "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:" + summary + "\r\nTRIGGER:-PT" +
               std::to_string(lead) + "M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    };
    auto todo = [&](int k, const std::string& body) {
        return "BEGIN:VTODO\r\nUID:" + uids[k] + "\r\n" + stamp + body + "END:VTODO\r\n";
    };
    const std::string expected =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//velmorak//velmorak-dump//EN\r\nCALSCALE:GREGORIAN\r\n" +
        event(0, "19930702T090000", "19930702T100000", "", "87", 5, "Team meetup") +
        event(1, "19930702T170000", "19930702T180000", "DESCRIPTION:42 Harbour way\r\n", "87", 5, "Ring plumber") +
        event(2, "19930704T161500", "19930704T171500", "LOCATION:Elmsworth\r\n", "81", 10,
              "Collect the repaired bicycle") +
        todo(3,
             "DTSTART;VALUE=DATE:19930705\r\nSUMMARY:Buy lamp bulbs\r\nPRIORITY:1\r\nX-VELMORAK-STATE:14\r\n"
             "X-VELMORAK-PRIORITY:1\r\n") +
        todo(4,
             "DTSTART;VALUE=DATE:19930705\r\nDUE;VALUE=DATE:19930805\r\nSUMMARY:Renew library card\r\n"
             "PRIORITY:2\r\nX-VELMORAK-STATE:14\r\nX-VELMORAK-PRIORITY:2\r\n") +
        todo(5,
             "DTSTART;VALUE=DATE:19930707\r\nSUMMARY:Water orchids\r\nPRIORITY:1\r\nX-VELMORAK-STATE:10\r\n"
             "X-VELMORAK-PRIORITY:1\r\n") +
        "END:VCALENDAR\r\n";
    EXPECT_EQ(r.out, expected);

    // The same book anywhere else, exported again, keeps its UIDs.
    copy_book(dir, palmtop_book, "COPY.ADB", 1704110400);
    Result again = run({"--ics", "COPY.ADB"}, dir.path(), options("UTC", "", true));
    EXPECT_EQ(again.out, r.out);
}

using book_bytes::Bytes;
using book_bytes::Data;

// A book of three items: a one-off appointment on 1 March 2024, every other
// Monday from 4 March to 24 June 2024 at 10:00 but not on 18 March, and a
// weekly item on Tuesdays whose first date is a Monday, 1 April 2024.
std::string repeating_book() {
    using namespace book_bytes;
    Data single;
    single.day = 0;
    single.desc = "Dentist";
    const Data weekly = team_call_every_other_monday();
    Data odd = weekly;
    odd.month = 3;
    odd.day = 0;
    odd.desc = "Choir";
    odd.repeat = Bytes{1} + word(0x04) + word(0) + Bytes{124, 3, 0, 124, 3, 29, 0};
    Bytes b = signature + dbheader() + data_record(single, 2, 0) + data_record(weekly, 2, 1) + data_record(odd, 2, 2) +
              lookup();
    return std::string(b.begin(), b.end());
}

std::vector<std::string> dates_of(const std::string& book) {
    std::vector<std::string> out;
    for (const BookItem& i : items_of(book))
        out.push_back(i.desc + " " + std::to_string(1900 + i.year) + "-" + std::to_string(i.month + 1) + "-" +
                      std::to_string(i.day + 1) + " " + std::to_string(i.stime));
    return out;
}

TEST(DumpIcs, RepeatsComeBackAsOccurrences) {
    SKIP_WITHOUT_LIBICAL();
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed (.ci/run installs it)";
    ScratchDir dir;
    dir.write("REP.ADB", repeating_book());
    const std::string when = "2024-03-01 12:00:00";
    Result e = run({"--ics", "REP.ADB"}, dir.path(), options("Europe/Berlin", when, true));
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "WARNING: Repeat written as its occurrences:\nChoir\n");
    EXPECT_NE(e.out.find("\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO;UNTIL=20240624T215959Z\r\n"
                         "EXDATE;TZID=Europe/Berlin:20240318T100000\r\n"),
              std::string::npos)
        << e.out;
    dir.write("a.ics", e.out);
    Result v = run({"a.ics", "REP.ADB", "NEW.ADB"}, dir.path(), options("Europe/Berlin", when));
    EXPECT_EQ(v.status, 0);
    // The one-off item and the first Monday are the book's own records.
    EXPECT_EQ(v.err, "Eliminated duplicate record.\nEliminated duplicate record.\n" + created(12));
    EXPECT_EQ(
        dates_of(dir.read("NEW.ADB")),
        (std::vector<std::string>{"Team call 2024-4-1 600", "Choir 2024-4-2 600", "Choir 2024-4-9 600",
                                  "Team call 2024-4-15 600", "Choir 2024-4-16 600", "Choir 2024-4-23 600",
                                  "Team call 2024-4-29 600", "Choir 2024-4-30 600", "Team call 2024-5-13 600",
                                  "Team call 2024-5-27 600", "Team call 2024-6-10 600", "Team call 2024-6-24 600"}));
}

}  // namespace
}  // namespace velmorak::test

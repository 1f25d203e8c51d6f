// The items of the run: one record per calendar item, whether it came from a
// row of an Outlook export or from a data record of a palmtop appointment
// book, the repeat descriptions and notes of book items, the three lists that
// hold everything read, and the chronological key that orders them.
//
// Everything here lives as long as the Store that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmorak {

// Bits of the state byte, as the appointment book stores it.
constexpr std::uint8_t state_timed = 0x80;        // start, end and lead are meaningful
constexpr std::uint8_t state_event = 0x20;        // all-day event
constexpr std::uint8_t state_todo = 0x10;         // to-do; the priority is meaningful
constexpr std::uint8_t state_alarm = 0x01;        // alarm set
constexpr std::uint8_t state_checked_off = 0x02;  // a to-do: checked off
// The whole values that items from an export carry.
constexpr std::uint8_t state_appointment = 0x86;
constexpr std::uint8_t state_appointment_alarm = 0x87;
constexpr std::uint8_t state_all_day = 0x26;
constexpr std::uint8_t state_csv_todo = 0x14;

// Repeat type of an item that does not repeat.
constexpr std::int8_t reptype_none = 1;

struct rep_desc {
    std::int8_t freq = 0;
    std::int16_t days = 0;
    std::int16_t month = 0;
    std::int8_t y1 = 0, m1 = 0, d1 = 0;     // first date of the repetition
    std::int8_t y2 = 0, m2 = 0, d2 = 0;     // last date of the repetition
    std::uint8_t ndeleted = 0;              // count of 4-byte deleted-date entries
    const std::uint8_t* deleted = nullptr;  // ndeleted * 4 bytes, or null
};
using REPEAT = rep_desc*;

// A million of these may be alive at once: the fields are laid out without
// gaps (72 bytes where pointers take 8).
struct rec_desc {
    std::int8_t dupe;        // 1 once matched as a duplicate
    std::int8_t reptype;     // 1: does not repeat
    std::uint8_t state;      // kind and flag bits, see state_* above
    std::int8_t deleted;     // a book record's status byte when not 0 or 2
    std::int32_t timestamp;  // chronological key
    const char* desc;        // description
    const char* location;    // null: none
    const char* category;    // null: none (book items only)
    std::uint8_t year;       // years since 1900 (the book holds 0 to 199)
    std::int8_t month;       // 0 = January
    std::int8_t day;         // day of the month minus one
    std::int16_t stime;      // start, minutes after midnight; -1 all-day event
    std::int16_t etime;      // end, minutes after midnight; -1 all-day event;
                             // a checked-off to-do: see check_off_date()
    std::int16_t duration;   // length in calendar days
    char prio[2];            // priority characters of a to-do
    std::int16_t lead;       // alarm lead, minutes before the start
    std::int16_t notenum;    // note record number in its book; -1: none
    const char* note;        // note text; null: none
    REPEAT repeat;           // repeat description of a repeating book item
    rec_desc* next;
};
using RECORD = rec_desc*;

struct note_desc {
    std::int16_t num;  // record number of the note record in its book
    const char* note;  // its text
    note_desc* next;
};
using NOTE = note_desc*;

// The items, texts and notes of one run (or of one book that velmorak-dump
// lists, or of one input of a test): the three lists that hold everything
// read, and the memory that it all lives in. Items, texts and notes are
// allocated from arenas and never freed one by one, so a text may be shared
// by two owners (a book item and its note node, or every bare empty field of
// an export); everything lives as long as the Store.
class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The items read from exports, the items read from books (all books
    // together), and the note records of the books. Each grows at its head.
    RECORD cal_records = nullptr;
    // The first item put into cal_records while it was empty: the list's
    // last, or null. A run that reads on two threads joins lists by it.
    RECORD first_cal = nullptr;
    RECORD adb_records = nullptr;
    NOTE notes = nullptr;

    // Every allocation of the run's items and texts. Never returns null:
    // when the memory is exhausted the run ends with the out-of-memory
    // report.
    void* my_malloc(std::size_t size);

    // Copies `len` bytes of `text` into the arena and adds the terminating
    // NUL.
    const char* store_text(const char* text, std::size_t len);

    // The same for a text of an export or an iCalendar file, which becomes
    // a text of the appointment book: the book cannot hold the byte 0xFF
    // (the no-break space of code page 850, in which Outlook exports
    // arrive), so a blank takes its place.
    const char* store_new_text(const char* text, std::size_t len);

    // A new item with the values of an empty item, at the head of *list.
    RECORD new_rec(RECORD* list);
    // A new, empty repeat description, linked nowhere.
    REPEAT new_rep();

    // Takes over the memory of `other`: its items and texts live as long as
    // this store from then on (an export read in pieces, each into a store
    // of its own, joins them so). Its lists are left to the caller.
    void adopt(Store& other);

private:
    struct Arenas;
    std::unique_ptr<Arenas> arenas_;  // where the items and texts are
};

// A book's text byte as the texts of exports have it: 0xFF as a blank.
constexpr unsigned char ff_as_blank(unsigned char c) { return c == 0xFF ? 0x20 : c; }

// The chronological key: minutes, counting every month as 31 days.
constexpr std::int32_t timestamp_of(std::uint8_t year, std::int8_t month, std::int8_t day, std::int16_t stime) {
    return stime + day * 1440 + month * 44640 + std::int32_t{year} * 535680;
}

// A checked-off to-do keeps its check-off date where an appointment keeps
// its end time and alarm lead, as the palmtop's record does: the words of
// `etime` and `lead` are the record's bytes 22 to 25, year since 1900, month
// 0-11, day of the month minus one, and a zero byte.
struct CheckOff {
    std::uint8_t year;   // years since 1900
    std::uint8_t month;  // 0 = January
    std::uint8_t day;    // day of the month minus one
};
inline void set_check_off(RECORD r, CheckOff d) {
    r->state |= state_checked_off;
    r->etime = static_cast<std::int16_t>(d.year | d.month << 8);
    r->lead = d.day;
}
inline CheckOff check_off_date(const rec_desc* r) {
    const auto e = static_cast<std::uint16_t>(r->etime);
    return {static_cast<std::uint8_t>(e & 0xFF), static_cast<std::uint8_t>(e >> 8),
            static_cast<std::uint8_t>(r->lead & 0xFF)};
}

// 1 when the first n characters of both texts agree without regard to case;
// 0 when a pair differs or either text ends first. n = 0 gives 1.
int my_strncasecmp(const char* s1, const char* s2, std::size_t n);

}  // namespace velmorak

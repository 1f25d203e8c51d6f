// The appointment-book database file (.ADB) of the HP 100LX/200LX, as far as
// the converter reads and writes it. One definition for the reader and the
// writer.
//
// A book is a 4-byte signature followed by records back to back, with no gap
// or filler. Every word is 16 bits, low byte first; signed values are two's
// complement, and FF FF stands for "none" in note numbers and times.
//
//   signature      68 63 44 00  ("hcD" and a NUL)
//   record header  6 bytes, at the start of every record:
//                    0     type (see rec_* below)
//                    1     status byte
//                    2-3   record length, these 6 bytes included
//                    4-5   record number
//
//   database header record (type 0), data part of 19 bytes:
//                    0-1   release 0x0102 (02 01)
//                    2     kind byte: '2' (0x32) for an appointment book
//                    3-5   00 00 00
//                    6-7   record count: every record before the lookup
//                          record, this header, the data and the note
//                          records
//                    8-18  zero
//
//   data record (type 11), one calendar item; offsets in its data part:
//                    0-1   data size (record length - 6)
//                    2-3   offset of the category text
//                    4-5   offset of the location text
//                    6-7   offset of the repeat block
//                    8-9   record number of its note record, FF FF for none
//                    10-13 day-chain links (FF FF FF FF when written)
//                    14    state bits (0x80 timed, 0x20 all day, 0x10 to-do,
//                          0x01 alarm)
//                    15    year - 1900
//                    16    month, 0 = January
//                    17    day of the month - 1
//                    18-19 start time in minutes; a to-do: two priority bytes
//                    20-21 length in days
//                    22-23 end time in minutes; a checked-off to-do (state
//                          0x02): the check-off year - 1900, month 0-11
//                    24-25 alarm lead in minutes; a checked-off to-do: the
//                          check-off day of the month - 1, and a zero byte
//                    26    repeat type, 1 = does not repeat
//                    27    description, NUL-terminated; then the category and
//                          the location texts, each NUL-terminated; then the
//                          repeat block when the item repeats
//
//   repeat block:    0     frequency
//                    1-2   days
//                    3-4   month
//                    5-10  first year, month, day; last year, month, day
//                    11    n, the number of deleted dates
//                    12    n entries of 4 bytes
//
//   note record (type 9): the note text, without a NUL.
//   lookup record (type 31): the palmtop's index of all records; always the
//   last record. A book that the palmtop has closed follows it with a 64-byte
//   table that has no record header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmorak::adb {

constexpr std::uint8_t signature[4] = {0x68, 0x63, 0x44, 0x00};
constexpr std::size_t signature_size = 4;
constexpr std::size_t header_size = 6;  // every record's header

// Offsets in the record header.
constexpr std::size_t hdr_type = 0;
constexpr std::size_t hdr_status = 1;
constexpr std::size_t hdr_length = 2;  // word
constexpr std::size_t hdr_number = 4;  // word

// Record types.
constexpr std::uint8_t rec_dbheader = 0;
constexpr std::uint8_t rec_note = 9;
constexpr std::uint8_t rec_data = 11;
constexpr std::uint8_t rec_lookup = 31;

// Status bytes that the writer puts on its records. The palmtop's own books
// carry 0 on the header: 1 would mark it as a deleted record.
constexpr std::uint8_t status_header = 0;
constexpr std::uint8_t status_data = 2;
constexpr std::uint8_t status_note = 0;
constexpr std::uint8_t status_lookup = 0;
// A data record's status byte: 0, or 2 (status_data) when it changed since
// the last backup, are the ordinary ones; bit 0 marks a record deleted on
// the palmtop.
constexpr std::uint8_t status_unchanged = 0;
constexpr std::uint8_t status_deleted = 0x01;

// Database header record.
constexpr std::size_t dbheader_data_size = 19;
constexpr std::size_t dbheader_release = 0;  // word: database release 0x0102
constexpr std::size_t dbheader_kind = 2;
constexpr std::size_t dbheader_count = 6;
constexpr std::uint16_t release_version = 0x0102;
constexpr std::uint8_t kind_appointment_book = 0x32;

// Data record offsets.
constexpr std::size_t off_data_size = 0;
constexpr std::size_t off_category = 2;
constexpr std::size_t off_location = 4;
constexpr std::size_t off_repeat = 6;
constexpr std::size_t off_notenum = 8;
constexpr std::size_t off_links = 10;
constexpr std::size_t off_state = 14;
constexpr std::size_t off_year = 15;
constexpr std::size_t off_month = 16;
constexpr std::size_t off_day = 17;
constexpr std::size_t off_stime = 18;  // a to-do's two priority bytes
constexpr std::size_t off_duration = 20;
constexpr std::size_t off_etime = 22;
constexpr std::size_t off_lead = 24;
constexpr std::size_t off_checkoff = 22;  // a to-do's check-off date
constexpr std::size_t off_reptype = 26;
constexpr std::size_t off_desc = 27;
constexpr std::size_t data_fixed_size = 27;

// Repeat types (off_reptype); repeat_once is records' reptype_none.
constexpr std::int8_t repeat_once = 1;
constexpr std::int8_t repeat_daily = 2;
constexpr std::int8_t repeat_weekly = 4;
constexpr std::int8_t repeat_monthly = 8;
constexpr std::int8_t repeat_yearly = 16;
constexpr std::int8_t repeat_custom = 32;

// Repeat block.
constexpr std::size_t repeat_fixed_size = 12;
constexpr std::size_t repeat_entry_size = 4;
constexpr std::size_t rep_freq = 0;
constexpr std::size_t rep_days = 1;
constexpr std::size_t rep_month = 3;
constexpr std::size_t rep_dates = 5;
constexpr std::size_t rep_ndeleted = 11;

constexpr std::uint16_t none = 0xFFFF;

// Limits. The reader takes records up to 32773 bytes (data parts up to
// 32767); the writer's data records hold at most 1024 bytes of data (only a
// repeat block of more than 245 deleted dates, which no export item has, takes
// a record beyond that).
constexpr std::size_t max_record_length = 32773;
constexpr std::size_t max_data_part = 1024;
constexpr std::size_t max_note_text = 32767;
// What the palmtop's appointment book takes of an appointment or all-day
// event: an alarm 0 to 1439 minutes (a day less a minute) before the start,
// and a length of 0 to 98 days after the start date. A to-do's length, the
// days to its due date, is not bound so.
constexpr std::int16_t max_lead = 1439;
constexpr std::int16_t max_length_days = 98;
// Record numbers and the header's count are signed words, and the count
// includes the header itself: a book holds at most 32766 data and note
// records together.
constexpr int max_records = 32766;

// Explicit little-endian words on bytes; the host's byte order never matters.
constexpr std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
constexpr std::int16_t get16s(const std::uint8_t* p) { return static_cast<std::int16_t>(get16(p)); }
constexpr void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void put16s(std::uint8_t* p, std::int16_t v) { put16(p, static_cast<std::uint16_t>(v)); }

}  // namespace velmorak::adb

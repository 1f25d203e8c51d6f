// Appointment books built byte by byte for tests: the signature, record
// headers, the database header, note, data and lookup records, with the
// fields of a data record laid out as the palmtop lays them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorak::test::book_bytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes word(unsigned v) {
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)};
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes zeros(std::size_t n) { return Bytes(n, 0); }

const Bytes signature = {0x68, 0x63, 0x44, 0x00};  // "hcD" and a NUL

// A record header with any length, also a wrong one.
inline Bytes header(std::uint8_t type, std::uint8_t status, unsigned length, unsigned number) {
    return Bytes{type, status} + word(length) + word(number);
}
// A whole record: header and data part, with the length that fits.
inline Bytes record(std::uint8_t type, std::uint8_t status, unsigned number, const Bytes& data) {
    return header(type, status, static_cast<unsigned>(data.size() + 6), number) + data;
}

// Database header record of an appointment book.
inline Bytes dbheader(std::uint8_t kind = 0x32) {
    Bytes data = Bytes{0x02, 0x01,  // fixed
                       kind,        // kind byte: '2' for an appointment book
                       0x00}        // fixed
                 + word(0)          // fixed
                 + word(2)          // record count
                 + zeros(11);       // fixed
    return record(0, 1, 0, data);
}
inline Bytes note_record(unsigned number, const std::string& s) { return record(9, 0, number, text(s)); }
inline Bytes lookup() { return record(31, 0, 0, zeros(8)); }

// The fields of a data record's data part, laid out as the palmtop does.
struct Data {
    std::uint8_t state = 0x86;  // timed appointment
    std::uint8_t year = 124;    // 2024
    std::uint8_t month = 2;     // March
    std::uint8_t day = 14;      // the 15th
    unsigned w18 = 570;         // start 9:30, or a to-do's two priority bytes
    unsigned days = 0;          // length in days
    unsigned w22 = 630;         // end 10:30
    unsigned w24 = 0;           // alarm lead in minutes
    std::uint8_t reptype = 1;   // does not repeat
    unsigned notenum = 0xFFFF;  // no note
    std::string desc = "Hello";
    std::string category;
    std::string location;
    Bytes repeat;                    // repeat block, after the location
    std::optional<unsigned> cat_at;  // offsets other than the ones that fit
    std::optional<unsigned> loc_at;
    std::optional<unsigned> rep_at;
};

inline Bytes data_part(const Data& d) {
    unsigned cat = static_cast<unsigned>(27 + d.desc.size() + 1);
    unsigned loc = static_cast<unsigned>(cat + d.category.size() + 1);
    unsigned rep = static_cast<unsigned>(loc + d.location.size() + 1);
    unsigned size = static_cast<unsigned>(rep + d.repeat.size());
    return word(size)                       // 0  data size
           + word(d.cat_at.value_or(cat))   // 2  offset of the category
           + word(d.loc_at.value_or(loc))   // 4  offset of the location
           + word(d.rep_at.value_or(rep))   // 6  offset of the repeat block
           + word(d.notenum)                // 8  note record number
           + Bytes{0xFF, 0xFF, 0xFF, 0xFF}  // 10 day-chain links
           + Bytes{d.state,                 // 14 state bits
                   d.year, d.month, d.day}  // 15 date
           + word(d.w18)                    // 18 start time / priority
           + word(d.days)                   // 20 length in days
           + word(d.w22)                    // 22 end time
           + word(d.w24)                    // 24 alarm lead
           + Bytes{d.reptype}               // 26 repeat type
           + text(d.desc) + zeros(1)        // 27 description
           + text(d.category) + zeros(1)    //    category
           + text(d.location) + zeros(1)    //    location
           + d.repeat;                      //    repeat block
}

// Every other Monday from 4 March to 24 June 2024, 10:00 to 11:00, not on
// 18 March: a weekly repeat with a deleted date.
inline Data team_call_every_other_monday() {
    Data weekly;
    weekly.day = 3;
    weekly.w18 = 600;
    weekly.w22 = 660;
    weekly.reptype = 4;
    weekly.desc = "Team call";
    weekly.repeat = Bytes{2} + word(0x02) + word(0) + Bytes{124, 2, 3, 124, 5, 23, 1} + Bytes{124, 2, 17, 0};
    return weekly;
}
inline Bytes data_record(const Data& d, std::uint8_t status = 2, unsigned number = 0) {
    return record(11, status, number, data_part(d));
}

}  // namespace velmorak::test::book_bytes

// velmorak-dump --ics: a palmtop appointment book as an iCalendar file
// (RFC 5545) for Google Calendar, Outlook, Apple Calendar and Thunderbird.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dump/dump.h"

namespace velmorak::dump {

// The zone the times of an export are written in. The book holds the
// palmtop's local times; TZ names the zone they belong to.
struct IcsZone {
    enum class Kind { floating, utc, named } kind = Kind::floating;
    std::string name;                    // named: the TZID
    std::vector<std::string> vtimezone;  // named: its VTIMEZONE, a content line each
};

// The zone that TZ names: UTC, a zone that the zone data knows (it gets a
// VTIMEZONE), or floating times when TZ is not set or names no known zone.
IcsZone ics_zone_from_environment();

// A text value as RFC 5545 writes it: backslash, semicolon, comma and line
// breaks escaped; control characters other than the tab left out.
std::string ics_text(std::string_view utf8);

// One content line with its CR LF, folded so that no line is longer than 75
// octets (a UTF-8 character is never split).
std::string ics_line(std::string_view content);

// When the book was last changed (its file's modification time, seconds
// since 1970 UTC), the revision time that DTSTAMP gives; the current time
// when the file tells none.
std::int64_t book_revision_time(const std::string& path);

class IcsExport {
public:
    // `today`: the day number around which a repeat that RRULE cannot
    // express is written out as its occurrences.
    IcsExport(IcsZone zone, std::int32_t today);

    // The calendar's first lines, with the VTIMEZONE of a named zone.
    std::string begin() const;
    // The components of one book's items, in the book's order. Items that
    // cannot be exported and repeats written as occurrences are warned of.
    std::string book(const Book& book, std::int64_t revision) const;
    std::string end() const;

private:
    IcsZone zone_;
    std::int32_t today_;
};

}  // namespace velmorak::dump

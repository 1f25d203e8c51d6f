/*
 * Walks a book from its signature to the lookup record, one record at a time, and collects a line
 * of text for each broken rule instead of stopping at the first. Two faults do end the walk early:
 * a missing signature, and a length that leaves no way to find the next record. The header's count
 * is kept from the first record and compared once the walk is over.
 */
#include "support/book_check.h"

#include <cstdint>
#include <cstring>

namespace velmorak::test {

namespace {

// Low byte first: 0x3A 0x02 gives 58 + 2 * 256 = 570. The casts keep bytes above 0x7F from turning
// negative. Nothing is bounds-checked here, so the caller must know that at + 1 lies inside b.
unsigned word(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::string where(int number, std::size_t at) {
    return "record " + std::to_string(number) + " at byte " + std::to_string(at) + ": ";
}

// The NUL-terminated text at `off` of a data record's data part.
void check_text(const std::string& data, unsigned off, const char* what, const std::string& at,
                std::vector<std::string>& faults) {
    if (off >= data.size()) {
        faults.push_back(at + what + " offset " + std::to_string(off) + " outside the record");
        return;
    }
    const std::size_t end = data.find('\0', off);
    if (end == std::string::npos) {
        faults.push_back(at + what + " without its NUL");
        return;
    }
    // A missing 0xFF gives npos, which is never below end; one behind the NUL belongs to a later
    // field and is not counted against this text.
    if (data.find('\xFF', off) < end) faults.push_back(at + what + " holds 0xFF");
}

}  // namespace

std::vector<std::string> book_faults(const std::string& b) {
    std::vector<std::string> faults;
    if (b.size() < 4 || std::memcmp(b.data(), "hcD\0", 4) != 0) return {"no signature"};
    std::size_t at = 4;
    int records = 0;  // before the lookup record
    // Stays -1 when the header's data is too short to hold a count, so the final comparison fails
    // for any book.
    long count = -1;  // the header's count
    bool lookup = false;
    while (at + 6 <= b.size()) {
        const int type = static_cast<unsigned char>(b[at]);
        const int status = static_cast<unsigned char>(b[at + 1]);
        const std::size_t length = word(b, at + 2);
        const std::string here = where(records, at);
        // The length includes the 6 header bytes. A smaller one would wrap in length - 6 below,
        // and zero would keep the loop on the same record.
        if (length < 6 || at + length > b.size()) {
            faults.push_back(here + "length " + std::to_string(length) + " runs past the end");
            return faults;
        }
        const std::string data = b.substr(at + 6, length - 6);
        if (records == 0) {
            if (type != 0) faults.push_back(here + "the first record is not the database header");
            if (status != 0) faults.push_back(here + "header status " + std::to_string(status) + ", not 0");
            if (data.size() >= 8) count = static_cast<std::int16_t>(word(data, 6));
        }
        // Leaves before the increment, so the lookup record is not counted, and bytes behind it
        // are not looked at.
        if (type == 31) {
            lookup = true;
            break;
        }
        if (type == 11) {
            // The fixed fields fill bytes 0 to 26; this check keeps the reads below, up to the
            // word at 24, in range.
            if (data.size() < 27) {
                faults.push_back(here + "data record of " + std::to_string(data.size()) + " bytes");
            } else {
                check_text(data, 27, "description", here, faults);
                check_text(data, word(data, 2), "category", here, faults);
                check_text(data, word(data, 4), "location", here, faults);
                const int state = static_cast<unsigned char>(data[14]);
                if (!(state & 0x10)) {  // not a to-do
                    // Read unsigned, so a negative value such as 0xFFFF becomes 65535 and the
                    // upper bounds catch it too.
                    const unsigned days = word(data, 20), lead = word(data, 24);
                    if (days > 98) faults.push_back(here + "length " + std::to_string(days) + " days, above 98");
                    if (lead > 1439) faults.push_back(here + "alarm lead " + std::to_string(lead) + ", above 1439");
                }
            }
        }
        if (type == 9) {
            if (data.find('\0') != std::string::npos) faults.push_back(here + "note holds 0x00");
            if (data.find('\xFF') != std::string::npos) faults.push_back(here + "note holds 0xFF");
        }
        ++records;
        at += length;
    }
    if (!lookup) faults.push_back("no lookup record");
    if (count != records)
        faults.push_back("header counts " + std::to_string(count) + " records, the book has " +
                         std::to_string(records) + " before the lookup record");
    return faults;
}

}  // namespace velmorak::test

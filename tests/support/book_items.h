// The items of a book that velmorak wrote, read back from its bytes for
// end-to-end tests that check fields as the palmtop will see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmorak::test {

// The data records of a written book, as far as these tests look at them:
// after the 4-byte signature each record has a 6-byte header (type, status,
// length, number); a data record (type 11) holds the state at data offset
// 14, the date at 15 to 17, start, length and end words at 18, 20 and 22,
// the lead word at 24 (a checked-off to-do: its check-off date in bytes 22
// to 24), and its description, category and location from offset 27 on; a
// note record (type 9) right behind it holds its note.
struct BookItem {
    int state, year, month, day, stime, duration, etime;
    std::string desc;
    int lead = 0;
    std::string location;
    std::string note;
    int checkoff[3] = {0, 0, 0};  // bytes 22 to 24
};

inline int book_word(const std::string& b, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::vector<BookItem> items_of(const std::string& book) {
    std::vector<BookItem> items;
    for (std::size_t at = 4; at + 6 <= book.size();) {
        const int type = static_cast<unsigned char>(book[at]);
        const auto length = static_cast<std::size_t>(static_cast<std::uint16_t>(book_word(book, at + 2)));
        if (length < 6 || at + length > book.size()) break;
        const std::string data = book.substr(at + 6, length - 6);
        if (type == 11) {
            items.push_back(BookItem{static_cast<unsigned char>(data[14]), static_cast<unsigned char>(data[15]),
                                     data[16], data[17], book_word(data, 18), book_word(data, 20), book_word(data, 22),
                                     data.c_str() + 27});
            BookItem& it = items.back();
            it.lead = book_word(data, 24);
            const auto location = static_cast<std::size_t>(static_cast<std::uint16_t>(book_word(data, 4)));
            if (location < data.size()) it.location = data.c_str() + location;
            for (int k = 0; k < 3; ++k)
                it.checkoff[k] = static_cast<unsigned char>(data[22 + static_cast<std::size_t>(k)]);
        }
        if (type == 9 && !items.empty()) items.back().note = data;
        if (type == 31) break;
        at += length;
    }
    return items;
}

}  // namespace velmorak::test

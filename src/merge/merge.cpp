// Leaving out the export items that a book already holds, and writing the
// rest as a new appointment book.
//
// An export item is already in a book when some book item has the same state
// byte, the same chronological key, and a description that (without regard
// to case) is the beginning of the export item's description. Of several such
// book items the first in the order of the books' list counts. Instead of
// comparing every export item with every book item, the book items are
// ordered by key, keeping the list order among equal keys, so the first match
// found among those of one key is the one a walk over the list would find;
// and since the export items come in key order, the place of each one's key
// is found by going on from the place of the one before.
#include "merge/merge.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adb/format.h"
#include "adb/writer.h"
#include "platform/console.h"
#include "platform/error.h"
#include "records/record.h"

namespace velmorak {

namespace {

const char* text_or_empty(const char* s) { return s ? s : ""; }

// The book item's whole description begins the export item's description,
// letters compared without regard to case: my_strncasecmp over the length
// of the book's description, in one pass that stops at the first difference.
// A book's 0xFF (a no-break space, which the texts of exports hold as a
// blank) counts as a blank.
bool same_description(const char* book, const char* cal) {
    // A book's copy of an export item mostly holds the very same bytes;
    // letters are folded only from the first byte that differs.
    while (*book && *book == *cal) {
        ++book;
        ++cal;
    }
    for (;; ++book, ++cal) {
        unsigned char a = ff_as_blank(static_cast<unsigned char>(*book));
        if (a == 0) return true;
        unsigned char b = static_cast<unsigned char>(*cal);
        if (b == 0) return false;
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b) return false;
    }
}

// The same kind and flags. Whether a to-do is checked off does not count:
// a task done on one side and open on the other is the same to-do. For
// appointments that bit means something else, and it counts.
bool same_state(std::uint8_t book, std::uint8_t cal) {
    if (book & cal & state_todo) return (book & ~state_checked_off) == (cal & ~state_checked_off);
    return book == cal;
}

// How many items ahead a pass over the export items asks for the item, and
// for its description, to be fetched into the cache.
constexpr std::size_t item_ahead = 16;
constexpr std::size_t text_ahead = 8;

void prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// "Eliminated duplicate record." for each match, printed a block of lines at
// a time: nothing else is printed while the matches are looked for, so the
// message stream holds the same bytes, without a million calls for them.
class EliminatedLines {
public:
    ~EliminatedLines() {
        try {
            flush();
        } catch (...) {
            // Only while an error already ends the run.
        }
    }
    void add() {
        if (++pending_ == per_block) flush();
    }
    void flush() {
        if (pending_ == 0) return;
        if (block_.empty())
            for (std::size_t k = 0; k < per_block; ++k) block_ += line;
        err_write(std::string_view(block_).substr(0, pending_ * (sizeof line - 1)));
        pending_ = 0;
    }

private:
    static constexpr char line[] = "Eliminated duplicate record.\n";
    static constexpr std::size_t per_block = 2048;
    std::size_t pending_ = 0;
    std::string block_;  // per_block lines, made at the first flush
};

// The search over order[begin, end): every export item that a book item
// matches is marked, and the book item that matched it first; `matched` is
// called for each of them, `unmatched` with each of the others, in order.
template <class Matched, class Unmatched>
void search(const std::vector<RECORD>& order, std::size_t begin, std::size_t end, const BookIndex& index,
            Matched matched, Unmatched unmatched) {
    auto below = [](const BookEntry& e, std::int32_t key) { return e.timestamp < key; };
    // The items come in key order, so the place of one item's key is found
    // by going on from the place of the one before.
    std::size_t at = 0;
    std::int32_t last = 0;
    bool first = true;
    for (std::size_t i = begin; i < end; ++i) {
        if (i + item_ahead < end) prefetch(order[i + item_ahead]);
        if (i + text_ahead < end) prefetch(order[i + text_ahead]->desc);
        RECORD cal = order[i];
        const std::int32_t key = cal->timestamp;
        const char* desc = text_or_empty(cal->desc);
        if (first || key < last)
            at = static_cast<std::size_t>(std::lower_bound(index.begin(), index.end(), key, below) - index.begin());
        else
            while (at < index.size() && index[at].timestamp < key) ++at;
        first = false;
        last = key;
        for (std::size_t k = at; k < index.size() && index[k].timestamp == key; ++k) {
            if (same_state(index[k].state, cal->state) && same_description(index[k].desc, desc)) {
                matched();
                cal->dupe = 1;
                index[k].rec->dupe = 1;
                break;
            }
        }
        if (!cal->dupe) unmatched(cal);
    }
}

// The search over all of `order`; `kept` receives the export items left to
// write, in order.
void mark_duplicates(const std::vector<RECORD>& order, const BookIndex& index, std::vector<RECORD>& kept) {
    EliminatedLines eliminated;
    search(
        order, 0, order.size(), index, [&] { eliminated.add(); },
        [&](RECORD cal) {
            // Should the memory run out here, the lines so far come first.
            try {
                kept.push_back(cal);
            } catch (...) {
                eliminated.flush();
                throw;
            }
        });
}

// The same search as mark_duplicates by `threads` threads at once, each over
// a part of `order`, in key order as it is: the parts are cut between two
// keys, so a book item is only ever looked at by one of them. The lines of
// the matches are the same lines in any order. False, having changed
// nothing, when the room for the items kept cannot be had.
bool mark_duplicates_at_once(const std::vector<RECORD>& order, const BookIndex& index, std::vector<RECORD>& kept,
                             unsigned threads) {
    const std::size_t n = order.size();
    std::vector<std::size_t> cut{0};
    for (unsigned t = 1; t < threads; ++t) {
        std::size_t c = std::max(cut.back(), n / threads * t);
        while (c > 0 && c < n && order[c]->timestamp == order[c - 1]->timestamp) ++c;
        cut.push_back(c);
    }
    cut.push_back(n);
    std::vector<std::vector<RECORD>> parts(threads);
    std::vector<std::size_t> matched(threads, 0);
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 0; t < threads; ++t) parts[t].reserve(cut[t + 1] - cut[t]);
        kept.reserve(n);
        helpers.reserve(threads);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The room for every part's items is there: nothing below can fail.
    // Each thread counts and collects in its own variables, handed over at
    // the end: the counts side by side in one vector would share a cache
    // line between threads at every match.
    const auto search_part = [&](unsigned t) {
        std::size_t count = 0;
        std::vector<RECORD> mine = std::move(parts[t]);
        search(
            order, cut[t], cut[t + 1], index, [&] { ++count; }, [&](RECORD cal) { mine.push_back(cal); });
        parts[t] = std::move(mine);
        matched[t] = count;
    };
    unsigned started = 1;
    for (; started < threads; ++started) {
        const unsigned t = started;
        try {
            helpers.emplace_back([&, t] { search_part(t); });
        } catch (...) {
            break;  // no thread to be had
        }
    }
    // The parts that got no thread of their own are searched here.
    search_part(0);
    for (unsigned t = started; t < threads; ++t) search_part(t);
    for (std::thread& h : helpers) h.join();
    std::size_t total = 0;
    for (unsigned t = 0; t < threads; ++t) total += matched[t];
    for (const auto& part : parts) kept.insert(kept.end(), part.begin(), part.end());
    EliminatedLines eliminated;
    for (std::size_t k = 0; k < total; ++k) eliminated.add();
    return true;
}

}  // namespace

// The book items ordered by key, in the order of adb_records among equal
// keys: a stable radix sort on the key, low half then high half.
constexpr std::size_t small_index = 4096;
BookIndex index_book_items(RECORD books) {
    std::vector<BookEntry> index, spare;
    std::size_t n = 0;
    for (RECORD adb = books; adb; adb = adb->next) ++n;
    index.reserve(n);
    for (RECORD adb = books; adb; adb = adb->next)
        index.push_back({adb->timestamp, adb->state, text_or_empty(adb->desc), adb});
    spare.resize(n);
    // A few thousand items sort faster by comparison than through the radix
    // sort's table of 65,536 counts, which alone fills half a megabyte.
    if (index.size() < small_index) {
        std::stable_sort(index.begin(), index.end(),
                         [](const BookEntry& a, const BookEntry& b) { return a.timestamp < b.timestamp; });
        return index;
    }
    // Keys compare as signed numbers; with the sign bit flipped they sort as
    // unsigned ones.
    auto digit = [](const BookEntry& e, int shift) {
        return ((static_cast<std::uint32_t>(e.timestamp) ^ 0x80000000u) >> shift) & 0xFFFFu;
    };
    std::vector<std::size_t> count(std::size_t{1} << 16);
    for (int shift : {0, 16}) {
        std::fill(count.begin(), count.end(), 0);
        for (const BookEntry& e : index) ++count[digit(e, shift)];
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (const BookEntry& e : index) spare[count[digit(e, shift)]++] = e;
        index.swap(spare);
    }
    return index;
}

int smart_output(const Store& store, BookWriter& out) {
    std::vector<RECORD> order;
    for (RECORD cal = store.cal_records; cal; cal = cal->next) order.push_back(cal);
    return smart_output(order, index_book_items(store.adb_records), out);
}

int smart_output(const std::vector<RECORD>& in_order, const BookIndex& books, BookWriter& out, unsigned threads) {
    std::vector<RECORD> kept;
    if (threads < 2 || !mark_duplicates_at_once(in_order, books, kept, threads)) mark_duplicates(in_order, books, kept);
    const int count = static_cast<int>(kept.size());
    // The header counts every record before the lookup record: itself, the
    // data records and their note records.
    int records = count;
    for (RECORD cal : kept)
        if (cal->note && cal->note[0]) ++records;
    if (records > adb::max_records)
        fail(format("Too many records for one appointment book: %d (at most %d).\n", records, adb::max_records));

    if (count == 0) {
        err_write("No non duplicate records to create.\n");
        return 0;
    }

    out.put_header(static_cast<std::int16_t>(records + 1));
    int written = 0;
    for (RECORD cal : kept) {
        out.write_record(cal, static_cast<std::int16_t>(written));
        ++written;
        // Directly after its data record, which names it by the counter.
        if (cal->note && cal->note[0]) out.write_note(cal->note);
    }
    out.write_lookuprec();
    return written;
}

void report_created(int written) {
    if (written > 0) err_write(format("Created %d records in the output file.\n", written));
}

}  // namespace velmorak

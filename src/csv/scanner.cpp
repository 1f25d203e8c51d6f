// The field readers of calendar and task exports and their syntax reports.
#include "csv/scanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calendar/calendar.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/unicode.h"
#include "records/record.h"

namespace velmorak {

const char empty_text[] = "";

namespace {

constexpr char quote = '"';

// Cuts the line text at the first NUL byte from `from` on.
void cut_at_nul(std::string& line, std::size_t from) {
    if (const void* nul = std::memchr(line.data() + from, '\0', line.size() - from))
        line.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
}

// Draws the next physical line of the export into the row behind its text:
// a quoted text that meets the end of a line before its closing quote goes
// on there. At the end of the input nothing changes.
void draw_continuation(Row& row) {
    if (!row.in->stream) return;
    const std::size_t old = row.line.size();
    if (row.in->stream->read_line(row.line)) {
        cut_at_nul(row.line, old);
        row.continuations.push_back(old);
        ++row.in->lines;
    }
}

void store(Export& ex, const char** out, std::string_view text) {
    if (ex.texts_code == TextCode::bytes || ascii(text)) {
        *out = ex.store->store_new_text(text.data(), text.size());
        return;
    }
    const std::string cp850 = utf8_to_cp850(settled_code(ex) == TextCode::utf8 ? std::string(text)
                                                                               : cp1252_to_utf8(text));
    *out = ex.store->store_new_text(cp850.data(), cp850.size());
}

// The first of the bytes a, b, c and d from `p` on; `end` is the end of the
// line text, where its NUL stands. Texts are searched sixteen bytes at a
// time where the processor can compare them so.
const char* find_stop(const char* p, const char* end, char a, char b, char c, char d) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i vd = _mm_set1_epi8(d);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
    return p;
}

// The end of an unquoted piece of a field at `i`: the separator, the row's
// newline or the end of the line text. Behind a closing quote it is mostly
// the very next byte.
std::size_t piece_end(const Row& row, std::size_t i) {
    const char* s = row.line.c_str();
    const char c = s[i];
    if (c == row.in->separator || c == '\n' || c == '\0') return i;
    return static_cast<std::size_t>(
        find_stop(s + i, s + row.line.size(), row.in->separator, '\n', '\0', row.in->separator) - s);
}

// Walks a quoted text from behind its opening quote, collecting it in
// the export's work buffer when `collect`. Two quotes in a row are one quote character, as
// every CSV writer doubles them, and so is a backslash before a quote; a
// newline goes into the text, and the walk goes on in the next physical
// line. Returns the place of the closing quote, or the end of the line text
// for a text still open at the end of the input; the text is then
// work[0, n) or, when it is one piece of the row, row.line[*from, returned).
template <bool collect>
std::size_t walk_quoted(Row& row, std::size_t i, bool& pieces, std::size_t& run) {
    run = i;
    pieces = false;
    if constexpr (collect) row.in->work.clear();
    for (;;) {
        const char* s = row.line.c_str();
        i = static_cast<std::size_t>(find_stop(s + i, s + row.line.size(), quote, '\\', '\n', '\0') - s);
        const char c = s[i];
        if (c == '\n') {
            ++i;
            if (s[i] == '\0') draw_continuation(row);
            continue;
        }
        if (c == '\\') {
            if (s[i + 1] == quote) {
                if constexpr (collect) {
                    row.in->work.append(s + run, i - run);
                    row.in->work.push_back(quote);
                }
                pieces = true;
                run = i = i + 2;
            } else {
                ++i;
            }
            continue;
        }
        if (c == quote && s[i + 1] == quote) {
            if constexpr (collect) row.in->work.append(s + run, i + 1 - run);
            pieces = true;
            run = i = i + 2;
            continue;
        }
        return i;  // the closing quote, or the end of the line text
    }
}

// Behind a field's last byte at `i`: past its separator, or, at the row's
// newline or the end of the line text, the row has ended and the cursor
// stays there.
void finish_field(Row& row, std::size_t i) {
    if (row.line.c_str()[i] == row.in->separator) {
        row.pos = i + 1;
    } else {
        row.pos = i;
        row.ended = true;
    }
}

// Digits of a date or time, after any blanks, within the field up to `end`.
// Returns the count of digits (0: no number); `value` stops growing at a
// size that no date or time has.
int read_number(const char* s, std::size_t& i, std::size_t end, int& value) {
    while (i < end && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    const std::size_t first = i;
    value = 0;
    for (unsigned digit; i < end && (digit = static_cast<unsigned char>(s[i]) - 48u) < 10u; ++i)
        if (value < 100000) value = value * 10 + static_cast<int>(digit);
    return static_cast<int>(i - first);
}

enum class Scan { ok, expected, impossible };

// The appointment book holds the years 1900 to 2099. Two-digit years are
// 2000 to 2069 (0 to 69) and 1970 to 1999 (70 to 99); 100 to 199 count from
// 1900, as some old exports write them; four-digit years are calendar years.
bool years_since_1900(int year, int& tm_year) {
    if (year <= 69)
        tm_year = year + 100;
    else if (year <= 199)
        tm_year = year;
    else if (year >= 1900 && year <= 2099)
        tm_year = year - 1900;
    else
        return false;
    return true;
}

// A date in the short form of the region settings that Outlook wrote it in:
// with slashes month/day/year (US) or, in an export whose dates put the day
// first, day/month/year (Britain, France); day.month.year, day-month-year,
// or year-month-day with dashes (ISO) or slashes (Japan), told by a first
// number of four digits. What follows the year is not read.
Scan scan_date(const char* s, std::size_t i, std::size_t end, bool day_first, std::tm& tm) {
    int a, b, c;
    const int first_digits = read_number(s, i, end, a);
    if (first_digits == 0 || i >= end) return Scan::expected;
    const char sep = s[i];
    if (sep != '/' && sep != '.' && sep != '-') return Scan::expected;
    ++i;
    if (read_number(s, i, end, b) == 0 || i >= end || s[i] != sep) return Scan::expected;
    ++i;
    if (read_number(s, i, end, c) == 0) return Scan::expected;
    int year, month, day;
    if (sep == '/' && first_digits != 4 && !day_first) {
        month = a, day = b, year = c;
    } else if ((sep == '-' || sep == '/') && first_digits == 4) {
        year = a, month = b, day = c;
    } else {
        day = a, month = b, year = c;
    }
    int tm_year;
    if (!years_since_1900(year, tm_year) || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(tm_year + 1900, month))
        return Scan::impossible;
    tm.tm_year = tm_year;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return Scan::ok;
}

// A time of day: hours:minutes, seconds if given, then the letter of the
// 12-hour clock after any blanks ("9:00:00 AM", "1:30 PM"); with no letter
// the time is read as 24-hour time. Only the capitals A and P count, and
// what follows the letter is not read.
Scan scan_time(const char* s, std::size_t i, std::size_t end, std::int16_t& minutes) {
    int hours, mins, secs = 0;
    if (read_number(s, i, end, hours) == 0 || i >= end || s[i] != ':') return Scan::expected;
    ++i;
    if (read_number(s, i, end, mins) == 0) return Scan::expected;
    if (i < end && s[i] == ':') {
        ++i;
        if (read_number(s, i, end, secs) == 0) return Scan::expected;
    }
    while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
    const char letter = i < end ? s[i] : '\0';
    if (hours > 23 || mins > 59 || secs > 59) return Scan::impossible;
    int value = hours * 60 + mins;
    if (letter == 'P' && hours != 12)
        value += 720;
    else if (letter == 'A' && hours == 12)
        value -= 720;
    if (value > 1439) return Scan::impossible;
    minutes = static_cast<std::int16_t>(value);
    return Scan::ok;
}

// A syntax report begins, as compilers write it, with the file and the
// number of the physical line on which the faulty field starts.
[[noreturn]] void report(const Row& row, std::size_t buf, std::size_t p, const std::string& message) {
    std::string place;
    if (!row.in->name.empty()) {
        std::uint64_t line = row.first_line;
        for (std::size_t start : row.continuations)
            if (start <= buf) ++line;
        place = row.in->name + ":" + std::to_string(line) + ": ";
    }
    fail(place + message + locator(row, buf, p));
}

// A quote that the value's line does not close.
void check_closed(const Row& row, const Field& f, const char* label) {
    if (f.unclosed) check_syntax(row, f.start, row.line.size(), quote, label);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TextCode settled_code(Export& ex) {
    if (ex.texts_code != TextCode::unknown) return ex.texts_code;
    const auto look_through = [&ex] {
        return ex.stream && ex.stream->whole_is_utf8() ? TextCode::utf8 : TextCode::windows1252;
    };
    if (ex.shared_code) {
        SharedCode& shared = *ex.shared_code;
        std::call_once(shared.once, [&] { shared.code = look_through(); });
        ex.texts_code = shared.code;
    } else {
        ex.texts_code = look_through();
    }
    return ex.texts_code;
}

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool read_row(Row& row) {
    row.line.clear();
    row.pos = 0;
    row.ended = false;
    row.continuations.clear();
    if (!row.in->stream || !row.in->stream->read_line(row.line)) return false;
    cut_at_nul(row.line, 0);
    row.first_line = ++row.in->lines;
    return true;
}

void read_field(Row& row, FieldKind kind, Field& f, const char** text) {
    f.quoted = f.unclosed = false;
    f.start = f.begin = f.end = f.close = row.pos;
    const char* s = row.line.c_str();
    const char c = s[row.pos];
    if (row.ended || c == '\n' || c == '\0') {
        // A column that the row lacks.
        row.ended = true;
        if (text) *text = empty_text;
        return;
    }
    if (c != quote) {
        f.end = f.close = piece_end(row, row.pos);
        if (text) {
            if (f.end == f.begin)
                *text = empty_text;
            else
                store(*row.in, text, std::string_view(s + f.begin, f.end - f.begin));
        }
        finish_field(row, f.end);
        return;
    }
    f.quoted = true;
    f.begin = row.pos + 1;
    if (kind == FieldKind::value) {
        // A date, time or flag ends on its own line; what follows its
        // closing quote up to the separator is not read.
        std::size_t i = f.begin;
        while (s[i] != quote && s[i] != '\0') ++i;
        f.end = f.close = i;
        if (s[i] != quote) {
            f.unclosed = true;
            row.pos = i;
            row.ended = true;
            return;
        }
        finish_field(row, piece_end(row, i + 1));
        return;
    }
    bool pieces = false;
    std::size_t run = 0;
    std::size_t i = kind == FieldKind::text ? walk_quoted<true>(row, f.begin, pieces, run)
                                            : walk_quoted<false>(row, f.begin, pieces, run);
    s = row.line.c_str();
    f.end = f.close = i;
    // Bytes behind the closing quote, up to the separator, belong to the
    // text too.
    const std::size_t after = s[i] == quote ? piece_end(row, i + 1) : i;
    if (text) {
        if (pieces || after > i + 1) {
            if (!pieces) row.in->work.clear();
            row.in->work.append(s + run, i - run);
            if (after > i + 1) row.in->work.append(s + i + 1, after - i - 1);
            store(*row.in, text, row.in->work);
        } else {
            store(*row.in, text, std::string_view(s + run, i - run));
        }
    }
    finish_field(row, after);
    return;
}

Field next_field(Row& row, FieldKind kind, const char** text) {
    Field f;
    read_field(row, kind, f, text);
    return f;
}

void skip_field(Row& row) {
    const char c = row.line.c_str()[row.pos];
    if (row.ended || c == '\n' || c == '\0') {
        row.ended = true;
        return;
    }
    std::size_t i = row.pos;
    if (c == quote) {
        bool pieces = false;
        std::size_t run = 0;
        i = walk_quoted<false>(row, i + 1, pieces, run);
        if (row.line.c_str()[i] == quote) i = piece_end(row, i + 1);
    } else {
        i = piece_end(row, i);
    }
    finish_field(row, i);
}

void skip_fields(Row& row) {
    while (!row.ended) skip_field(row);
}

bool date_value(const Row& row, const Field& f, std::tm* tm1) {
    check_closed(row, f, "after 'date'");
    if (f.empty()) return false;
    switch (scan_date(row.line.c_str(), f.begin, f.end, row.in->day_first_slash_dates, *tm1)) {
        case Scan::ok: break;
        case Scan::expected:
            report(row, f.start, f.close,
                   row.in->day_first_slash_dates ? "Syntax error in 'date': day/month/year expected!\n"
                                                 : "Syntax error in 'date': month/day/year expected!\n");
        case Scan::impossible: report(row, f.start, f.close, "Syntax error in 'date': no such date!\n");
    }
    return true;
}

bool date_if_any(const Row& row, const Field& f, std::tm* tm1) {
    check_closed(row, f, "after 'date'");
    if (f.empty()) return false;
    std::tm tm = *tm1;
    if (scan_date(row.line.c_str(), f.begin, f.end, row.in->day_first_slash_dates, tm) != Scan::ok) return false;
    *tm1 = tm;
    return true;
}

bool time_value(const Row& row, const Field& f, std::int16_t* minutes) {
    check_closed(row, f, "after 'time'");
    if (f.empty()) return false;
    switch (scan_time(row.line.c_str(), f.begin, f.end, *minutes)) {
        case Scan::ok: break;
        case Scan::expected: report(row, f.start, f.close, "Syntax error in 'time': hours:minutes expected!\n");
        case Scan::impossible: report(row, f.start, f.close, "Syntax error in 'time': no such time!\n");
    }
    return true;
}

void missing_time(const Row& row, const Field& f) {
    if (f.quoted) report(row, f.start, f.close, "Syntax error in 'time': hours:minutes expected!\n");
    check_syntax(row, f.start, f.start, quote, "before 'time'");
    report(row, f.start, f.start, "Syntax error before 'time': time expected!\n");
}

bool flag_word(const Row& row, const Field& f) {
    const char* s = row.line.c_str();
    std::size_t b = f.begin, e = f.end;
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    const std::string_view word(s + b, e - b);
    for (const char* t : {"true", "ein", "vrai", "waar"}) {
        if (word.size() == std::strlen(t) && my_strncasecmp(word.data(), t, word.size()) == 1) return true;
    }
    return false;
}

bool flag_value(const Row& row, const Field& f) {
    check_closed(row, f, "after 'flag'");
    return flag_word(row, f);
}

int slash_date_order(const Row& row, const Field& f) {
    if (f.empty()) return 0;
    const char* s = row.line.c_str();
    std::size_t i = f.begin;
    int a, b;
    const int digits = read_number(s, i, f.end, a);
    if (digits == 0 || digits == 4 || i >= f.end || s[i] != '/') return 0;
    ++i;
    if (read_number(s, i, f.end, b) == 0 || i >= f.end || s[i] != '/') return 0;
    if (b > 12 && a >= 1 && a <= 12) return 1;
    if (a > 12 && b >= 1 && b <= 12) return -1;
    return 0;
}

void get_text(Row& row, const char** str) { next_field(row, FieldKind::text, str); }

void burn_text(Row& row) { next_field(row, FieldKind::skip); }

void get_date(Row& row, std::tm* tm1) {
    const Field f = next_field(row, FieldKind::value);
    if (!date_value(row, f, tm1)) local_today(*tm1);
}

std::int16_t get_time(Row& row) {
    const Field f = next_field(row, FieldKind::value);
    std::int16_t minutes = 0;
    if (!time_value(row, f, &minutes)) missing_time(row, f);
    return minutes;
}

std::int16_t get_flag(Row& row) { return flag_value(row, next_field(row, FieldKind::value)) ? 1 : 0; }

void check_syntax(const Row& row, std::size_t buf, std::size_t p, char ch, const char* msg) {
    const char* s = row.line.c_str();
    if (s[p] == ch) return;
    if (s[p] == '\0') report(row, buf, p, format("Syntax error %s: unexpected end of line!\n", msg));
    report(row, buf, p, format("Syntax error %s: `%c' expected!\n", msg, ch));
}

std::string locator(const Row& row, std::size_t buf, std::size_t p) {
    std::string text = row.line.substr(buf, p - buf);
    text += "<***HERE***>";
    if (p < row.line.size()) {
        const std::size_t nl = row.line.find('\n', p);
        text.append(row.line, p, nl == std::string::npos ? std::string::npos : nl + 1 - p);
    }
    return text;
}

}  // namespace velmorak

// The field readers of Outlook exports and their syntax reports.
#include "csv/scanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "csv/loaders.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "records/record.h"

namespace velmorak {

const char empty_text[] = "";
bool utf8_texts = false;
bool day_first_slash_dates = false;

namespace {

constexpr char quote = '"';

// Cuts the line text at the first NUL byte from `from` on.
void cut_at_nul(std::string& line, std::size_t from) {
    if (const void* nul = std::memchr(line.data() + from, '\0', line.size() - from))
        line.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
}

// Draws the next physical line of the export into the row behind its text:
// a text that meets the end of a line before its closing quote goes on
// there. At the end of the input nothing changes.
void draw_continuation(Row& row) {
    if (!fin) return;
    const std::size_t old = row.line.size();
    if (fin->read_line(row.line)) cut_at_nul(row.line, old);
}

// After a text or a passed column: past one comma, then past one newline, so
// that after the last column of a row the cursor stands on the end of the
// line text.
void pass_separators(Row& row) {
    const char* s = row.line.c_str();
    if (s[row.pos] == ',') ++row.pos;
    if (s[row.pos] == '\n') ++row.pos;
}

// A text's bytes are gathered here when escapes keep them from being one
// piece of the row; the buffer is kept for the next text.
std::string work;

// ASCII reads the same in UTF-8 and in the palmtop's code page.
bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first quote, backslash, newline or NUL from `p` on; `end` is the end
// of the line text, where its NUL stands. Texts are searched sixteen bytes
// at a time where the processor can compare them so.
const char* text_stop(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8('"');
    const __m128i bs = _mm_set1_epi8('\\');
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, bs)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, nul)));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && *p != '\n' && *p != '\0') ++p;
    return p;
}

// Walks one text from the cursor, collecting it in `out` when `collect`, and
// leaves the cursor where the walk stopped: behind the closing quote, or on
// the end of the line text.
//
// Inside a text opened with a quote, two quotes in a row are one quote
// character, as every CSV writer doubles them; an unquoted text runs to the
// next quote. In both, a backslash before a quote stands for a quote. A
// newline goes into the text, and the walk goes on in the next physical line.
template <bool collect>
void walk_text(Row& row, const char** out) {
    const bool quoted = row.line[row.pos] == quote;
    if (quoted) ++row.pos;
    std::size_t run = row.pos;  // start of the bytes not yet collected
    bool pieces = false;        // the text is not one run of the row
    if constexpr (collect) work.clear();
    for (;;) {
        const char* s = row.line.c_str();
        const std::size_t i = static_cast<std::size_t>(text_stop(s + row.pos, s + row.line.size()) - s);
        const char c = s[i];
        if (c == '\n') {
            row.pos = i + 1;
            if (s[i + 1] == '\0') draw_continuation(row);
            continue;
        }
        if (c == '\\') {
            if (s[i + 1] == quote) {
                if constexpr (collect) {
                    work.append(s + run, i - run);
                    work.push_back(quote);
                }
                pieces = true;
                run = row.pos = i + 2;
            } else {
                row.pos = i + 1;
            }
            continue;
        }
        // A quote or the end of the line text.
        if (c == quote && quoted && s[i + 1] == quote) {
            if constexpr (collect) work.append(s + run, i + 1 - run);
            pieces = true;
            run = row.pos = i + 2;
            continue;
        }
        if constexpr (collect) {
            if (pieces) work.append(s + run, i - run);
            const std::string_view text = pieces ? std::string_view(work) : std::string_view(s + run, i - run);
            if (utf8_texts && !ascii(text)) {
                const std::string cp850 = utf8_to_cp850(text);
                *out = store_text(cp850.data(), cp850.size());
            } else {
                *out = store_text(text.data(), text.size());
            }
        }
        row.pos = c == quote ? i + 1 : i;
        return;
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

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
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
// with slashes month/day/year (US) or, where the locale writes the day
// first, day/month/year (Britain, France); day.month.year, day-month-year,
// or year-month-day (ISO, told by its first number of four digits). What
// follows the year is not read.
Scan scan_date(const char* s, std::size_t i, std::size_t end, std::tm& tm) {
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
    if (sep == '/' && !day_first_slash_dates) {
        month = a, day = b, year = c;
    } else if (sep == '-' && first_digits == 4) {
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

[[noreturn]] void report(const Row& row, std::size_t buf, std::size_t p, const std::string& message) {
    fail(message + locator(row, buf, p));
}

// Opening quote of a date, time or flag field; the cursor moves past it.
void open_field(Row& row, std::size_t start, const char* label) {
    if (row.line.c_str()[row.pos] != quote) check_syntax(row, start, row.pos, quote, label);
    ++row.pos;
}

// The closing quote: the cursor moves to the next quote, or to the end of
// the line text where there is none, and it must be a quote. Returns its
// place; the cursor is left on it.
std::size_t close_field(Row& row, std::size_t start, const char* label) {
    // A date, time or flag is a few bytes long: a plain loop finds its quote
    // sooner than a library search gets going. The line text holds no NUL
    // before its end.
    const char* s = row.line.c_str();
    std::size_t p = row.pos;
    while (s[p] != quote && s[p] != '\0') ++p;
    row.pos = p;
    if (s[p] != quote) check_syntax(row, start, p, quote, label);
    return p;
}

// Past the closing quote and one comma.
void leave_field(Row& row) {
    ++row.pos;
    if (row.line.c_str()[row.pos] == ',') ++row.pos;
}

}  // namespace

bool read_row(Row& row) {
    row.line.clear();
    row.pos = 0;
    if (!fin || !fin->read_line(row.line)) return false;
    cut_at_nul(row.line, 0);
    return true;
}

void get_text(Row& row, const char** str) {
    if (row.line.c_str()[row.pos] == ',') {
        *str = empty_text;
        ++row.pos;
        return;
    }
    walk_text<true>(row, str);
    pass_separators(row);
}

void burn_text(Row& row) {
    if (row.line.c_str()[row.pos] == ',') {
        ++row.pos;
        return;
    }
    walk_text<false>(row, nullptr);
    pass_separators(row);
}

void get_date(Row& row, std::tm* tm1) {
    const std::size_t start = row.pos;
    if (row.line.c_str()[row.pos] == ',') {
        local_today(*tm1);
        ++row.pos;
        return;
    }
    open_field(row, start, "before 'date'");
    const std::size_t value = row.pos;
    const std::size_t end = close_field(row, start, "after 'date'");
    switch (scan_date(row.line.c_str(), value, end, *tm1)) {
        case Scan::ok: break;
        case Scan::expected: report(row, start, end, "Syntax error in 'date': month/day/year expected!\n");
        case Scan::impossible: report(row, start, end, "Syntax error in 'date': no such date!\n");
    }
    leave_field(row);
}

std::int16_t get_time(Row& row) {
    const std::size_t start = row.pos;
    open_field(row, start, "before 'time'");
    const std::size_t value = row.pos;
    const std::size_t end = close_field(row, start, "after 'time'");
    std::int16_t minutes = 0;
    switch (scan_time(row.line.c_str(), value, end, minutes)) {
        case Scan::ok: break;
        case Scan::expected: report(row, start, end, "Syntax error in 'time': hours:minutes expected!\n");
        case Scan::impossible: report(row, start, end, "Syntax error in 'time': no such time!\n");
    }
    leave_field(row);
    return minutes;
}

std::int16_t get_flag(Row& row) {
    const std::size_t start = row.pos;
    open_field(row, start, "before 'flag'");
    const char letter = row.line.c_str()[row.pos];
    close_field(row, start, "after 'flag'");
    leave_field(row);
    return letter == 'T' || letter == 't' ? 1 : 0;
}

void check_syntax(const Row& row, std::size_t buf, std::size_t p, char ch, const char* msg) {
    const char* s = row.line.c_str();
    if (s[p] == ch) return;
    if (s[p] == '\0')
        report(row, buf, p, format("Syntax error %s: unexpected end of line!\n", msg));
    report(row, buf, p, format("Syntax error %s: `%c' expected!\n", msg, ch));
}

std::string locator(const Row& row, std::size_t buf, std::size_t p) {
    std::string text = row.line.substr(buf, p - buf);
    text += "<***HERE***>";
    if (p < row.line.size()) text.append(row.line, p, std::string::npos);
    return text;
}

}  // namespace velmorak

// velmorak-dump: a palmtop appointment book as a listing, or as the Outlook
// exports that velmorak reads back.
//
// A book is read with the converter's own reader, so a listing shows exactly
// what velmorak compares exported items with, and a damaged book gives the
// same messages. The exports are written so that velmorak, given the export
// and the book, finds every item it could have written itself (state 0x86,
// 0x87, 0x26 or 0x14) already present: the same state, the same date and
// start time, and the same description.
#include "dump/dump.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <new>
#include <optional>

#include "adb/format.h"
#include "adb/reader.h"
#include "dump/book_items.h"
#include "dump/ics_export.h"
#include "calendar/calendar.h"
#include "platform/codepage.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/date_order.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/memory.h"

#ifndef VELMORAK_VERSION
#define VELMORAK_VERSION "unknown"
#endif

namespace velmorak::dump {

namespace {

// A calendar date, month 1 to 12 and day 1 to 31.
using Date = CivilDate;

// The palmtop holds the years 1900 to 2099, and velmorak reads no other.
bool valid(const Date& d) {
    return d.year >= 1900 && d.year <= 2099 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= days_in_month(d.year, d.month);
}

// Days since 1 January 1970 (the platform's count), and back.
long day_number(const Date& d) { return velmorak::day_number(d.year, d.month, d.day); }

Date from_day_number(long z) { return date_of_day(z); }

Date add_days(const Date& d, long n) { return from_day_number(day_number(d) + n); }

Date start_date(RECORD r) { return {1900 + r->year, r->month + 1, r->day + 1}; }

// The check-off date of a checked-off to-do, month 1 to 12 and day 1 to 31.
Date check_off(RECORD r) {
    const CheckOff c = check_off_date(r);
    return {1900 + c.year, c.month + 1, c.day + 1};
}

std::string iso_date(const Date& d) { return format("%04d-%02d-%02d", d.year, d.month, d.day); }

// Outlook's forms: 3/15/2024 and 9:30:00 AM. velmorak reads dates with
// slashes in the order of the locale, day first where the locale puts the
// day first; there the export writes the year-month-day form, which
// velmorak reads alike in every locale.
std::string csv_date(const Date& d) {
    if (slash_dates_day_first()) return format("\"%04d-%02d-%02d\"", d.year, d.month, d.day);
    return format("\"%d/%d/%d\"", d.month, d.day, d.year);
}

std::string csv_clock(int minutes) {
    int h = minutes / 60;
    return format("\"%d:%02d:00 %s\"", h % 12 == 0 ? 12 : h % 12, minutes % 60, h < 12 ? "AM" : "PM");
}

const char* text_or_empty(const char* t) { return t ? t : ""; }

bool is_timed(RECORD r) { return !is_todo(r) && !is_event(r) && (r->state & state_timed); }
bool is_garbage(RECORD r) { return r->deleted & adb::status_deleted; }

const char* kind_name(RECORD r) {
    if (is_todo(r)) return "to-do";
    if (is_event(r)) return "event";
    if (is_timed(r)) return r->state & state_alarm ? "appt+alarm" : "appointment";
    return "other";
}

std::string repeat_name(std::int8_t reptype) {
    switch (reptype) {
        case adb::repeat_once: return "once";
        case adb::repeat_daily: return "daily";
        case adb::repeat_weekly: return "weekly";
        case adb::repeat_monthly: return "monthly";
        case adb::repeat_yearly: return "yearly";
        case adb::repeat_custom: return "custom";
        default: return format("repeat %d", reptype);
    }
}

std::string priority(RECORD r) {
    std::string p(r->prio, 2);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return p;
}

// The minute of the alarm of a timed item as a local date and time: the
// one whose distance to the start, on the local clock that velmorak counts
// the lead with, is the lead. The start less the lead on the wall clock is
// the first guess; a change of daylight-saving time in between moves it by
// the difference, which the second round corrects. (An alarm in the hour
// that the autumn change repeats may keep a guess an hour off; velmorak
// then reads a lead an hour off, and the item is still recognised.)
std::tm alarm_time(const Date& d, RECORD r) {
    auto broken_down = [](long long wall) {
        long long day = wall >= 0 ? wall / 1440 : (wall - 1439) / 1440;
        return wall_time(day, static_cast<int>(wall - day * 1440));
    };
    const long long start_wall = day_number(d) * 1440LL + r->stime;
    const std::int64_t target = local_seconds(broken_down(start_wall)) - std::int64_t{r->lead} * 60;
    long long wall = start_wall - r->lead;
    std::tm t = broken_down(wall);
    for (int round = 0; round < 3; ++round) {
        std::int64_t off = local_seconds(t) - target;
        if (off == 0) break;
        wall -= off / 60;
        t = broken_down(wall);
    }
    return t;
}

// An item whose date or time velmorak would refuse stays out of the export
// (one such row would end the whole import).
std::string not_exported(RECORD r) {
    err_write("WARNING: Item not exported, its date or time is impossible:\n" + shown_text(r->desc) + "\n");
    return {};
}

}  // namespace

Book read_book(Store& store, const std::string& path) {
    std::string why;
    int fd = open_input(path, &why);
    if (fd < 0) fail(why + "\n");
    FileSource file(fd);
    Book book;
    convert_adb(store, file, &book.numbers);
    file.close();
    fixup_notes(store.adb_records, store.notes);

    // The reader puts each item at the head of the list: reversed, the list
    // is in file order.
    for (RECORD r = store.adb_records; r; r = r->next) book.items.push_back(r);
    std::vector<RECORD> in_order(book.items.rbegin(), book.items.rend());
    book.items = std::move(in_order);
    for (NOTE n = store.notes; n; n = n->next) ++book.notes;
    return book;
}

namespace {

// The columns of a listing line, up to the texts.
enum Column {
    number_col,
    kind_col,
    date_col,
    time_col,
    days_col,
    alarm_col,
    done_col,  // the check-off date of a checked-off to-do
    repeat_col,
    state_col,
    status_col,
    columns
};

// The least width of each column: what the items of a book commonly take,
// so that most listings share one layout. A wider value (a damaged item)
// widens its column for the whole book.
constexpr std::size_t least_width[columns] = {5, 11, 10, 11, 7, 14, 15, 7, 10, 0};

struct Line {
    std::string cell[columns];
    std::string texts;  // description, location and category
    std::string note;   // the note's lines, below the item
};

// The book's texts are in the palmtop's code page 850; the listing is
// UTF-8, as terminals show it, and a control character is shown escaped,
// never sent to the terminal.
std::string listed(const char* text) { return escaped_controls(cp850_to_utf8(text)); }

Line line_of(RECORD r, int number) {
    Line line;
    Date d = start_date(r);
    line.cell[number_col] = format("%d", number);
    line.cell[kind_col] = kind_name(r);
    line.cell[date_col] = iso_date(d);
    if (is_todo(r)) {
        std::string prio = priority(r);
        line.cell[time_col] = std::string("prio ").append(prio.empty() ? std::string("-") : listed(prio.c_str()));
        line.cell[alarm_col] = r->duration <= 0 ? std::string("no due date")
                                                : std::string("due ").append(iso_date(add_days(d, r->duration - 1)));
        if (r->state & state_checked_off) line.cell[done_col] = std::string("done ").append(iso_date(check_off(r)));
    } else if (is_event(r)) {
        line.cell[time_col] = "all day";
        line.cell[alarm_col] = "-";
    } else if (is_timed(r)) {
        line.cell[time_col] = format("%02d:%02d-%02d:%02d", r->stime / 60, r->stime % 60, r->etime / 60, r->etime % 60);
        line.cell[alarm_col] = format("lead %d", r->lead);
    } else {
        line.cell[time_col] = "-";
        line.cell[alarm_col] = "-";
    }
    line.cell[days_col] = format("days %d", r->duration);
    line.cell[repeat_col] = repeat_name(r->reptype);
    line.cell[state_col] = format("state 0x%02X", r->state);
    if (r->deleted) line.cell[status_col] = format("status 0x%02X", static_cast<std::uint8_t>(r->deleted));
    // Appended piece by piece: GCC 12 sees a false overlap in a literal
    // added to a temporary string, which would fail a build with -Werror.
    line.texts.append("\"").append(listed(r->desc)).append("\"");
    if (r->location) line.texts.append("  at \"").append(listed(r->location)).append("\"");
    if (r->category) line.texts.append("  [").append(listed(r->category)).append("]");
    if (r->note) {
        // The palmtop ends note lines with CR LF; the listing shows lines.
        const std::string note = cp850_to_utf8(r->note);
        std::string_view rest = note;
        const char* lead = "       note: ";
        do {
            std::size_t nl = rest.find('\n');
            std::string_view l = rest.substr(0, nl);
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            line.note += lead;
            line.note += escaped_controls(l);
            line.note += "\n";
            lead = "             ";
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        } while (!rest.empty());
    }
    return line;
}

// The lines with their columns lined up: every column as wide as its widest
// cell (at least its least width), the record number to the right, so
// that the descriptions of a book all start in one column. A column that no
// item fills takes no room.
std::string lined_up(const std::vector<Line>& lines) {
    std::size_t width[columns];
    for (int c = 0; c < columns; ++c) {
        width[c] = 0;
        for (const Line& l : lines) width[c] = std::max(width[c], l.cell[c].size());
        if (width[c]) width[c] = std::max(width[c], least_width[c]);
    }
    std::string text;
    for (const Line& l : lines) {
        for (int c = 0; c < columns; ++c) {
            if (!width[c]) continue;
            const std::string pad(width[c] - l.cell[c].size(), ' ');
            text += c == number_col ? pad + l.cell[c] : l.cell[c] + pad;
            text += "  ";
        }
        text += l.texts + "\n" + l.note;
    }
    return text;
}

}  // namespace

std::string item_line(RECORD r, int number) { return lined_up({line_of(r, number)}); }

std::string listing(const Book& book) {
    std::vector<Line> lines;
    lines.reserve(book.items.size());
    int appointments = 0, alarms = 0, events = 0, todos = 0, others = 0;
    for (std::size_t k = 0; k < book.items.size(); ++k) {
        RECORD r = book.items[k];
        lines.push_back(line_of(r, book.numbers[k]));
        if (is_todo(r))
            ++todos;
        else if (is_event(r))
            ++events;
        else if (is_timed(r))
            ++(r->state & state_alarm ? alarms : appointments);
        else
            ++others;
    }
    std::string text = lined_up(lines);
    text += format("%zu items: %d appointments, %d with alarm, %d events, %d to-dos", book.items.size(), appointments,
                   alarms, events, todos);
    if (others) text += format(", %d other", others);
    text += format("; %d notes\n", book.notes);
    return text;
}

// velmorak reads a quote inside a quoted text either doubled ("") or after a
// backslash (\"), and takes a backslash directly before a quote for that
// escape. So a quote is written doubled, except right after a backslash of
// the text, where \" keeps that backslash an ordinary byte and gives the
// quote. A text cannot end in a backslash, which would swallow the closing
// quote: it gets a blank behind it, and since velmorak compares
// descriptions by their beginning the item is still recognised. A Ctrl-Z
// byte would end the DOS text file on import and is left out. The text is
// written in UTF-8 (the exports start with a byte-order mark, which tells
// velmorak and Outlook so), every character of the palmtop's code page as
// the one it stands for, line breaks included.
std::string csv_text(const char* text) {
    const std::string utf8 = cp850_to_utf8(text);
    std::string out = "\"";
    char prev = 0;
    for (char c : utf8) {
        if (c == '\x1a') continue;
        if (c == '"')
            out += prev == '\\' ? "\\\"" : "\"\"";
        else
            out += c;
        prev = c;
    }
    if (prev == '\\') out += ' ';
    out += '"';
    return out;
}

std::string calendar_header() {
    return "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
           "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\","
           "\"Required Attendees\",\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\","
           "\"Categories\",\"Description\",\"Location\",\"Mileage\",\"Priority\",\"Private\","
           "\"Sensitivity\",\"Show time as\"\r\n";
}

namespace {

// Appends one field, with the comma before it, to a row.
void add_field(std::string& row, const std::string& field) {
    row += ',';
    row += field;
}

}  // namespace

// velmorak turns a row back into the item: "All day event" True gives state
// 0x26 and a key from 0:00 of its day, and an event is written to start at
// midnight; otherwise "Reminder on/off" True gives 0x87, False 0x86, and
// the lead is the time from the reminder to the start. Lengths are counted
// on the calendar: an appointment ends on its start date plus its length in
// days; an all-day event ends, as Outlook writes it, at the midnight after
// its last day.
std::string calendar_row(RECORD r) {
    if (is_garbage(r) || !(is_event(r) || is_timed(r))) return {};
    Date d = start_date(r);
    if (!valid(d)) return not_exported(r);

    std::string start_time, end_time, reminder_date, reminder_time;
    Date end{};
    bool alarm = r->state & state_alarm;
    if (is_event(r)) {
        // A negative length (a damaged item) cannot take the extra day.
        end = add_days(d, r->duration >= 0 ? r->duration + 1 : r->duration);
        start_time = end_time = reminder_time = csv_clock(0);
        reminder_date = csv_date(d);
    } else {
        if (!valid_clock(r->stime) || !valid_clock(r->etime)) return not_exported(r);
        end = add_days(d, r->duration);
        start_time = csv_clock(r->stime);
        end_time = csv_clock(r->etime);
        if (alarm) {
            std::tm a = alarm_time(d, r);
            Date ad{a.tm_year + 1900, a.tm_mon + 1, a.tm_mday};
            if (!valid(ad)) return not_exported(r);
            reminder_date = csv_date(ad);
            reminder_time = csv_clock(a.tm_hour * 60 + a.tm_min);
        } else {
            reminder_date = csv_date(d);
            reminder_time = start_time;
        }
    }
    if (!valid(end)) return not_exported(r);

    std::string row = csv_text(r->desc);
    add_field(row, csv_date(d));
    add_field(row, start_time);
    add_field(row, csv_date(end));
    add_field(row, end_time);
    row += is_event(r) ? ",\"True\"" : ",\"False\"";
    row += alarm ? ",\"True\"" : ",\"False\"";
    add_field(row, reminder_date);
    add_field(row, reminder_time);
    row += ",\"\",\"\",\"\",\"\",\"\"";  // organizer, attendees, resources, billing
    add_field(row, csv_text(text_or_empty(r->category)));
    add_field(row, csv_text(text_or_empty(r->note)));
    add_field(row, csv_text(text_or_empty(r->location)));
    row += ",\"\",\"Normal\",\"False\",\"Normal\",\"2\"\r\n";  // mileage ... show time as busy
    return row;
}

// Outlook's own task export: 22 columns, the ones after "Actual Work" in
// the order of their names, so "Mileage" before "Notes".
std::string tasks_header() {
    return "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
           "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
           "\"Categories\",\"Companies\",\"Contacts\",\"Mileage\",\"Notes\",\"Priority\",\"Private\",\"Role\","
           "\"Schedule+ Priority\",\"Sensitivity\",\"Status\"\r\n";
}

// A task row gives state 0x14, 0x16 when it is done. velmorak counts a
// to-do's length from its start date to its due date plus one, and 0 when
// it has no due date, which the export leaves empty. The reminder columns
// are left empty too (velmorak reads them for their syntax only); the
// palmtop priority goes to "Schedule+ Priority", and a checked-off to-do is
// completed on its check-off date.
std::string tasks_row(RECORD r) {
    if (is_garbage(r) || !is_todo(r)) return {};
    Date d = start_date(r);
    const bool due = r->duration > 0;
    const Date due_date = add_days(d, due ? r->duration - 1 : 0);
    const bool done = r->state & state_checked_off;
    const Date done_date = done ? check_off(r) : Date{};
    if (!valid(d) || !valid(due_date) || (done && !valid(done_date))) return not_exported(r);

    std::string row = csv_text(r->desc);
    add_field(row, csv_date(d));
    add_field(row, due ? csv_date(due_date) : "");
    row += ",\"False\",,";                            // reminder on/off, date, time
    add_field(row, done ? csv_date(done_date) : "");  // date completed
    row += done ? ",\"100%\"" : ",\"0%\"";            // % complete
    row += ",\"0\",\"0\",\"\"";                       // total work, actual work, billing
    add_field(row, csv_text(text_or_empty(r->category)));
    row += ",\"\",\"\",\"\"";  // companies, contacts, mileage
    add_field(row, csv_text(text_or_empty(r->note)));
    row += ",\"Normal\",\"False\",\"\"";  // priority, private, role
    add_field(row, csv_text(priority(r).c_str()));
    row += done ? ",\"Normal\",\"Completed\"\r\n" : ",\"Normal\",\"Not Started\"\r\n";
    return row;
}

std::string usage_text() {
    return "usage: velmorak-dump [--csv | --tasks-csv | --ics] BOOK.ADB...\n"
           "\n"
           "Lists the items of HP 100LX/200LX appointment books (.ADB files), one line\n"
           "per item in file order, or writes them as an Outlook export:\n"
           "  --csv        the appointments and events, as an Outlook calendar export\n"
           "  --tasks-csv  the to-dos, as an Outlook task export\n"
           "  --ics        every item, as an iCalendar file\n"
           "  -h, --help   this text\n"
           "  --version    the version of velmorak-dump\n"
           "The listing and the exports go to the standard output.\n";
}

int run(const std::vector<std::string>& args, const std::function<void(std::string_view)>& emit) {
    enum class Mode { list, calendar, tasks, ics } mode = Mode::list;
    int modes = 0;
    std::vector<std::string> books;
    bool options = true;
    auto usage_error = [](const std::string& message) {
        err_write("velmorak-dump: " + message + "\n" + usage_text());
        return 2;
    };
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--help" || a == "-h")) {
            emit(usage_text());
            return 0;
        } else if (options && a == "--version") {
            emit("velmorak-dump " VELMORAK_VERSION "\n");
            return 0;
        } else if (options && a == "--csv") {
            mode = Mode::calendar;
            ++modes;
        } else if (options && a == "--tasks-csv") {
            mode = Mode::tasks;
            ++modes;
        } else if (options && a == "--ics") {
            mode = Mode::ics;
            ++modes;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option " + a);
        } else {
            books.push_back(a);
        }
    }
    if (modes > 1) return usage_error("give one of --csv, --tasks-csv and --ics");
    if (books.empty()) return usage_error("no book given");

    // The exports are UTF-8 with a byte-order mark, as a current Outlook
    // writes them.
    if (mode == Mode::calendar) emit("\xEF\xBB\xBF" + calendar_header());
    if (mode == Mode::tasks) emit("\xEF\xBB\xBF" + tasks_header());
    std::optional<IcsExport> ics;
    if (mode == Mode::ics) {
        std::tm now{};
        local_today(now);
        ics.emplace(ics_zone_from_environment(), velmorak::day_number(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
        emit(ics->begin());
    }
    int status = 0;
    bool listed_one = false;
    for (const std::string& name : books) {
        // Each book on its own: its notes attach to its own items only. A
        // book that cannot be read is reported under its name, and the
        // others are still shown.
        Store store;
        Book book;
        try {
            book = read_book(store, name);
        } catch (const Fatal& f) {
            err_write(name + ": " + f.what());
            status = 1;
            continue;
        } catch (const std::bad_alloc&) {
            char buf[128];
            err_write(name + ": " + out_of_memory_text(buf, sizeof buf));
            status = 1;
            continue;
        }
        std::string text;
        if (mode == Mode::list) {
            if (listed_one) text += "\n";
            text += name + "\n" + listing(book);
            listed_one = true;
        } else if (mode == Mode::ics) {
            text = ics->book(book, book_revision_time(name));
        } else {
            for (RECORD r : book.items) text += mode == Mode::calendar ? calendar_row(r) : tasks_row(r);
        }
        emit(text);
    }
    if (ics) emit(ics->end());
    return status;
}

}  // namespace velmorak::dump

// Calendar and task exports: the header tells which of the two a file is
// and where its columns stand, and every row after it becomes one item of
// cal_records.
//
// Two layouts are known by their places: Outlook's English calendar export
// ("Description" in column 16) and a task export with "Notes" in column 15.
// Every other export is known by the names of its columns, in the languages
// that Outlook writes them in (English, German, French, Dutch, Italian,
// Japanese, and the Portuguese names that are known), and by the layouts of
// Thunderbird, Google and Yahoo, which use Outlook's English names.
#include "csv/loaders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "csv/scanner.h"
#include "calendar/calendar.h"
#include "platform/clock.h"
#include "platform/date_order.h"
#include "platform/error.h"
#include "platform/unicode.h"
#include "records/record.h"

namespace velmorak {

namespace {

// What a column holds.
enum Role {
    subject,
    start_date,
    start_time,
    end_date,
    end_time,
    all_day,
    reminder,
    reminder_date,
    reminder_time,
    note,
    location,
    due_date,
    date_completed,
    percent_complete,
    status,
    total_work,
    actual_work,
    role_count,
    no_role = role_count
};

FieldKind kind_of(int role) {
    switch (role) {
        case subject:
        case note:
        case location:
        case percent_complete:
        case status: return FieldKind::text;
        case no_role:
        case total_work:
        case actual_work: return FieldKind::skip;
        default: return FieldKind::value;
    }
}

bool is_date(int role) {
    return role == start_date || role == end_date || role == reminder_date || role == due_date ||
           role == date_completed;
}

// The columns of the export being read: the role of each (Export::columns).
using Layout = std::vector<int>;

void assign(Layout& layout, std::size_t column, int role) {
    if (layout.size() <= column) layout.resize(column + 1, no_role);
    layout[column] = role;
}

bool has(const Layout& layout, int role) {
    for (int r : layout)
        if (r == role) return true;
    return false;
}

// The places of Outlook's English calendar export, and of the task export
// with its notes in column 15; columns not named here are passed over.
void place_calendar_columns(Layout& layout) {
    const int roles[] = {subject, start_date, start_time,    end_date,     end_time,
                         all_day, reminder,   reminder_date, reminder_time};
    for (std::size_t k = 0; k < std::size(roles); ++k) assign(layout, k, roles[k]);
    assign(layout, 15, note);
    assign(layout, 16, location);
}

void place_task_columns(Layout& layout) {
    assign(layout, 0, subject);
    assign(layout, 1, start_date);
    assign(layout, 2, due_date);
    assign(layout, 4, reminder_date);
    assign(layout, 5, reminder_time);
    assign(layout, 14, note);
}

// Column names as they are compared: letters in small ASCII, the letters of
// western European languages without their accents (an umlaut as its two
// letters, as "Ganztaegiges Ereignis" writes it), blanks and quotes around
// the name left out. A "?", which a file re-encoded without the umlaut's
// character holds in its place ("Priorit?t"), stands for any letter.
std::string folded(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = utf8_length(utf8, i, bad);
        if (len == 0) {
            out += '?';
            i += bad;
            continue;
        }
        const std::uint32_t cp = utf8_decode(utf8, i, len);
        i += len;
        // U+00C0 to U+00FF, small and capital letters alike.
        static constexpr char latin[64][3] = {"a", "a", "a",  "a", "ae", "a",  "ae", "c", "e",  "e",  "e",  "e", "i",
                                              "i", "i", "i",  "d", "n",  "o",  "o",  "o", "o",  "oe", "x",  "o", "u",
                                              "u", "u", "ue", "y", "th", "ss", "a",  "a", "a",  "a",  "ae", "a", "ae",
                                              "c", "e", "e",  "e", "e",  "i",  "i",  "i", "i",  "d",  "n",  "o", "o",
                                              "o", "o", "oe", "/", "o",  "u",  "u",  "u", "ue", "y",  "th", "y"};
        if (cp >= 0xC0 && cp <= 0xFF)
            out += latin[cp - 0xC0];
        else if (cp == 0x152 || cp == 0x153)
            out += "oe";
        else if (cp == 0xFFFD)
            out += '?';
        else if (cp == 0xA0)
            out += ' ';
        else
            out.append(utf8.substr(i - len, len));
    }
    const auto around = [](char ch) { return ch == ' ' || ch == '\t' || ch == '"'; };
    std::size_t b = 0, e = out.size();
    while (b < e && around(out[b])) ++b;
    while (e > b && around(out[e - 1])) --e;
    return out.substr(b, e - b);
}

// A folded column name against a folded known name; a "?" of the column
// stands for one letter, or for the two of an umlaut or of "ss".
bool same_name(std::string_view column, std::string_view known) {
    if (column.empty()) return known.empty();
    if (column[0] == '?') {
        if (known.empty()) return false;
        if (same_name(column.substr(1), known.substr(1))) return true;
        if (known.size() >= 2 && (known[1] == 'e' || known.substr(0, 2) == "ss"))
            return same_name(column.substr(1), known.substr(2));
        return false;
    }
    return !known.empty() && column[0] == known[0] && same_name(column.substr(1), known.substr(1));
}

// The names are held in the table itself (no pointers), so the table is
// read-only data from the start.
struct KnownName {
    char name[32];
    int first, second;  // the role of the name, and of its second column
};

// The names of the columns that are read, in every language known. French
// names the start date and the start time both "Début", the end date and
// time both "Fin": the first column of such a name is the date.
constexpr KnownName known_names[] = {
    // English: Outlook, Thunderbird, Google, Yahoo
    {"Subject", subject, no_role},
    {"Start Date", start_date, no_role},
    {"Start Time", start_time, no_role},
    {"End Date", end_date, no_role},
    {"End Time", end_time, no_role},
    {"All day event", all_day, no_role},
    {"Reminder on/off", reminder, no_role},
    {"Reminder Date", reminder_date, no_role},
    {"Reminder Time", reminder_time, no_role},
    {"Description", note, no_role},
    {"Notes", note, no_role},
    {"Location", location, no_role},
    {"Due Date", due_date, no_role},
    {"Date Completed", date_completed, no_role},
    {"% Complete", percent_complete, no_role},
    {"Status", status, no_role},
    {"Total Work", total_work, no_role},
    {"Actual Work", actual_work, no_role},
    // German
    {"Betreff", subject, no_role},
    {"Beginnt am", start_date, no_role},
    {"Beginnt um", start_time, no_role},
    {"Endet am", end_date, no_role},
    {"Endet um", end_time, no_role},
    {"Ganztägiges Ereignis", all_day, no_role},
    {"Erinnerung Ein/Aus", reminder, no_role},
    {"Erinnerung am", reminder_date, no_role},
    {"Erinnerungsdatum", reminder_date, no_role},
    {"Erinnerung um", reminder_time, no_role},
    {"Erinnerungszeit", reminder_time, no_role},
    {"Beschreibung", note, no_role},
    {"Notizen", note, no_role},
    {"Ort", location, no_role},
    {"Fällig am", due_date, no_role},
    {"Erledigt am", date_completed, no_role},
    {"% erledigt", percent_complete, no_role},
    // French
    {"Objet", subject, no_role},
    {"Début", start_date, start_time},
    {"Fin", end_date, end_time},
    {"Journée entière", all_day, no_role},
    {"Rappel actif/inactif", reminder, no_role},
    {"Date de rappel", reminder_date, no_role},
    {"Heure du rappel", reminder_time, no_role},
    {"Emplacement", location, no_role},
    // Dutch
    {"Onderwerp", subject, no_role},
    {"Begindatum", start_date, no_role},
    {"Begintijd", start_time, no_role},
    {"Einddatum", end_date, no_role},
    {"Eindtijd", end_time, no_role},
    {"Evenement, duurt hele dag", all_day, no_role},
    {"Herinneringen aan/uit", reminder, no_role},
    {"Herinneringsdatum", reminder_date, no_role},
    {"Herinneringstijd", reminder_time, no_role},
    {"Beschrijving", note, no_role},
    {"Locatie", location, no_role},
    // Portuguese (the subject's name is not known)
    {"Data de início", start_date, no_role},
    {"Hora de início", start_time, no_role},
    {"Data de término", end_date, no_role},
    {"Hora de término", end_time, no_role},
    {"O dia inteiro", all_day, no_role},
    {"Lembrete ativado/desativado", reminder, no_role},
    {"Data do lembrete", reminder_date, no_role},
    {"Horário do lembrete", reminder_time, no_role},
    {"Descrição", note, no_role},
    {"Local", location, no_role},
    // Italian
    {"Oggetto", subject, no_role},
    {"Data di inizio", start_date, no_role},
    {"Ora di inizio", start_time, no_role},
    {"Data di fine", end_date, no_role},
    {"Ora di fine", end_time, no_role},
    {"evento Tutto il giorno", all_day, no_role},
    {"Promemoria On/Off", reminder, no_role},
    {"Data promemoria", reminder_date, no_role},
    {"Ora promemoria", reminder_time, no_role},
    {"Descrizione", note, no_role},
    {"Ubicazione", location, no_role},
    // Japanese
    {"件名", subject, no_role},
    {"開始日", start_date, no_role},
    {"開始時刻", start_time, no_role},
    {"終了日", end_date, no_role},
    {"終了時刻", end_time, no_role},
    {"終日イベント", all_day, no_role},
    {"アラーム オン/オフ", reminder, no_role},
    {"アラーム日付", reminder_date, no_role},
    {"アラーム時刻", reminder_time, no_role},
    {"内容", note, no_role},
    {"場所", location, no_role},
};

// The known names as they are compared, in the order of known_names.
std::vector<std::string> folded_known_names() {
    std::vector<std::string> v;
    for (const KnownName& n : known_names) v.push_back(folded(n.name));
    return v;
}

// The role that a column of this name takes, given the roles already
// taken; no_role for a name that is not read. `known` is what
// folded_known_names gives.
int role_of_name(const std::string& column, const Layout& taken, const std::vector<std::string>& known) {
    for (std::size_t k = 0; k < known.size(); ++k) {
        if (!same_name(column, known[k])) continue;
        const KnownName& n = known_names[k];
        if (!has(taken, n.first)) return n.first;
        if (n.second != no_role && !has(taken, n.second)) return n.second;
        return no_role;
    }
    return no_role;
}

// Passes over a UTF-8 byte-order mark, which a current Outlook puts before
// the header of the UTF-8 export it saves.
std::size_t after_byte_order_mark(const std::string& line) { return line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

// The semicolon separates the fields of a file whose header line has no
// comma outside quotes and at least one semicolon (a spreadsheet's re-save
// in much of Europe); every other file uses the comma.
char separator_of(const std::string& line, std::size_t from) {
    bool quoted = false;
    bool semicolon = false;
    for (std::size_t i = from; i < line.size() && line[i] != '\n'; ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (quoted) continue;
        if (line[i] == ',') return ',';
        if (line[i] == ';') semicolon = true;
    }
    return semicolon ? ';' : ',';
}

// No end but the end of the text.
constexpr std::uint64_t no_limit = UINT64_MAX;

// Reads rows until one that may hold an item: lines that are empty or begin
// with a blank or a control character are passed over. False at the end of
// the input, and at the first line that begins at `limit` or after it.
bool next_row(Row& row, std::uint64_t limit = no_limit) {
    while (row.in->stream && row.in->stream->tell() < limit && read_row(row))
        if (static_cast<unsigned char>(row.line.c_str()[0]) > 0x20) return true;
    return false;
}

// One row's fields by their roles; a column that the row or the export
// lacks is an empty field where the row ended.
struct RowFields {
    std::array<Field, role_count> field;
    std::array<const char*, role_count> text;
    const Field& operator[](int role) const { return field[static_cast<std::size_t>(role)]; }
};

void read_fields(Row& row, RowFields& rf, bool texts = true) {
    std::array<bool, role_count> seen{};
    const Layout& layout = row.in->columns;
    const std::size_t columns = layout.size();
    for (std::size_t column = 0; !row.ended; ++column) {
        if (column == columns) {
            // Nothing more is read of the row.
            skip_fields(row);
            break;
        }
        const int role = layout[column];
        if (role == no_role) {
            // Most columns passed over are empty: only their separator.
            if (row.line.c_str()[row.pos] == row.in->separator && !row.ended)
                ++row.pos;
            else
                skip_field(row);
            continue;
        }
        FieldKind kind = kind_of(role);
        if (kind == FieldKind::text && !texts) kind = FieldKind::skip;
        const auto k = static_cast<std::size_t>(role);
        read_field(row, kind, rf.field[k], kind == FieldKind::text ? &rf.text[k] : nullptr);
        seen[k] = true;
    }
    for (std::size_t k = 0; k < role_count; ++k) {
        if (seen[k]) continue;
        rf.field[k] = Field{};
        rf.field[k].start = rf.field[k].begin = rf.field[k].end = rf.field[k].close = row.pos;
        rf.text[k] = empty_text;
    }
}

// The order of day and month in the export's slash dates, decided once for
// the whole file by the first slash date that only one order allows, in any
// date column that is read; the locale decides when none does. The rows are
// looked through from the cursor on, and the stream returns there.
void decide_day_order(Export& ex) {
    ex.day_first_slash_dates = slash_dates_day_first();
    const std::uint64_t mark = ex.stream->tell();
    const std::uint64_t lines = ex.lines;
    Row row;
    row.in = &ex;
    RowFields rf;
    int order = 0;
    bool faulty = false;  // a row that ends the run: what follows it does not count
    while (order == 0 && !faulty && next_row(row)) {
        read_fields(row, rf, false);
        for (int role = 0; role < role_count && order == 0 && !faulty; ++role) {
            if (!is_date(role)) continue;
            faulty = rf[role].unclosed;
            if (!faulty) order = slash_date_order(row, rf[role]);
        }
    }
    if (order != 0) ex.day_first_slash_dates = order < 0;
    ex.stream->seek(mark);
    ex.lines = lines;
}

// The date part of an item.
void set_date(RECORD r, const std::tm& d) {
    r->year = static_cast<std::uint8_t>(d.tm_year);
    r->month = static_cast<std::int8_t>(d.tm_mon);
    r->day = static_cast<std::int8_t>(d.tm_mday - 1);
}

// The time of day of a broken-down date from minutes after midnight.
void set_time(std::tm& d, std::int16_t minutes) {
    d.tm_hour = minutes / 60;
    d.tm_min = minutes % 60;
    d.tm_sec = 0;
}

std::int32_t day_of(const std::tm& d) { return day_number(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday); }

std::string_view trimmed(const char* text) {
    std::string_view t(text);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// "% Complete" at 100: "100", "100%", or as a fraction of one, "1" and
// "1.000" (Outlook versions differ).
bool complete(const char* text) {
    std::string_view t = trimmed(text);
    bool percent = false;
    if (!t.empty() && t.back() == '%') {
        percent = true;
        t.remove_suffix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    }
    std::size_t i = 0;
    while (i < t.size() && t[i] == '0') ++i;
    std::size_t digits = i;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    const std::string_view whole = t.substr(i, digits - i);
    if (digits < t.size()) {
        if (t[digits] != '.' && t[digits] != ',') return false;
        for (std::size_t k = digits + 1; k < t.size(); ++k)
            if (t[k] != '0') return false;
    }
    return whole == "100" || (!percent && whole == "1");
}

bool completed_status(const char* text) {
    const std::string_view t = trimmed(text);
    return t.size() == 9 && my_strncasecmp(t.data(), "Completed", 9) == 1;
}

CheckOff check_off_of(const std::tm& d) {
    return {static_cast<std::uint8_t>(d.tm_year), static_cast<std::uint8_t>(d.tm_mon),
            static_cast<std::uint8_t>(d.tm_mday - 1)};
}

}  // namespace

int determine_type(Export& ex) {
    Row header;
    header.in = &ex;
    std::vector<std::string> field_list;
    Layout& layout = ex.columns;
    layout.clear();
    ex.separator = ',';
    ex.lines = 0;
    ex.texts_code = TextCode::windows1252;
    bool byte_order_mark = false;
    if (read_row(header)) {
        header.pos = after_byte_order_mark(header.line);
        byte_order_mark = header.pos != 0;
        ex.separator = separator_of(header.line, header.pos);
        // The names are read as they are written, and compared in UTF-8.
        ex.texts_code = TextCode::bytes;
        while (!header.ended) {
            const char* name;
            get_text(header, &name);
            field_list.emplace_back(name);
        }
        ex.texts_code = byte_order_mark ? TextCode::utf8 : TextCode::unknown;
    }
    const auto part_name = [&](std::size_t column, const char* name, std::size_t n) {
        return field_list.size() >= column && my_strncasecmp(field_list[column - 1].c_str(), name, n) == 1;
    };
    int type = 0;
    if (part_name(16, "Description", 11)) {
        place_calendar_columns(layout);
        type = 1;
    } else if (part_name(15, "Notes", 5)) {
        place_task_columns(layout);
        type = 2;
    }
    // Every other column by its name; a layout known by its places takes
    // from the names only what its places lack.
    const bool by_name = type == 0;
    Layout named = layout;
    const std::vector<std::string> known = folded_known_names();
    for (std::size_t k = 0; k < field_list.size(); ++k) {
        if (k < named.size() && named[k] != no_role) continue;
        const std::string& written = field_list[k];
        const std::string name = ascii(written) || settled_code(ex) == TextCode::utf8 ? written
                                                                                      : cp1252_to_utf8(written);
        const int role = role_of_name(folded(name), named, known);
        if (role == no_role) continue;
        if (by_name || role == date_completed || role == percent_complete || role == status) assign(named, k, role);
    }
    layout = named;
    ex.header_fields = field_list.size();
    if (by_name) {
        if (has(layout, due_date) || has(layout, date_completed) || has(layout, percent_complete) ||
            has(layout, status) || has(layout, total_work) || has(layout, actual_work))
            type = 2;
        else if (has(layout, subject) && has(layout, start_date))
            type = 1;
    }
    if (type == 0) fail("Unrecognized file format. Aborting.\n");
    return type;
}

namespace {

// A calendar row: subject, start and end, the all-day and reminder flags,
// the reminder's date and time, the description and the location.
struct AppointmentRows {
    // `threads`: copies read the pieces of the export at once.
    explicit AppointmentRows(bool threads = false) : clock(threads) {}
    LocalClock clock;
    void operator()(Row& row, RowFields& f) {
        Store& store = *row.in->store;
        RECORD r = store.new_rec(&store.cal_records);
        read_fields(row, f);
        std::tm d{}, d2{}, rd{};
        r->desc = f.text[subject];
        // The flags decide how the fields before them are read; they are
        // reported in their place.
        const bool event = flag_word(row, f[all_day]);
        const bool alarm = flag_word(row, f[reminder]);
        if (!date_value(row, f[start_date], &d)) local_today(d);
        set_date(r, d);
        // The times of an all-day row may be empty: its day starts and ends
        // at midnight.
        if (!time_value(row, f[start_time], &r->stime)) {
            if (!event) missing_time(row, f[start_time]);
            r->stime = 0;
        }
        set_time(d, r->stime);
        // An empty end is the start.
        if (!date_value(row, f[end_date], &d2)) d2 = d;
        if (!time_value(row, f[end_time], &r->etime)) r->etime = event ? 0 : r->stime;
        set_time(d2, r->etime);
        flag_value(row, f[all_day]);
        flag_value(row, f[reminder]);
        // The reminder's fields may be empty when the reminder is off; an
        // empty reminder date is the start date.
        if (!date_value(row, f[reminder_date], &rd)) rd = d;
        std::int16_t rtime = 0;
        if (!time_value(row, f[reminder_time], &rtime) && alarm) missing_time(row, f[reminder_time]);
        set_time(rd, rtime);
        r->note = f.text[note];
        r->location = f.text[location];

        // The palmtop reads the length as calendar days from the start date
        // to the last day. Outlook ends an all-day event at the midnight after
        // its last day, which is not a day of the event.
        std::int32_t days = day_of(d2) - day_of(d);
        if (event && r->etime == 0 && days > 0) --days;
        r->duration = static_cast<std::int16_t>(days);
        r->state = state_appointment;
        r->timestamp = timestamp_of(r->year, r->month, r->day, r->stime);
        if (event) {
            // An all-day event has no times and no alarm on the palmtop. Its
            // key counts from 0:00 of its day, as the key of its copy read
            // back from a book does, whatever start time the row gave.
            r->state = state_all_day;
            r->timestamp = timestamp_of(r->year, r->month, r->day, 0);
            r->stime = -1;
            r->etime = -1;
            r->lead = 0;
        } else if (alarm) {
            // Minutes from the reminder to the start, on the local clock,
            // so a reminder the day before a daylight-saving change is an
            // hour more or less than a day ahead.
            r->lead = static_cast<std::int16_t>((clock.seconds(d) - clock.seconds(rd)) / 60);
            r->state = state_appointment_alarm;
        }
    }
};

// A task row: subject, start and due date, the reminder (read for its syntax
// only), the notes, and whether it is done: a completion date, a complete
// "% Complete" or the status "Completed".
struct TaskRows {
    explicit TaskRows(bool = false) {}
    void operator()(Row& row, RowFields& f) {
        Store& store = *row.in->store;
        RECORD r = store.new_rec(&store.cal_records);
        read_fields(row, f);
        std::tm d{}, due{}, rd{}, done{};
        r->desc = f.text[subject];
        if (!date_value(row, f[start_date], &d)) local_today(d);
        set_date(r, d);
        const bool has_due = date_value(row, f[due_date], &due);
        date_value(row, f[reminder_date], &rd);
        std::int16_t rtime = 0;
        time_value(row, f[reminder_time], &rtime);
        // Not a column that the task layout known by its places reads, and
        // older Outlooks write "None" in it: a completion date that is not
        // one only means that the task is not done by it.
        const bool has_done_date = date_if_any(row, f[date_completed], &done);
        r->note = f.text[note];

        // The palmtop reads a to-do's length as the days from its start date
        // through its due date, 0 being "no due date": due on its start date
        // is 1.
        const std::int32_t days = has_due ? day_of(due) - day_of(d) : -1;
        r->duration = static_cast<std::int16_t>(days < 0 ? 0 : days + 1);
        r->state = state_csv_todo;
        r->timestamp = timestamp_of(r->year, r->month, r->day, 0);
        if (has_done_date || complete(f.text[percent_complete]) || completed_status(f.text[status]))
            set_check_off(r, check_off_of(has_done_date ? done : has_due ? due : d));
    }
};

// Each row from the stream's place on as one item of ex.store, up to the end
// of the text or to the first line that begins at `limit` or after it.
// `rows` reads one row; the copies that read the pieces of one export share
// what they remember of the calendar.
template <class Rows>
void read_rows(Export& ex, Rows rows, std::uint64_t limit = no_limit) {
    Row row;
    row.in = &ex;
    RowFields f;
    while (next_row(row, limit)) rows(row, f);
}

// Reading an export in pieces. Where a row begins cannot be told for sure
// without reading all that comes before it: a note's line breaks lie inside
// its quotes, and its lines may look like anything. So each piece after the
// first begins at a line that reads as a row of as many fields as the
// header, and its items count only when the piece before it ended exactly
// there: its first row was then a row indeed. Every piece is read into a
// store of its own; from the first piece that does not count (or that met
// an error, or got no thread) on, the pieces are dropped and the export is
// read row after row as one thread reads it, so the items, their order and
// any report, even that of memory run out, are always the same.

// The count of fields of the row that `row` holds, read to its end.
std::size_t fields_of(Row& row) {
    std::size_t fields = 0;
    for (; !row.ended; ++fields) skip_field(row);
    return fields;
}

// Of `tries` lines from the first line that begins at `at` or after it, the
// first that begins a row of ex.header_fields fields followed by another such
// row (or by the end of the text); no_limit for none. A line of a note that
// looks like a row is seldom followed by a second one.
std::uint64_t row_start_from(Export& probe, std::uint64_t at) {
    constexpr int tries = 256;
    TextStream& in = *probe.stream;
    // The rest of the line that `at` falls in.
    in.seek(at - 1);
    std::string rest;
    if (!in.read_line(rest)) return no_limit;
    Row row;
    row.in = &probe;
    std::uint64_t candidate = no_limit;
    for (int k = 0; k < tries; ++k) {
        const std::uint64_t place = in.tell();
        if (!read_row(row)) return candidate;
        if (static_cast<unsigned char>(row.line.c_str()[0]) <= 0x20) continue;
        if (fields_of(row) != probe.header_fields) {
            candidate = no_limit;
            continue;
        }
        if (candidate != no_limit) return candidate;
        candidate = place;
    }
    return no_limit;
}

// How an export is read (every setting that determine_type and the day
// order gave), for a stream and a store of its own, its count of lines
// starting afresh.
Export copy_settings(const Export& ex, TextStream* stream, Store* store) {
    Export copy = ex;
    copy.stream = stream;
    copy.store = store;
    copy.lines = 0;
    copy.work.clear();
    return copy;
}

// Where the pieces after the first begin, in ascending order; none when the
// export is read by one thread.
std::vector<std::uint64_t> piece_starts(Export& ex, const Pieces& pieces) {
    std::vector<std::uint64_t> starts;
    if (pieces.threads < 2 || ex.header_fields == 0) return starts;
    const std::uint64_t from = ex.stream->tell();
    const std::uint64_t size = ex.stream->file_size();
    if (from == 0 || size <= from) return starts;
    const std::uint64_t bytes = size - from;
    std::uint64_t n = pieces.threads;
    if (pieces.least_bytes > 0) n = std::min(n, bytes / pieces.least_bytes);
    if (n < 2) return starts;
    std::unique_ptr<TextStream> stream = ex.stream->another_at(from);
    if (!stream) return starts;
    Export probe = copy_settings(ex, stream.get(), nullptr);
    for (std::uint64_t k = 1; k < n; ++k) {
        const std::uint64_t at = std::max(from + bytes / n * k, starts.empty() ? from + 1 : starts.back() + 1);
        if (at >= size) break;
        const std::uint64_t start = row_start_from(probe, at);
        if (start >= size) break;
        starts.push_back(start);
    }
    return starts;
}

// One piece: where it begins and where the next one does (no_limit for the
// last), and what reading it gave.
struct Piece {
    std::uint64_t begin = 0, limit = no_limit;
    std::unique_ptr<TextStream> stream;
    Store store;
    Export ex;
    bool read = false;      // to its end without an error
    std::uint64_t end = 0;  // where the row after its last one begins
};

// The items of `piece` in front of those of ex.store, and its memory with
// them.
void join_piece(Export& ex, Piece& piece) {
    Store& store = *ex.store;
    ex.lines += piece.ex.lines;
    RECORD head = piece.store.cal_records;
    if (!head) return;
    RECORD tail = piece.store.first_cal;
    tail->next = store.cal_records;
    if (!store.cal_records) store.first_cal = tail;
    store.cal_records = head;
    store.adopt(piece.store);
    piece.store.cal_records = piece.store.first_cal = nullptr;
}

template <class Rows>
void read_all_rows(Export& ex, const Pieces& pieces) {
    std::vector<std::uint64_t> starts = piece_starts(ex, pieces);
    const Rows rows(!starts.empty());
    if (starts.empty()) {
        read_rows(ex, rows);
        return;
    }
    starts.insert(starts.begin(), ex.stream->tell());
    SharedCode code;
    if (ex.texts_code == TextCode::unknown) ex.shared_code = &code;
    std::vector<std::unique_ptr<Piece>> all;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        auto piece = std::make_unique<Piece>();
        piece->begin = starts[k];
        piece->limit = k + 1 < starts.size() ? starts[k + 1] : no_limit;
        piece->stream = ex.stream->another_at(piece->begin);
        piece->ex = copy_settings(ex, piece->stream.get(), &piece->store);
        all.push_back(std::move(piece));
    }
    const auto read_piece = [&rows](Piece& p) {
        try {
            read_rows(p.ex, rows, p.limit);
            p.end = p.stream->tell();
            p.read = true;
        } catch (...) {
            // Read again row after row, where the error is reported in its
            // place.
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(all.size());
    std::size_t started = 1;
    for (; started < all.size(); ++started) {
        Piece& p = *all[started];
        try {
            threads.emplace_back([&read_piece, &p] { read_piece(p); });
        } catch (...) {
            // No thread to be had: this piece and those after it are read
            // row after row, after the first.
            break;
        }
    }
    read_piece(*all[0]);
    for (std::thread& t : threads) t.join();
    ex.shared_code = nullptr;
    if (ex.texts_code == TextCode::unknown) ex.texts_code = code.code;
    std::uint64_t next = starts[0];
    for (std::size_t k = 0; k < started && next == all[k]->begin && all[k]->read; ++k) {
        join_piece(ex, *all[k]);
        next = all[k]->end;
    }
    // The rest, if any, row after row, once the pieces that do not count
    // have given back their memory.
    all.clear();
    ex.stream->seek(next);
    read_rows(ex, rows);
}

}  // namespace

void load_new_appt_records(Export& ex, const Pieces& pieces) {
    decide_day_order(ex);
    read_all_rows<AppointmentRows>(ex, pieces);
    ex.stream->close();
}

void load_new_todo_records(Export& ex, const Pieces& pieces) {
    decide_day_order(ex);
    read_all_rows<TaskRows>(ex, pieces);
    ex.stream->close();
}

void load_export(Export& ex, const Pieces& pieces) {
    if (determine_type(ex) == 1)
        load_new_appt_records(ex, pieces);
    else
        load_new_todo_records(ex, pieces);
}

void load_export(Store& store, TextStream& in, const std::string& name, const Pieces& pieces) {
    Export ex;
    ex.stream = &in;
    ex.name = name;
    ex.store = &store;
    load_export(ex, pieces);
}

}  // namespace velmorak

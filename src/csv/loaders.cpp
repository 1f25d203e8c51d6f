// Outlook's calendar and task exports: the header tells which of the two a
// file is, and every row after it becomes one item of cal_records.
#include "csv/loaders.h"

#include <cstdint>
#include <ctime>
#include <vector>

#include "csv/scanner.h"
#include "platform/clock.h"
#include "platform/date_order.h"
#include "platform/error.h"
#include "records/record.h"

namespace velmorak {

TextStream* fin = nullptr;

namespace {

// The column that names a calendar export's notes, and the one that names a
// task export's notes.
constexpr std::size_t calendar_column = 16;
constexpr std::size_t task_column = 15;

// Passes over a UTF-8 byte-order mark, which a current Outlook puts before
// the header of the UTF-8 export it saves.
std::size_t after_byte_order_mark(const std::string& line) {
    return line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// Reads rows until one that may hold an item: lines that are empty or begin
// with a blank, a control character or a byte of 0x80 and above are passed
// over. False at the end of the input.
bool next_row(Row& row) {
    while (read_row(row))
        if (static_cast<signed char>(row.line.c_str()[0]) > 0x20) return true;
    return false;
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

}  // namespace

int determine_type() {
    Row header;
    std::vector<const char*> field_list;
    utf8_texts = false;
    day_first_slash_dates = slash_dates_day_first();
    if (read_row(header)) {
        header.pos = after_byte_order_mark(header.line);
        utf8_texts = header.pos != 0;
        while (header.pos < header.line.size()) {
            const char* name;
            get_text(header, &name);
            field_list.push_back(name);
        }
    }
    if (field_list.size() >= calendar_column &&
        my_strncasecmp(field_list[calendar_column - 1], "Description", 11))
        return 1;
    if (field_list.size() >= task_column && my_strncasecmp(field_list[task_column - 1], "Notes", 5))
        return 2;
    fail("Unrecognized file format. Aborting.\n");
}

// Calendar export columns: Subject, Start Date, Start Time, End Date, End
// Time, All day event, Reminder on/off, Reminder Date, Reminder Time, six
// columns of attendees, resources, billing and categories, Description,
// Location; the columns after Location are not read.
void load_new_appt_records() {
    Row row;
    LocalClock clock;
    while (next_row(row)) {
        RECORD r = new_rec(&cal_records);
        std::tm d{}, d2{}, rd{};
        get_text(row, &r->desc);
        get_date(row, &d);
        set_date(r, d);
        r->stime = get_time(row);
        set_time(d, r->stime);
        get_date(row, &d2);
        r->etime = get_time(row);
        set_time(d2, r->etime);
        const bool event = get_flag(row) != 0;
        const bool reminder = get_flag(row) != 0;
        get_date(row, &rd);
        set_time(rd, get_time(row));
        for (int column = 10; column <= 15; ++column) burn_text(row);
        get_text(row, &r->note);
        get_text(row, &r->location);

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
        } else if (reminder) {
            // Minutes from the reminder to the start, on the local clock,
            // so a reminder the day before a daylight-saving change is an
            // hour more or less than a day ahead.
            r->lead = static_cast<std::int16_t>((clock.seconds(d) - clock.seconds(rd)) / 60);
            r->state = state_appointment_alarm;
        }
    }
    fin->close();
}

// Task export columns: Subject, Start Date, Due Date, Reminder On/Off,
// Reminder Date, Reminder Time, eight columns of completion, work, billing,
// categories, companies and contacts, Notes; the columns after Notes are not
// read. The reminder of a task is read for its syntax only.
void load_new_todo_records() {
    Row row;
    while (next_row(row)) {
        RECORD r = new_rec(&cal_records);
        std::tm d{}, d2{}, rd{};
        get_text(row, &r->desc);
        get_date(row, &d);
        set_date(r, d);
        get_date(row, &d2);
        burn_text(row);
        get_date(row, &rd);
        // A task without a reminder may leave its reminder time bare empty.
        if (row.line.c_str()[row.pos] == ',')
            burn_text(row);
        else
            get_time(row);
        for (int column = 7; column <= 14; ++column) burn_text(row);
        get_text(row, &r->note);

        // The palmtop reads a to-do's length as the days from its start date
        // through its due date, 0 being "no due date": due on its start date
        // is 1.
        const std::int32_t days = day_of(d2) - day_of(d);
        r->duration = static_cast<std::int16_t>(days < 0 ? 0 : days + 1);
        r->state = state_csv_todo;
        r->timestamp = timestamp_of(r->year, r->month, r->day, 0);
    }
    fin->close();
}

void load_export() {
    if (determine_type() == 1)
        load_new_appt_records();
    else
        load_new_todo_records();
}

}  // namespace velmorak

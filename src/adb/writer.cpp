// Writing the output appointment book: the signature and database header,
// one data record per item, a note record after each item that has a note,
// and the closing lookup record. Every byte goes to the writer's sink; the
// byte layout is the one of adb/format.h.
#include "adb/writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adb/format.h"
#include "platform/console.h"
#include "platform/error.h"

namespace velmorak {

namespace {

using namespace adb;

// The three NULs of the string area: after the description, the (always
// empty) category and the location.
constexpr std::size_t string_nuls = 3;
// A repeat block can carry 255 deleted dates, more than the 1024 bytes that
// the texts of a record may take; the block is always written whole.
constexpr std::size_t max_repeat_block = repeat_fixed_size + 255 * repeat_entry_size;
constexpr std::size_t data_buffer_size = std::max(max_data_part, data_fixed_size + string_nuls + max_repeat_block);

std::size_t text_length(const char* s) { return s ? std::strlen(s) : 0; }

// The palmtop is a DOS machine: its notes end their lines with CR LF. A line
// break that comes as LF alone gets its CR; one that comes as CR LF stays.
std::string dos_lines(const char* n) {
    std::string out;
    if (!n) return out;
    out.reserve(std::strlen(n) + 16);
    for (const char* p = n; *p; ++p) {
        if (*p == '\n' && (p == n || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return out;
}

// The bytes a note takes in its record, line breaks as CR LF, before the
// limit.
std::size_t dos_length(const char* n) {
    if (!n) return 0;
    std::size_t len = 0;
    for (const char* p = n; *p; ++p) len += *p == '\n' && (p == n || p[-1] != '\r') ? 2 : 1;
    return len;
}

void fill_record_header(std::uint8_t* h, std::uint8_t type, std::uint8_t status, std::size_t length,
                        std::int16_t number) {
    h[hdr_type] = type;
    h[hdr_status] = status;
    put16(h + hdr_length, static_cast<std::uint16_t>(length));
    put16s(h + hdr_number, number);
}

std::uint8_t byte_of(std::int8_t v) { return static_cast<std::uint8_t>(v); }
std::uint8_t byte_of(char v) { return static_cast<std::uint8_t>(v); }

}  // namespace

void BookWriter::put_header(std::int16_t numrecs) {
    std::uint8_t buf[signature_size + header_size + dbheader_data_size] = {};
    std::memcpy(buf, signature, signature_size);
    fill_record_header(buf + signature_size, rec_dbheader, status_header, header_size + dbheader_data_size, 0);
    std::uint8_t* data = buf + signature_size + header_size;
    put16(data + dbheader_release, release_version);
    data[dbheader_kind] = kind_appointment_book;
    put16s(data + dbheader_count, numrecs);
    out_.write(buf, sizeof buf);
}

void BookWriter::write_record(RECORD r, std::int16_t numrec) {
    const char* desc = r->desc ? r->desc : "";
    const char* location = r->location ? r->location : "";
    std::size_t l1 = text_length(desc);
    std::size_t l2 = text_length(location);
    std::size_t ndeleted = r->repeat ? r->repeat->ndeleted : 0;
    std::size_t block = r->repeat ? repeat_fixed_size + ndeleted * repeat_entry_size : 0;

    // Outlook texts can be far longer than a palmtop record holds. The
    // location goes first, since the description is what the user sees in
    // the day view; a note record holds at most what the reader takes back.
    std::size_t room = max_data_part - data_fixed_size - string_nuls;
    room = block < room ? room - block : 0;
    bool shortened = false;
    if (l1 + l2 > room) {
        shortened = true;
        std::size_t excess = l1 + l2 - room;
        std::size_t cut = std::min(excess, l2);
        l2 -= cut;
        l1 -= excess - cut;
    }
    if (dos_length(r->note) > max_note_text) shortened = true;

    // Leads and lengths beyond what the palmtop takes: a reminder a day or
    // more ahead rings as early as it can, one after the start at the start;
    // a longer appointment or event lasts as long as it can.
    std::int16_t lead = r->lead;
    std::int16_t duration = r->duration;
    bool alarm_moved = false, length_set = false;
    if (!(r->state & state_todo)) {
        if (lead < 0 || lead > max_lead) {
            lead = lead < 0 ? 0 : max_lead;
            alarm_moved = (r->state & state_alarm) != 0;
        }
        if (duration < 0 || duration > max_length_days) {
            duration = duration < 0 ? 0 : max_length_days;
            length_set = true;
        }
    }

    std::size_t s = data_fixed_size + l1 + l2 + string_nuls;  // where the repeat block starts
    std::size_t t = s + block;
    std::uint8_t data[data_buffer_size];
    put16(data + off_data_size, static_cast<std::uint16_t>(t));
    put16(data + off_category, static_cast<std::uint16_t>(off_desc + l1 + 1));
    put16(data + off_location, static_cast<std::uint16_t>(off_desc + l1 + 2));
    put16(data + off_repeat, static_cast<std::uint16_t>(s));
    // The note record follows this one at once and takes the counter's value.
    put16s(data + off_notenum, r->note && r->note[0] ? notenum_ : static_cast<std::int16_t>(-1));
    put16(data + off_links, none);
    put16(data + off_links + 2, none);
    data[off_state] = r->state;
    data[off_year] = r->year;
    data[off_month] = byte_of(r->month);
    data[off_day] = byte_of(r->day);
    put16s(data + off_stime, r->stime);
    put16s(data + off_duration, duration);
    put16s(data + off_etime, r->etime);
    put16s(data + off_lead, lead);
    if (r->state & state_todo) {
        data[off_stime] = byte_of(r->prio[0]);
        data[off_stime + 1] = byte_of(r->prio[1]);
        if (r->state & state_checked_off) {
            // The check-off date, year, month and day, and a zero byte.
            const CheckOff done = check_off_date(r);
            data[off_checkoff] = done.year;
            data[off_checkoff + 1] = done.month;
            data[off_checkoff + 2] = done.day;
            data[off_checkoff + 3] = 0;
        } else {
            put16(data + off_etime, none);
            put16(data + off_lead, none);
        }
    }
    data[off_reptype] = byte_of(r->reptype);

    std::uint8_t* p = data + off_desc;
    std::memcpy(p, desc, l1);
    p += l1;
    *p++ = 0;  // end of the description
    *p++ = 0;  // the category: always empty
    std::memcpy(p, location, l2);
    p += l2;
    *p++ = 0;  // end of the location

    if (REPEAT rep = r->repeat) {
        p[rep_freq] = byte_of(rep->freq);
        put16s(p + rep_days, rep->days);
        put16s(p + rep_month, rep->month);
        std::uint8_t* d = p + rep_dates;
        d[0] = byte_of(rep->y1);
        d[1] = byte_of(rep->m1);
        d[2] = byte_of(rep->d1);
        d[3] = byte_of(rep->y2);
        d[4] = byte_of(rep->m2);
        d[5] = byte_of(rep->d2);
        p[rep_ndeleted] = rep->ndeleted;
        if (rep->deleted)
            std::memcpy(p + repeat_fixed_size, rep->deleted, ndeleted * repeat_entry_size);
        else
            std::memset(p + repeat_fixed_size, 0, ndeleted * repeat_entry_size);
    }

    const std::string shown = shortened || alarm_moved || length_set ? shown_text(std::string_view(desc, l1)) : "";
    if (shortened) err_write("WARNING: Text shortened to fit the appointment book:\n" + shown + "\n");
    if (alarm_moved) err_write("WARNING: Alarm moved to fit the appointment book:\n" + shown + "\n");
    if (length_set) err_write("WARNING: Length set to fit the appointment book:\n" + shown + "\n");

    std::uint8_t head[header_size];
    fill_record_header(head, rec_data, status_data, header_size + t, numrec);
    out_.write(head, sizeof head);
    out_.write(data, t);
}

void BookWriter::write_note(const char* n) {
    std::string text = dos_lines(n);
    if (text.size() > max_note_text) {
        text.resize(max_note_text);
        // A line break cut in two would leave its CR alone.
        if (text.back() == '\r') text.pop_back();
    }
    std::uint8_t head[header_size];
    fill_record_header(head, rec_note, status_note, header_size + text.size(), notenum_);
    out_.write(head, sizeof head);
    out_.write(text.data(), text.size());
    ++notenum_;
}

void BookWriter::write_lookuprec() {
    err_write("got to lookup procedure\n");
    std::uint8_t head[header_size];
    fill_record_header(head, rec_lookup, status_lookup, header_size, 0);
    out_.write(head, sizeof head);
}

}  // namespace velmorak

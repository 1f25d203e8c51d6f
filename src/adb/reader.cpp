// Reading a palmtop appointment book: data records become items, note
// records become notes, and the notes are then attached to the items that
// name them. Book items only serve to recognise exported items that the
// palmtop already holds; they are never written out again.
#include "adb/reader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adb/format.h"
#include "platform/console.h"
#include "platform/error.h"

namespace velmorak {

namespace {

using namespace adb;

static_assert(repeat_once == reptype_none);

// The largest data part a record may have (record length 32773).
constexpr std::size_t max_data_length = max_record_length - header_size;

[[noreturn]] void format_error() { fail("Format error in ADB file.\n"); }

// What one attempt to fill a buffer from the book brought.
struct Got {
    std::size_t count = 0;  // bytes that arrived
    int refused = 0;        // errno of a read the system refused, else 0
};

// Reads until `n` bytes have arrived, the book ends, or the system refuses.
Got read_fully(ByteSource& in, void* buf, std::size_t n) {
    Got got;
    auto* p = static_cast<unsigned char*>(buf);
    while (got.count < n) {
        long r = in.read(p + got.count, n - got.count);
        if (r < 0) {
            got.refused = errno ? errno : EIO;
            break;
        }
        if (r == 0) break;
        got.count += static_cast<std::size_t>(r);
    }
    return got;
}

// Length of the NUL-terminated text at `off`; the text and its NUL must lie
// inside the data part.
std::size_t text_length(const std::uint8_t* data, std::size_t len, std::size_t off) {
    if (off >= len) format_error();
    const void* nul = std::memchr(data + off, 0, len - off);
    if (!nul) format_error();
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + off));
}

const char* text_at(Store& store, const std::uint8_t* data, std::size_t off, std::size_t n) {
    return store.store_text(reinterpret_cast<const char*>(data + off), n);
}

[[noreturn]] void read_refused(int err) { fail("Read error: " + std::string(std::strerror(err)) + "\n"); }

// The database header record: only its kind byte tells an appointment book
// from the palmtop's other databases (phone book, notes, ...), which share
// the file layout.
void dbheader(const std::uint8_t* data, std::size_t len) {
    if (len <= dbheader_kind) format_error();
    if (data[dbheader_kind] != kind_appointment_book)
        fail(format("Not an HP .ADB file (%d)\n", static_cast<int>(static_cast<std::int8_t>(data[dbheader_kind]))));
}

// A note's text with its DOS line breaks (CR LF) as LF, the form of every
// other text of the run; a CR on its own stays.
const char* unix_lines(Store& store, const std::uint8_t* data, std::size_t n) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* cr = std::memchr(text, '\r', n);
    if (!cr) return store.store_text(text, n);
    std::string lines(text, n);
    std::size_t out = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (!(lines[k] == '\r' && k + 1 < n && lines[k + 1] == '\n')) lines[out++] = lines[k];
    return store.store_text(lines.data(), out);
}

// A note record: its text runs to the end of the data part or to a NUL,
// whichever comes first. It is kept under its record number, which is what
// the owning data record names.
void note(Store& store, const std::uint8_t* data, std::size_t len, std::int16_t index) {
    const void* nul = std::memchr(data, 0, len);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : len;
    auto* node = static_cast<NOTE>(store.my_malloc(sizeof(note_desc)));
    node->num = index;
    node->note = unix_lines(store, data, n);
    node->next = store.notes;
    store.notes = node;
}

// The repeat block at `data` (already known to fit the data part): dates
// and frequency as the palmtop stores them, and its deleted dates as opaque
// 4-byte entries.
void create_repeat(Store& store, const std::uint8_t* data, RECORD rec) {
    REPEAT rep = store.new_rep();
    rep->freq = static_cast<std::int8_t>(data[rep_freq]);
    rep->days = get16s(data + rep_days);
    rep->month = get16s(data + rep_month);
    rep->y1 = static_cast<std::int8_t>(data[rep_dates + 0]);
    rep->m1 = static_cast<std::int8_t>(data[rep_dates + 1]);
    rep->d1 = static_cast<std::int8_t>(data[rep_dates + 2]);
    rep->y2 = static_cast<std::int8_t>(data[rep_dates + 3]);
    rep->m2 = static_cast<std::int8_t>(data[rep_dates + 4]);
    rep->d2 = static_cast<std::int8_t>(data[rep_dates + 5]);
    rep->ndeleted = data[rep_ndeleted];
    if (rep->ndeleted) {
        std::size_t size = repeat_entry_size * rep->ndeleted;
        auto* block = static_cast<std::uint8_t*>(store.my_malloc(size));
        std::memcpy(block, data + repeat_fixed_size, size);
        rep->deleted = block;
    }
    rec->repeat = rep;
}

// A data record: one calendar item. `status` is the status byte of its
// record header. Every offset and text is checked against the data part
// before the item is made, so a damaged record leaves nothing behind.
void recdata(Store& store, const std::uint8_t* data, std::size_t len, std::uint8_t status) {
    if (len < data_fixed_size) format_error();
    std::size_t desc_len = text_length(data, len, off_desc);
    std::size_t cat_off = get16(data + off_category);
    std::size_t cat_len = text_length(data, len, cat_off);
    std::size_t loc_off = get16(data + off_location);
    std::size_t loc_len = text_length(data, len, loc_off);
    auto reptype = static_cast<std::int8_t>(data[off_reptype]);
    std::size_t rep_off = 0;
    if (reptype != reptype_none) {
        rep_off = get16(data + off_repeat);
        if (rep_off > len || len - rep_off < repeat_fixed_size) format_error();
        if (len - rep_off - repeat_fixed_size < repeat_entry_size * data[rep_off + rep_ndeleted]) format_error();
    }

    RECORD rec = store.new_rec(&store.adb_records);
    rec->state = data[off_state];
    // 0 and 2 are the ordinary status bytes (2: changed since the last
    // backup); anything else is kept, though the merge does not look at it.
    if (status != status_unchanged && status != status_data) rec->deleted = static_cast<std::int8_t>(status);
    rec->reptype = reptype;
    rec->desc = text_at(store, data, off_desc, desc_len);
    if (loc_len) rec->location = text_at(store, data, loc_off, loc_len);
    if (cat_len) rec->category = text_at(store, data, cat_off, cat_len);
    rec->year = data[off_year];
    rec->month = static_cast<std::int8_t>(data[off_month]);
    rec->day = static_cast<std::int8_t>(data[off_day]);
    if (rec->state & state_timed) {
        rec->stime = get16s(data + off_stime);
        rec->etime = get16s(data + off_etime);
    }
    if (rec->state & state_todo) {
        // A to-do keeps its two priority characters where an appointment
        // keeps its start time; the palmtop writes a NUL for a blank.
        for (int k = 0; k < 2; ++k) {
            char c = static_cast<char>(data[off_stime + static_cast<std::size_t>(k)]);
            rec->prio[k] = c ? c : ' ';
        }
    }
    rec->duration = get16s(data + off_duration);
    if (rec->state & state_timed) rec->lead = get16s(data + off_lead);
    if ((rec->state & state_todo) && (rec->state & state_checked_off))
        set_check_off(rec, {data[off_checkoff], data[off_checkoff + 1], data[off_checkoff + 2]});
    rec->notenum = get16s(data + off_notenum);
    rec->timestamp = timestamp_of(rec->year, rec->month, rec->day, rec->stime);
    if (reptype != reptype_none) create_repeat(store, data + rep_off, rec);
}

}  // namespace

void convert_adb(Store& store, ByteSource& in, std::vector<int>* record_numbers) {
    std::uint8_t buf[header_size];
    Got got = read_fully(in, buf, signature_size);
    // An empty file is what velmorak leaves when a run had nothing new to
    // write: a book without items.
    if (got.count == 0 && !got.refused) return;
    // A refused read is no short book.
    if (got.refused) read_refused(got.refused);
    if (got.count != signature_size || std::memcmp(buf, signature, signature_size) != 0)
        fail("Not a HP100LX PIM file\n");

    // One work buffer for every record's data part; nothing is kept in it.
    std::vector<std::uint8_t> data;
    data.resize(max_data_length);

    for (;;) {
        // The book ends where no whole record header follows. A read that the
        // system refuses is no end of the book: taking it for one would
        // silently drop the rest, and its items would come back as "new".
        got = read_fully(in, buf, header_size);
        if (got.count != header_size) {
            if (got.refused) read_refused(got.refused);
            return;
        }
        std::size_t length = get16(buf + hdr_length);
        auto index = get16s(buf + hdr_number);
        if (length < header_size || length > max_record_length) format_error();
        std::size_t len = length - header_size;
        got = read_fully(in, data.data(), len);
        if (got.count != len) {
            if (got.refused) read_refused(got.refused);
            fail("Read error: unexpected end of file\n");
        }
        switch (buf[hdr_type]) {
            case rec_dbheader: dbheader(data.data(), len); break;
            case rec_note: note(store, data.data(), len, index); break;
            case rec_data:
                recdata(store, data.data(), len, buf[hdr_status]);
                if (record_numbers) record_numbers->push_back(index);
                break;
            // The lookup record is the palmtop's index of the book and its
            // last record. A book the palmtop has closed follows it with a
            // 64-byte table that has no record header, so reading stops here.
            case rec_lookup: return;
            default: break;  // field definitions, views, clips, settings
        }
    }
}

bool velmorak_book(ByteSource& in) {
    // Reads exactly `n` bytes; false at the end or on a refused read.
    auto fill = [&in](std::uint8_t* p, std::size_t n) { return read_fully(in, p, n).count == n; };
    std::uint8_t head[header_size];
    if (!fill(head, signature_size) || std::memcmp(head, signature, signature_size) != 0) return false;
    // Only the bytes of each record that were read are looked at.
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[max_data_length]);
    for (bool first = true;; first = false) {
        if (!fill(head, header_size)) return false;
        const std::uint8_t type = head[hdr_type];
        const std::size_t length = get16(head + hdr_length);
        if (length < header_size || length > max_record_length) return false;
        const std::size_t len = length - header_size;
        if (!fill(data.get(), len)) return false;
        if (first) {
            if (type != rec_dbheader || len <= dbheader_kind || data[dbheader_kind] != kind_appointment_book)
                return false;
        } else if (type == rec_lookup) {
            std::uint8_t after;
            return in.read(&after, 1) == 0;  // nothing behind it
        } else if (type != rec_data && type != rec_note) {
            return false;
        }
    }
}

void warn_unreferenced(NOTE n) { err_write("WARNING: Unreferenced note:\n" + shown_text(n->note, Shown::note) + "\n"); }

void warn_note_missing(RECORD r) {
    err_write("WARNING: Referenced note does not exist:\n" + shown_text(r->desc) + "\n");
}

void fixup_notes(RECORD records, NOTE notes) {
    // Each note goes to the first item in list order that names its number
    // (note numbers are unique only within one book, and the items of the
    // book just read stand first). The table holds that first item for
    // every 16-bit number, so each note costs one look-up instead of a walk
    // over the whole list.
    std::vector<RECORD> first;
    first.assign(std::size_t{1} << 16, nullptr);
    auto slot = [](std::int16_t num) { return static_cast<std::size_t>(static_cast<std::uint16_t>(num)); };
    for (RECORD r = records; r; r = r->next)
        if (!first[slot(r->notenum)]) first[slot(r->notenum)] = r;

    for (NOTE n = notes; n; n = n->next) {
        if (RECORD r = first[slot(n->num)])
            r->note = n->note;
        else
            warn_unreferenced(n);
    }
    for (RECORD r = records; r; r = r->next)
        if (r->notenum != -1 && !r->note) warn_note_missing(r);
}

}  // namespace velmorak

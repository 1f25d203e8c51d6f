// Synthetic inputs for the benchmark: an Outlook calendar export, an Outlook
// task export and the palmtop appointment books that already hold most of
// their items, the way a weekly re-sync of a long-kept calendar looks.
//
//   gen_inputs ROWS DIR [--random-order]
//
// writes DIR/calendar.csv and DIR/tasks.csv (ROWS data rows together) and
// DIR/book01.adb, DIR/book02.adb, ... (at most 32,000 records each). The
// rows of both exports are in the order of their start, as Outlook lists
// them, or with --random-order shuffled (the same rows, and the same books,
// in an order that a sort of the export by another column leaves). Every
// item but a few thousand is also in one of the books, so the converted book
// keeps only the new ones. The same ROWS always give the same bytes: the
// random numbers come from a fixed seed and our own generator, and nothing
// depends on the clock or the time zone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adb/format.h"
#include "gen_common.h"

namespace {

namespace adb = velmorak::adb;
using bench::civil;
using bench::Date;
using bench::days_from_civil;
using bench::Rng;

constexpr std::uint64_t seed = 0x100C0FFEE1995ull;
constexpr int first_year = 1995;
constexpr int last_year = 2035;
constexpr std::size_t max_book_records = 32000;

enum class Kind { timed, all_day, todo };

struct Item {
    Kind kind;
    long day;      // start, days since 1970-01-01
    int start;     // minutes after midnight
    long end_day;  // end (appointments, events) or due date (to-dos)
    int end;       // minutes after midnight
    bool reminder;
    int lead;  // minutes from the alarm to the start
    std::string desc;
    std::string location;
    std::string note;  // lines joined by CR LF
    std::string attendees;
    const char* category;
    bool in_book;
};

const char* const openers[] = {
    "Meeting with",
    "Call",
    "Lunch with",
    "Dentist",
    "Review",
    "Project",
    "Dinner at",
    "Budget",
    "Team",
    "Doctor",
    "Pick up",
    "Flight to",
    "Birthday:",
    "Conference",
    "Interview",
    "1:1 with",
    "Quarterly report",
    "Car service",
    "Board meeting",
    "Workshop",
    "Coffee with",
    "Pay",
    "Renew",
    "Send",
    "Book",
    "Plan",
    "Dept. meeting",
};
const char* const words[] = {
    "Anna",   "Bob",         "Smith, John", "the bank",  "budget",   "roadmap",  "Q3",      "Q4",        "status",
    "sales",  "Dr. Miller",  "Paris",       "Berlin",    "New York", "offsite",  "invoice", "insurance", "tickets",
    "school", "kids",        "garage",      "marketing", "release",  "planning", "and",     "for",       "about",
    "the",    "new",         "office",      "contract",  "Helen",    "Tom",      "taxes",   "review",    "\"Plan B\"",
    "5%",     "(tentative)", "re:",         "follow-up", "#42",      "2nd",      "draft",
};
const char* const places[] = {
    "Room 4.12",
    "Conference room B",
    "Main office",
    "Cafe Central",
    "Zoom",
    "Building 7, 3rd floor",
    "Home",
    "Airport",
    "City hall",
    "Dr. Miller's practice",
    "Hotel Astoria, Vienna",
    "Board room",
    "Teams meeting",
    "Client site",
    "Gym",
};
const char* const note_words[] = {
    "Bring",   "the",      "printed", "agenda", "and",      "last",        "year's",  "figures.",  "Ask",
    "about",   "parking,", "ground",  "floor.", "Dial-in:", "+1 555 0100", "code",    "4711#",     "Call",
    "back",    "if",       "late.",   "Notes",  "from",     "previous",    "meeting", "attached.", "\"urgent\"",
    "Confirm", "by",       "mail",    "before", "Friday.",  "Room",        "booked",  "until",     "noon.",
};
const char* const people[] = {
    "Anna Berg",   "Bob Stone", "Carla Diaz", "Dan Wu",   "Eve Nolan",
    "Frank Olsen", "Grace Lee", "Hank Moody", "Ivy Park", "Jon Reyes",
};

// A text of about `len` characters built from `list`, cut to exactly `len`.
template <std::size_t N>
std::string phrase(Rng& rng, const char* first, const char* const (&list)[N], std::size_t len) {
    std::string s = first ? first : rng.pick(list);
    while (s.size() < len) {
        s += ' ';
        s += rng.pick(list);
    }
    s.resize(len);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.size() < 5) s += "!!!!!";
    return s;
}

Item make_item(Rng& rng) {
    Item it{};
    long first = days_from_civil(first_year, 1, 1);
    long last = days_from_civil(last_year, 12, 31);
    unsigned k = rng.below(100);
    it.kind = k < 12 ? Kind::todo : k < 22 ? Kind::all_day : Kind::timed;
    it.day = first + rng.below(static_cast<unsigned>(last - first + 1));
    std::size_t dlen = static_cast<std::size_t>(rng.range(5, 60));
    it.desc = phrase(rng, rng.pick(openers), words, dlen);
    it.category = rng.chance(20) ? (rng.chance(50) ? "Business" : "Personal") : nullptr;
    if (rng.chance(33)) {
        int lines = rng.range(1, 5);
        std::size_t total = static_cast<std::size_t>(rng.range(10, 350));
        for (int l = 0; l < lines && it.note.size() < total; ++l) {
            if (l) it.note += "\r\n";
            std::size_t want = std::min<std::size_t>(total - it.note.size(),
                                                     static_cast<std::size_t>(rng.range(5, 90)));
            it.note += phrase(rng, nullptr, note_words, want < 5 ? 5 : want);
        }
    }
    switch (it.kind) {
        case Kind::timed: {
            it.start = rng.range(7 * 4, 20 * 4) * 15;
            int length = rng.chance(3) ? rng.range(4, 40) * 60 : rng.range(1, 16) * 15;
            int end = it.start + length;
            it.end_day = it.day + end / 1440;
            it.end = end % 1440;
            it.reminder = rng.chance(60);
            static const int leads[] = {15, 15, 15, 5, 10, 30, 60, 120, 1440};
            it.lead = it.reminder ? leads[rng.below(9)] : 15;
            if (rng.chance(50)) it.location = rng.pick(places);
            if (rng.chance(25)) {
                int n = rng.range(1, 4);
                for (int i = 0; i < n; ++i) {
                    if (i) it.attendees += ';';
                    it.attendees += rng.pick(people);
                }
            }
            break;
        }
        case Kind::all_day:
            it.start = 0;
            it.end_day = it.day + rng.range(1, 3);
            it.end = 0;
            it.reminder = rng.chance(30);
            it.lead = 18 * 60;  // Outlook's default: 6 PM the day before
            if (rng.chance(50)) it.location = rng.pick(places);
            break;
        case Kind::todo:
            it.start = 0;
            it.end_day = it.day + rng.range(0, 14);
            it.end = 0;
            it.reminder = rng.chance(40);
            it.lead = 16 * 60;  // 8 AM on the due date... or before the start
            break;
    }
    return it;
}

// Outlook's US forms: 1/5/2024 and 9:00:00 AM.
void put_date(std::string& out, long day) {
    Date d = civil(day);
    char buf[24];
    std::snprintf(buf, sizeof buf, "\"%d/%d/%d\"", d.m, d.d, d.y);
    out += buf;
}
void put_time(std::string& out, int minutes) {
    int h = minutes / 60, m = minutes % 60;
    int h12 = h % 12 == 0 ? 12 : h % 12;
    char buf[24];
    std::snprintf(buf, sizeof buf, "\"%d:%02d:00 %s\"", h12, m, h < 12 ? "AM" : "PM");
    out += buf;
}
// A quoted text, quotes doubled as Outlook writes them; an empty text is a
// bare empty field.
void put_text(std::string& out, const std::string& s) {
    if (s.empty()) return;
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
void put_flag(std::string& out, bool b) { out += b ? "\"True\"" : "\"False\""; }

void calendar_row(std::string& out, const Item& it) {
    put_text(out, it.desc);
    out += ',';
    put_date(out, it.day);
    out += ',';
    put_time(out, it.start);
    out += ',';
    put_date(out, it.end_day);
    out += ',';
    put_time(out, it.end);
    out += ',';
    put_flag(out, it.kind == Kind::all_day);
    out += ',';
    put_flag(out, it.reminder);
    out += ',';
    long at = it.day * 1440 + it.start - it.lead;
    put_date(out, at >= 0 ? at / 1440 : (at - 1439) / 1440);
    out += ',';
    put_time(out, static_cast<int>(((at % 1440) + 1440) % 1440));
    out += ',';
    // Organizer, attendees, resources, billing, categories.
    if (!it.attendees.empty()) put_text(out, people[0]);
    out += ',';
    put_text(out, it.attendees);
    out += ",,,,";
    if (it.category) put_text(out, it.category);
    out += ',';
    put_text(out, it.note);
    out += ',';
    put_text(out, it.location);
    out += ",,\"Normal\",\"False\",\"Normal\",\"2\"\r\n";
}

void task_row(std::string& out, const Item& it) {
    put_text(out, it.desc);
    out += ',';
    put_date(out, it.day);
    out += ',';
    put_date(out, it.end_day);
    out += ',';
    put_flag(out, it.reminder);
    out += ',';
    put_date(out, it.reminder ? it.end_day : it.day);
    out += ',';
    if (it.reminder) put_time(out, 8 * 60);  // bare empty when there is no alarm
    out += ",,\"0\",\"0:00\",\"0:00\",,";    // not completed: no Date Completed
    if (it.category) put_text(out, it.category);
    out += ",,,";
    put_text(out, it.note);
    out += ",\"Normal\",\"False\",,\"\",\"Normal\",\"Not Started\"\r\n";
}

const char calendar_header[] =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
    "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\","
    "\"Required Attendees\",\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\","
    "\"Categories\",\"Description\",\"Location\",\"Mileage\",\"Priority\",\"Private\","
    "\"Sensitivity\",\"Show time as\"\r\n";
const char task_header[] =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\","
    "\"Reminder Time\",\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\","
    "\"Billing Information\",\"Categories\",\"Contacts\",\"Mileage\",\"Notes\",\"Priority\","
    "\"Private\",\"Role\",\"Schedule+ Priority\",\"Sensitivity\",\"Status\"\r\n";

// One appointment book as the palmtop writes it: signature, header record,
// data records each followed by its note record, lookup record.
struct Book {
    std::string bytes;
    int records = 0;
    int notes = 0;
};

void put_word(std::string& out, std::uint16_t v) {
    std::uint8_t b[2];
    adb::put16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}
void put_header(std::string& out, std::uint8_t type, std::uint8_t status, std::size_t length, int number) {
    out += static_cast<char>(type);
    out += static_cast<char>(status);
    put_word(out, static_cast<std::uint16_t>(length));
    put_word(out, static_cast<std::uint16_t>(number));
}

// The book's copy of an item: the palmtop user may have shortened the
// description or typed it in capitals, and the palmtop keeps CR LF in notes.
void book_record(Book& b, const Item& it, Rng& rng) {
    std::string desc = it.desc;
    if (rng.chance(4)) {
        for (char& c : desc)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (rng.chance(3) && desc.size() > 4) {
        desc.resize(desc.size() - rng.below(static_cast<unsigned>(desc.size() - 3)));
    }
    const std::string& loc = it.location;
    std::size_t data = adb::data_fixed_size + desc.size() + 1 + 1 + loc.size() + 1;
    bool has_note = !it.note.empty();
    put_header(b.bytes, adb::rec_data, adb::status_data, adb::header_size + data, b.records++);
    std::uint8_t fixed[adb::data_fixed_size] = {};
    adb::put16(fixed + adb::off_data_size, static_cast<std::uint16_t>(data));
    adb::put16(fixed + adb::off_category, static_cast<std::uint16_t>(adb::off_desc + desc.size() + 1));
    adb::put16(fixed + adb::off_location, static_cast<std::uint16_t>(adb::off_desc + desc.size() + 2));
    adb::put16(fixed + adb::off_repeat, static_cast<std::uint16_t>(data));
    adb::put16(fixed + adb::off_notenum, has_note ? static_cast<std::uint16_t>(b.notes) : adb::none);
    adb::put16(fixed + adb::off_links, adb::none);
    adb::put16(fixed + adb::off_links + 2, adb::none);
    Date d = civil(it.day);
    std::uint8_t state;
    switch (it.kind) {
        case Kind::timed: state = it.reminder ? 0x87 : 0x86; break;
        case Kind::all_day: state = 0x26; break;
        default: state = 0x14; break;
    }
    fixed[adb::off_state] = state;
    fixed[adb::off_year] = static_cast<std::uint8_t>(d.y - 1900);
    fixed[adb::off_month] = static_cast<std::uint8_t>(d.m - 1);
    fixed[adb::off_day] = static_cast<std::uint8_t>(d.d - 1);
    long days = it.end_day - it.day;
    if (it.kind == Kind::timed) {
        adb::put16s(fixed + adb::off_stime, static_cast<std::int16_t>(it.start));
        adb::put16s(fixed + adb::off_etime, static_cast<std::int16_t>(it.end));
        adb::put16s(fixed + adb::off_lead, static_cast<std::int16_t>(it.reminder ? it.lead : 0));
    } else if (it.kind == Kind::all_day) {
        adb::put16(fixed + adb::off_stime, adb::none);
        adb::put16(fixed + adb::off_etime, adb::none);
        --days;
    } else {
        fixed[adb::off_stime] = '1';
        fixed[adb::off_stime + 1] = 0;
        adb::put16(fixed + adb::off_etime, adb::none);
        adb::put16(fixed + adb::off_lead, adb::none);
        ++days;
    }
    adb::put16s(fixed + adb::off_duration, static_cast<std::int16_t>(days));
    fixed[adb::off_reptype] = 1;
    b.bytes.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    b.bytes += desc;
    b.bytes += '\0';
    b.bytes += '\0';  // category
    b.bytes += loc;
    b.bytes += '\0';
    if (has_note) {
        put_header(b.bytes, adb::rec_note, adb::status_note, adb::header_size + it.note.size(), b.notes++);
        b.bytes += it.note;
    }
}

std::string finish_book(const Book& b) {
    std::string out(reinterpret_cast<const char*>(adb::signature), adb::signature_size);
    put_header(out, adb::rec_dbheader, adb::status_header, adb::header_size + adb::dbheader_data_size, 0);
    std::uint8_t h[adb::dbheader_data_size] = {};
    adb::put16(h + adb::dbheader_release, adb::release_version);
    h[adb::dbheader_kind] = adb::kind_appointment_book;
    adb::put16(h + adb::dbheader_count, static_cast<std::uint16_t>(b.records + 1));
    out.append(reinterpret_cast<const char*>(h), sizeof h);
    out += b.bytes;
    put_header(out, adb::rec_lookup, adb::status_lookup, adb::header_size, 0);
    return out;
}

void save(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "gen_inputs: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool random_order = argc == 4 && std::string(argv[3]) == "--random-order";
    if (argc != 3 && !random_order) {
        std::fprintf(stderr, "usage: gen_inputs ROWS DIR [--random-order]\n");
        return 2;
    }
    const std::size_t rows = std::strtoul(argv[1], nullptr, 10);
    const std::string dir = argv[2];
    Rng rng{seed};

    std::vector<Item> items;
    items.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) items.push_back(make_item(rng));
    // Outlook lists a calendar in the order of the start times.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.day != b.day ? a.day < b.day : a.start < b.start; });

    // A few thousand items are new since the last sync; the books hold the rest.
    const std::size_t fresh = std::min<std::size_t>(4000, rows / 5);
    for (Item& it : items) it.in_book = true;
    for (std::size_t n = 0; n < fresh;) {
        Item& it = items[rng.below(static_cast<unsigned>(rows))];
        if (it.in_book) {
            it.in_book = false;
            ++n;
        }
    }

    // The order of the rows; its own random numbers, so that the books are
    // the same bytes in either order.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (random_order) {
        Rng shuffle{seed ^ 0x5A5A5A5Aull};
        for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[shuffle.next() % i]);
    }

    std::string cal(calendar_header), todo(task_header);
    std::size_t cal_rows = 0, todo_rows = 0;
    for (std::size_t i : order) {
        const Item& it = items[i];
        if (it.kind == Kind::todo) {
            task_row(todo, it);
            ++todo_rows;
        } else {
            calendar_row(cal, it);
            ++cal_rows;
        }
    }
    save(dir + "/calendar.csv", cal);
    save(dir + "/tasks.csv", todo);

    // The books: one per stretch of years, as a palmtop owner keeps archive
    // books, each with a few items made on the palmtop itself.
    const std::size_t held = rows - fresh;
    const std::size_t per_book = max_book_records * 97 / 100;
    const std::size_t nbooks = std::max<std::size_t>(1, (held + per_book - 1) / per_book);
    std::vector<Book> books(nbooks);
    std::size_t k = 0;
    for (const Item& it : items) {
        if (!it.in_book) continue;
        Book& b = books[std::min(nbooks - 1, k++ * nbooks / held)];
        book_record(b, it, rng);
        if (rng.chance(1)) {
            Item own = make_item(rng);
            own.day = it.day;
            book_record(b, own, rng);
        }
    }
    for (std::size_t i = 0; i < nbooks; ++i) {
        if (books[i].records > static_cast<int>(max_book_records)) {
            std::fprintf(stderr, "gen_inputs: book %zu holds %d records\n", i + 1, books[i].records);
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/book%02zu.adb", i + 1);
        save(dir + name, finish_book(books[i]));
    }
    std::printf("%zu calendar rows, %zu task rows, %zu books, %zu new items\n", cal_rows, todo_rows, nbooks, fresh);
    return 0;
}

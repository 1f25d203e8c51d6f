// Every calendar and task export of the corpus converts, and the book
// holds the items that the file holds, read from the file itself: kind,
// date, start and end, length in days, alarm lead, description, location,
// note and check-off date. Texts are in the palmtop's code page 850.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/book_items.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string fixtures = VELMORAK_FIXTURES "/";

struct Want {
    int state;
    const char* date;    // YYYY-MM-DD
    int stime, etime;    // minutes; an all-day event -1, a to-do not looked at
    int duration, lead;  // a to-do's lead not looked at
    std::string desc, location, note;
    const char* done = "";  // a checked-off to-do: its check-off date
};

std::string date_of(int year, int month, int day) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year + 1900, month + 1, day + 1);
    return buf;
}

// The palmtop ends a note's lines with CR LF or LF alike.
std::string lines_of(std::string note) {
    std::string out;
    for (char c : note)
        if (c != '\r') out += c;
    return out;
}

RunOptions pinned(const char* tz, const char* locale = "C") {
    RunOptions opts;
    opts.tz = tz;
    opts.env = {{"LC_ALL", locale}, {"LANG", ""}};
    return opts;
}

// Converts the export alone and compares every item of the new book.
void expect_book(const std::string& file, const RunOptions& opts, const std::vector<Want>& want) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    const Result r = run({fixtures + file, "NEW.ADB"}, dir.path(), opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Handling " + fixtures + file + "\n");
    EXPECT_EQ(r.err,
              "got to lookup procedure\nCreated " + std::to_string(want.size()) + " records in the output file.\n");
    const std::vector<BookItem> items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), want.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const BookItem& it = items[k];
        const Want& w = want[k];
        SCOPED_TRACE(w.desc);
        EXPECT_EQ(it.state, w.state);
        EXPECT_EQ(date_of(it.year, it.month, it.day), w.date);
        EXPECT_EQ(it.desc, w.desc);
        EXPECT_EQ(it.duration, w.duration);
        EXPECT_EQ(lines_of(it.note), w.note);
        if (w.state & 0x10) {
            EXPECT_EQ(it.location, "");
            if (w.state & 0x02)
                EXPECT_EQ(date_of(it.checkoff[0], it.checkoff[1], it.checkoff[2]), w.done);
            else
                EXPECT_EQ(it.etime, -1);  // no check-off date: none
            continue;
        }
        EXPECT_EQ(it.stime, w.stime);
        EXPECT_EQ(it.etime, w.etime);
        EXPECT_EQ(it.lead, w.lead);
        EXPECT_EQ(it.location, w.location);
    }
}

constexpr int appt = 0x86, alarm = 0x87, event = 0x26, todo = 0x14, done = 0x16;

// The Teams footer of the English export's weekly review, its typographic
// quotes as the palmtop's code page writes them.
const std::string footer = "\n\n" + std::string(80, '_') +
                           " \nJoin the video call \n"
                           "Dial in from your desk, or join from the meeting room, #4 on the list \n"
                           "Meeting link <https://meet.example.org/j/4471-2290-118?pwd=Xy7%2Bq,k3>  \n"
                           "Meeting ID: 447 122 901 18 \nPasscode: tR82ks \n\n"
                           "Don't forward this invitation; it's for the \"Weekly review\" group only.  \n" +
                           std::string(80, '_') + " \n";

TEST(CorpusExports, EnglishOutlookCalendar) {
    const std::string site = " \n\n \n\n";
    expect_book("corpus/outlook-calendar/calendar_export.csv", pinned("Europe/Amsterdam"),
                {
                    {alarm, "2023-11-01", 615, 630, 0, 15, "Weekly review - planning",
                     "Salle M\x82"
                     "doc (East wing)",
                     footer},
                    {event, "2023-11-07", -1, -1, 0, 0, "Harbour site visit", "Quay Road 7, Dockside; 2nd floor", site},
                    {alarm, "2023-11-08", 615, 630, 0, 15, "Weekly review - planning",
                     "Salle M\x82"
                     "doc (East wing)",
                     footer},
                    // Midnight to midnight, not flagged all day.
                    {appt, "2023-11-14", 0, 0, 1, 0, "Harbour site visit", "Quay Road 9, Dockside; gate B", site},
                    {appt, "2023-11-14", 960, 1020, 0, 0, "Supplier call", "", "Agenda: prices, dates, transport\n"},
                    {event, "2023-11-21", -1, -1, 0, 0, "Harbour site visit", "Quay Road 7, Dockside; 2nd floor", site},
                    // The same subject and time twice: both are exported items.
                    {appt, "2023-11-22", 615, 660, 0, 0, "Weekly review - planning", "", footer},
                    {appt, "2023-11-22", 615, 660, 0, 0, "Weekly review - planning", "", footer},
                    {alarm, "2023-11-30", 990, 1410, 0, 15, "Quarterly figures", "", ""},
                });
}

TEST(CorpusExports, DutchRegionOutlookCalendar) {
    expect_book("corpus/outlook-calendar/webcalendar-issue-193.csv", pinned("Europe/Amsterdam"),
                {{event, "2021-03-09", -1, -1, 0, 0, "Serververhuizing + back-up", "", "\n"}});
}

// Windows-1252 without byte-order mark, German names and flag words.
TEST(CorpusExports, GermanOutlookCalendar) {
    // Code page 850 has no euro sign: iconv writes EUR, Windows "?".
    const std::string euro = windows_build() ? "?" : "EUR";
    expect_book(
        "corpus/outlook-calendar/outlook-calendar-de.csv", pinned("Europe/Berlin"),
        {
            {alarm, "2026-11-03", 510, 555, 0, 15, "Zahnarzttermin", "Praxis am Marktplatz",
             "Kontrolle und Zahnreinigung"},
            {appt, "2026-11-05", 840, 960, 0, 0, "Betriebsversammlung",
             "Gro\xE1"
             "er Saal",
             "Tagesordnung:\n1. Jahresr\x81"
             "ckblick\n2. Neue Gleitzeitregel\n3. Fragen"},
            {event, "2026-11-07", -1, -1, 0, 0, "Tag der offenen T\x81r", "Werkhalle 3", "St\x84nde ab 9 Uhr aufbauen"},
            // The reminder the evening before: 20:00 to 7:05.
            {alarm, "2026-11-10", 425, 490, 0, 665, "Flug nach M\x81nchen", "Flughafen",
             "Terminal 1, Gep\x84"
             "ck aufgeben"},
            {event, "2026-11-16", -1, -1, 4, 0, "Urlaub", "", ""},
            {alarm, "2026-11-19", 1170, 1260, 0, 30, "Elternabend",
             "Grundschule S\x81"
             "d",
             ""},
            {appt, "2026-12-18", 1080, 1410, 0, 0, "Weihnachtsfeier", "Gasthaus Zur Linde",
             "Wichteln: Geschenk bis 10 " + euro},
        });
}

// "Début" and "Fin" twice; day/month/year read from the file's own dates
// under a locale that puts the month first.
TEST(CorpusExports, FrenchOutlookCalendar) {
    expect_book(
        "corpus/outlook-calendar/outlook-calendar-fr.csv", pinned("Europe/Paris"),
        {
            {alarm, "2026-10-14", 540, 600, 0, 15, "R\x82union d'\x82quipe", "Salle \x90meraude", "Point hebdomadaire"},
            {appt, "2026-11-05", 750, 840, 0, 0, "D\x82jeuner avec les fournisseurs", "Caf\x82 de la Gare", ""},
            {event, "2026-11-23", -1, -1, 1, 0,
             "Formation s\x82"
             "curit\x82",
             "Centre de formation", "Deux jours, tenue de travail obligatoire"},
            {alarm, "2026-12-02", 975, 1005, 0, 15,
             "Visite m\x82"
             "dicale",
             "Cabinet du Dr Lemarchal", "Apporter le carnet de sant\x82\net l'ordonnance"},
            // The reminder the evening before: 20:00 to 17:30.
            {alarm, "2026-12-08", 1050, 1140, 0, 1290, "Conseil de classe", "Coll\x8Age Jean-Moulin", ""},
        });
}

// A US export read where the locale puts the day first: only its last row
// tells that the month comes first.
TEST(CorpusExports, UsOutlookCalendarUnderABritishLocale) {
    const char* locale = "en_GB.UTF-8";
    if (!windows_build() && ::access("/usr/lib/locale/locale-archive", R_OK) != 0)
        GTEST_SKIP() << "no locales installed (.ci/run generates en_GB.UTF-8)";
    expect_book("corpus/outlook-calendar/outlook-calendar-us-late.csv", pinned("America/New_York", locale),
                {
                    {alarm, "2027-02-03", 540, 600, 0, 15, "Budget kickoff", "Room 5", "Targets per team"},
                    {appt, "2027-03-04", 1110, 1200, 0, 0, "Parent-teacher night", "Maple Street School", ""},
                    {event, "2027-04-05", -1, -1, 4, 0, "Spring break", "", ""},
                    {alarm, "2027-04-15", 540, 570, 0, 960, "Tax deadline", "", ""},
                    {alarm, "2027-05-06", 840, 900, 0, 1320, "Vendor demo", "", "Ask for the\noffline mode"},
                });
}

TEST(CorpusExports, ThunderbirdOutlookCsv) {
    expect_book("corpus/outlook-calendar/thunderbird-outlook.csv", pinned("America/New_York"),
                {
                    {alarm, "2026-12-01", 540, 585, 0, 30, "Dentist", "Elm Street Clinic", "Bring the insurance card"},
                    {appt, "2026-12-03", 1170, 1260, 0, 0, "Book club", "Caf\x82 Lumi\x8Are",
                     "Cr\x8Ame br\x96l\x82"
                     "e recipe swap"},
                    {alarm, "2026-12-15", 780, 930, 0, 15, "Year planning", "", "Goals for next year\nBudget draft"},
                    {event, "2026-12-24", -1, -1, 1, 0, "Company holiday", "", ""},
                    {appt, "2027-01-01", 660, 780, 0, 0, "New Year brunch", "Riverside Deli", ""},
                });
}

TEST(CorpusExports, GoogleCalendarCsv) {
    expect_book(
        "corpus/outlook-calendar/google-calendar.csv", pinned("America/New_York"),
        {
            {appt, "2026-11-16", 600, 690, 0, 0, "Project kickoff", "Room 4B", "Scope and milestones"},
            {event, "2026-11-19", -1, -1, 1, 0, "Team retreat", "Pine Lodge", "Bring hiking shoes, rain jacket"},
            {appt, "2026-11-24", 495, 540, 0, 0, "Dentist", "Elm Street Clinic", ""},
            {event, "2026-11-26", -1, -1, 0, 0, "Thanksgiving", "", ""},
            // No end: it ends when it starts.
            {appt, "2026-12-01", 900, 900, 0, 0, "Call with supplier", "", "Quote for \"Model X\" parts"},
            {appt, "2026-12-02", 780, 840, 0, 0, "Budget review", "HQ, 3rd floor", "Line one\nLine two"},
        });
}

const std::vector<Want> resaved = {
    {alarm, "2026-11-03", 540, 600, 0, 15, "Monthly status meeting", "Room 2.14", "Figures for October"},
    {appt, "2026-11-04", 720, 780, 0, 0, "Lunch with the new intern", "Canteen, ground floor",
     "Show her the canteen, then the library"},
    {event, "2026-11-10", -1, -1, 2, 0, "Trade fair", "Exhibition centre", "Stand 14 in hall B"},
    {alarm, "2026-11-17", 990, 1020, 0, 30, "Dentist", "Elm Street Clinic", ""},
    {alarm, "2026-11-26", 840, 930, 0, 1260, "Quarterly review", "", "Slides due the day before"},
};

// A spreadsheet's re-save (semicolons, no quotes) gives the same book as
// the export it came from.
TEST(CorpusExports, SpreadsheetResaveGivesTheSameBook) {
    expect_book("corpus/outlook-calendar/spreadsheet-resave.csv", pinned("Europe/Berlin"), resaved);
    expect_book("csv/spreadsheet-original.csv", pinned("Europe/Berlin"), resaved);
    ScratchDir dir;
    const RunOptions berlin = pinned("Europe/Berlin");
    ASSERT_EQ(
        run({fixtures + "corpus/outlook-calendar/spreadsheet-resave.csv", "RESAVE.ADB"}, dir.path(), berlin).status, 0);
    ASSERT_EQ(run({fixtures + "csv/spreadsheet-original.csv", "ORIGINAL.ADB"}, dir.path(), berlin).status, 0);
    EXPECT_EQ(dir.read("RESAVE.ADB"), dir.read("ORIGINAL.ADB"));
}

// Outlook's English task export; one task has no start date and starts
// today, so the clock is set.
TEST(CorpusExports, OutlookTasks) {
    if (windows_build()) GTEST_SKIP() << "the clock of a Windows program under wine cannot be set";
    const char* faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (::access(faketime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
    RunOptions opts = pinned("America/New_York");
    opts.env.push_back({"LD_PRELOAD", faketime});
    opts.env.push_back({"FAKETIME", "@2026-11-10 12:00:00"});
    opts.env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
    expect_book("corpus/outlook-tasks/outlook-tasks-en.csv", opts,
                {
                    {done, "2026-10-12", 0, 0, 5, 0, "Renew library card", "", "", "2026-10-14"},
                    {todo, "2026-11-02", 0, 0, 5, 0, "Submit quarterly expense report", "",
                     "Attach the receipts from the \"Harbor View\" trip\nAsk Finance about the \"per diem\" rule"},
                    {done, "2026-11-03", 0, 0, 3, 0, "Return borrowed projector", "", "Left it at the front desk",
                     "2026-11-04"},
                    {todo, "2026-11-09", 0, 0, 26, 0, "Plan team offsite", "",
                     "Venues to compare:\n- Lakeside Inn\n- Old Mill Barn\nBudget: 40 per head"},
                    // No start date: today; due on 20 November.
                    {todo, "2026-11-10", 0, 0, 11, 0, "Order printer toner", "", "Model T-240, two black cartridges"},
                    {todo, "2026-11-16", 0, 0, 0, 0, "Back up the laptop", "", ""},
                    {todo, "2026-11-23", 0, 0, 1, 0, "Call the insurance office", "",
                     "Policy 4471-B, ask about the deductible"},
                });
}

}  // namespace
}  // namespace velmorak::test

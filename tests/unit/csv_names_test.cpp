// Exports known by the names of their columns: Outlook in every language
// known, Thunderbird, Google and Yahoo; the fields taken from the columns
// that carry those names, wherever they stand; the values as the exports
// write them (localized flag words, empty times and dates), the semicolon
// of a spreadsheet's re-save, and the order of day and month that the
// export's own dates tell.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "csv_helpers.h"
#include "platform/clock.h"
#include "support/capture.h"

namespace velmorak {
namespace {

using test::fatal_of;

// Runs determine_type on a header held in memory. A report must be the one for an unrecognized
// format, and it comes back as 0, so a 0 in the table of cases below stands for a refused header
// and not for a type of its own.
int classify(const std::string& bytes) {
    auto stream = TextStream::from_bytes(bytes);
    Export ex = test::export_of(stream.get());
    int type = 0;
    // The lambda stores the type by reference because fatal_of itself hands back just the report,
    // or "(no error)" when none was made.
    const std::string error = fatal_of([&] { type = determine_type(ex); });
    if (error != "(no error)") {
        EXPECT_EQ(error, "Unrecognized file format. Aborting.\n");
        return 0;
    }
    return type;
}

// What one loaded item should hold. Times are minutes after midnight (540 is 9:00), with -1 for
// both in an all-day item, and lead is the minutes from reminder to start. The state is compared
// as a whole value, so a bit too many fails just as a missing one does.
struct Want {
    std::string desc;
    std::string date;  // YYYY-MM-DD
    int stime, etime, duration, lead, state;
    std::string note, location;
};

// Compares the item field by field with EXPECT, so one run shows every field that differs. The
// state of the item itself chooses the branch. A wrong state therefore also changes which fields
// are looked at, and the check of the state further down then reports the cause.
void expect_item(RECORD r, const Want& w) {
    EXPECT_STREQ(r->desc, w.desc.c_str());
    EXPECT_EQ(test::date_of(r), w.date);
    // For a task the start, end and lead are not compared, so the zeros that `rent` gives for them
    // are mere fillers.
    if (!(r->state & state_todo)) {
        EXPECT_EQ(r->stime, w.stime);
        EXPECT_EQ(r->etime, w.etime);
        EXPECT_EQ(r->lead, w.lead);
        // EXPECT_STREQ tells a null pointer from "". An appointment without a location must
        // therefore hold an empty text, while a task must hold no location at all.
        EXPECT_STREQ(r->location, w.location.c_str());
    } else {
        EXPECT_EQ(r->location, nullptr);
    }
    EXPECT_EQ(r->duration, w.duration);
    EXPECT_EQ(r->state, w.state);
    EXPECT_STREQ(r->note, w.note.c_str());
}

// One export with a header and a single row, and the item it must give. Most layouts of the first
// test share one expected item, so a column taken from the wrong place shows up as a difference in
// its fields.
struct LayoutCase {
    const char* what;
    std::string bytes;  // header and one row
    Want want;
};

// Reads the export of `c` and compares its one item.
void expect_one_item(const LayoutCase& c) {
    // The loops below run many cases through this one function; the trace adds the name of the
    // case to each failure.
    SCOPED_TRACE(c.what);
    // Resetting first keeps items of the case before out of this one, which the count of exactly
    // one item relies on.
    test::reset_store();
    std::vector<RECORD> items;
    const std::string error = fatal_of([&] { items = test::load_export_bytes(c.bytes); });
    // Stops here on a report, since `items` is then still empty. ASSERT leaves just this function,
    // so the caller's loop goes on with its next case.
    ASSERT_EQ(error, "(no error)");
    ASSERT_EQ(items.size(), 1u);
    expect_item(items[0], c.want);
}

// The row behind this item runs from 9:00 to 10:30, hence 540 and 630, with the reminder at 8:45,
// hence a lead of 540 - 525 = 15.
const Want meeting = {"Meet", "2026-03-20", 540, 630, 0, 15, 0x87, "Agenda", "Room 1"};
// A task's duration counts both its start and its due day: 20 to 25 March gives 6. That leaves 0
// for a task without a due date, as the "Plan" row of the empty fields shows.
const Want rent = {"Pay rent", "2026-03-20", 0, 0, 6, 0, 0x14, "Bank", ""};

TEST(ColumnsByName, EveryLanguageAndWriterKnown) {
    test::Captured scope;
    // Fixes the time zone, so that the expected days and times do not depend on the machine that
    // runs the test.
    test::pin_zone("Europe/Berlin");
    // The same meeting is written with 20.3.2026, 20/03/2026, 20-3-2026, 2026/3/20 or 3/20/2026,
    // and its flags as Ein, Vrai, Waar or TRUE. The French header repeats two names, so the first
    // of each pair must be taken as the date and the second as the time. The all-day row runs from
    // midnight to midnight of the next day: that is one day, so duration 0, and its reminder of
    // the evening before leaves the lead at 0. The German task has its reminder on, yet must equal
    // the English one with it off.
    const LayoutCase cases[] = {
        {"Thunderbird, 13 columns",
         "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\",\"Reminder "
         "on/off\",\"Reminder Date\",\"Reminder Time\",\"Categories\",\"Description\",\"Location\",\"Private\"\r\n"
         "\"Meet\",\"03/20/26\",\"09:00:00 AM\",\"03/20/26\",\"10:30:00 AM\",\"False\",\"True\",\"03/20/26\","
         "\"08:45:00 AM\",\"Work\",\"Agenda\",\"Room 1\",\"False\"\r\n",
         meeting},
        {"German",
         "\"Betreff\",\"Beginnt am\",\"Beginnt um\",\"Endet am\",\"Endet um\",\"Ganzt\xC3\xA4giges Ereignis\","
         "\"Erinnerung Ein/Aus\",\"Erinnerung am\",\"Erinnerung um\",\"Besprechungsplanung\",\"Beschreibung\","
         "\"Kategorien\",\"Ort\",\"Priorit\xC3\xA4t\"\r\n"
         "\"Meet\",\"20.3.2026\",\"09:00:00\",\"20.3.2026\",\"10:30:00\",\"Aus\",\"Ein\",\"20.3.2026\",\"08:45:00\",,"
         "\"Agenda\",\"Work\",\"Room 1\",\"Normal\"\r\n",
         meeting},
        {"German, Windows-1252",
         "\"Betreff\",\"Beginnt am\",\"Beginnt um\",\"Endet am\",\"Endet um\",\"Ganzt\xE4giges Ereignis\","
         "\"Erinnerung Ein/Aus\",\"Erinnerung am\",\"Erinnerung um\",\"Beschreibung\",\"Ort\"\r\n"
         "\"Meet\",\"20.3.2026\",\"09:00:00\",\"20.3.2026\",\"10:30:00\",\"Aus\",\"Ein\",\"20.3.2026\",\"08:45:00\","
         "\"Agenda\",\"Room 1\"\r\n",
         meeting},
        {"German, folded and re-encoded names: all-day",
         "\"Betreff\",\"Beginnt am\",\"Beginnt um\",\"Endet am\",\"Endet um\",\"Ganztaegiges Ereignis\","
         "\"Erinnerung Ein/Aus\",\"Erinnerung am\",\"Erinnerung um\",\"Beschreibung\",\"Ort\"\r\n"
         "\"Meet\",\"20.3.2026\",\"00:00:00\",\"21.3.2026\",\"00:00:00\",\"Ein\",\"Ein\",\"19.3.2026\",\"18:00:00\","
         "\"Agenda\",\"Room 1\"\r\n",
         {"Meet", "2026-03-20", -1, -1, 0, 0, 0x26, "Agenda", "Room 1"}},
        {"German, a lost umlaut",
         "\"Betreff\",\"Beginnt am\",\"Beginnt um\",\"Endet am\",\"Endet um\",\"Ganzt?giges Ereignis\"\r\n"
         "\"Meet\",\"20.3.2026\",\"00:00:00\",\"21.3.2026\",\"00:00:00\",\"Ein\"\r\n",
         {"Meet", "2026-03-20", -1, -1, 0, 0, 0x26, "", ""}},
        {"French: Début and Fin twice, date first",
         "\xEF\xBB\xBF\"Objet\",\"D\xC3\xA9"
         "but\",\"D\xC3\xA9"
         "but\",\"Fin\",\"Fin\",\"Journ\xC3\xA9"
         "e "
         "enti\xC3\xA8re\",\"Rappel actif/inactif\",\"Date de rappel\",\"Heure du rappel\",\"Cat\xC3\xA9gories\","
         "\"Description\",\"Emplacement\"\r\n"
         "\"Meet\",\"20/03/2026\",\"09:00:00\",\"20/03/2026\",\"10:30:00\",\"Faux\",\"Vrai\",\"20/03/2026\","
         "\"08:45:00\",,\"Agenda\",\"Room 1\"\r\n",
         meeting},
        {"Dutch",
         "\"Onderwerp\",\"Begindatum\",\"Begintijd\",\"Einddatum\",\"Eindtijd\",\"Evenement, duurt hele dag\","
         "\"Herinneringen aan/uit\",\"Herinneringsdatum\",\"Herinneringstijd\",\"Beschrijving\",\"Locatie\"\r\n"
         "\"Meet\",\"20-3-2026\",\"09:00:00\",\"20-3-2026\",\"10:30:00\",\"Onwaar\",\"Waar\",\"20-3-2026\","
         "\"08:45:00\",\"Agenda\",\"Room 1\"\r\n",
         meeting},
        {"Italian",
         "\"Oggetto\",\"Data di inizio\",\"Ora di inizio\",\"Data di fine\",\"Ora di fine\",\"evento Tutto il "
         "giorno\",\"Promemoria On/Off\",\"Data promemoria\",\"Ora promemoria\",\"Descrizione\",\"Ubicazione\"\r\n"
         "\"Meet\",\"20/3/2026\",\"09:00:00\",\"20/3/2026\",\"10:30:00\",\"FALSE\",\"TRUE\",\"20/3/2026\","
         "\"08:45:00\",\"Agenda\",\"Room 1\"\r\n",
         meeting},
        {"Japanese: year/month/day, the location before the description",
         "\"\xE4\xBB\xB6\xE5\x90\x8D\",\"\xE9\x96\x8B\xE5\xA7\x8B\xE6\x97\xA5\",\"\xE9\x96\x8B\xE5\xA7\x8B\xE6\x99"
         "\x82\xE5\x88\xBB\",\"\xE7\xB5\x82\xE4\xBA\x86\xE6\x97\xA5\",\"\xE7\xB5\x82\xE4\xBA\x86\xE6\x99\x82\xE5"
         "\x88\xBB\",\"\xE7\xB5\x82\xE6\x97\xA5\xE3\x82\xA4\xE3\x83\x99\xE3\x83\xB3\xE3\x83\x88\",\"\xE3\x82\xA2"
         "\xE3\x83\xA9\xE3\x83\xBC\xE3\x83\xA0 \xE3\x82\xAA\xE3\x83\xB3/\xE3\x82\xAA\xE3\x83\x95\",\"\xE3\x82\xA2"
         "\xE3\x83\xA9\xE3\x83\xBC\xE3\x83\xA0\xE6\x97\xA5\xE4\xBB\x98\",\"\xE3\x82\xA2\xE3\x83\xA9\xE3\x83\xBC"
         "\xE3\x83\xA0\xE6\x99\x82\xE5\x88\xBB\",\"\xE5\xA0\xB4\xE6\x89\x80\",\"\xE5\x86\x85\xE5\xAE\xB9\"\r\n"
         "\"Meet\",\"2026/3/20\",\"9:00:00\",\"2026/3/20\",\"10:30:00\",\"FALSE\",\"TRUE\",\"2026/3/20\","
         "\"8:45:00\",\"Room 1\",\"Agenda\"\r\n",
         meeting},
        {"Google, 9 columns unquoted",
         "Subject,Start Date,Start Time,End Date,End Time,All Day Event,Description,Location,Private\n"
         "Meet,03/20/2026,9:00 AM,03/20/2026,10:30 AM,False,Agenda,Room 1,False\n",
         {"Meet", "2026-03-20", 540, 630, 0, 0, 0x86, "Agenda", "Room 1"}},
        {"Yahoo, 7 columns",
         "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\",\"Description\"\n"
         "\"Meet\",\"3/20/2026\",\"09:00 AM\",\"3/20/2026\",\"10:30 AM\",\"false\",\"Agenda\"\n",
         {"Meet", "2026-03-20", 540, 630, 0, 0, 0x86, "Agenda", ""}},
        {"columns in another order, blanks, case and stray quotes around names",
         "\" location \",\"NOTES\",\"reminder time\",\"Reminder on/off\",\"end time\",\"\"\"Subject\"\"\",\"start "
         "time\",\"Start date\"\n"
         "\"Room 1\",\"Agenda\",\"8:45 AM\",\"True\",\"10:30 AM\",\"Meet\",\"9:00 AM\",\"3/20/2026\"\n",
         meeting},
        {"English tasks, 22 columns: Mileage 15, Notes 16",
         "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\",\"Date "
         "Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\",\"Categories\","
         "\"Companies\",\"Contacts\",\"Mileage\",\"Notes\",\"Priority\",\"Private\",\"Role\",\"Schedule+ "
         "Priority\",\"Sensitivity\",\"Status\"\r\n"
         "\"Pay rent\",\"3/20/2026\",\"3/25/2026\",\"False\",,,,\"0%\",\"0\",\"0\",,,,,,\"Bank\",\"Normal\","
         "\"False\",,,\"Normal\",\"Not Started\"\r\n",
         rent},
        {"German tasks",
         "\"Betreff\",\"Beginnt am\",\"F\xC3\xA4llig am\",\"Erinnerung Ein/Aus\",\"Erinnerungsdatum\","
         "\"Erinnerungszeit\",\"Erledigt am\",\"% erledigt\",\"Notizen\",\"Priorit\xC3\xA4t\",\"Status\"\r\n"
         "\"Pay rent\",\"20.3.2026\",\"25.3.2026\",\"Ein\",\"24.3.2026\",\"09:00:00\",,\"0%\",\"Bank\",\"Normal\","
         "\"Nicht begonnen\"\r\n",
         rent},
    };
    for (const LayoutCase& c : cases) expect_one_item(c);
}

// A subject with a start date makes a calendar (1). A subject with a column that just tasks have,
// such as a due date, a status or a completion date, makes a task list (2), even without a start
// date. Without a known subject the header is refused (0), unless the places of its columns fit:
// the last header has no subject but carries Notes as column 15 and Due Date as column 16.
TEST(ColumnsByName, WhatMakesACalendarOrATaskExport) {
    test::Captured scope;
    const struct {
        std::string header;
        int type;
    } cases[] = {
        {"Subject,Start Date\n", 1},
        {"\"Betreff\",\"Beginnt am\"\n", 1},
        {"Objet;D\xE9"
         "but\n",
         1},  // Windows-1252, semicolons
        {"Subject,Start Date,Due Date\n", 2},
        {"Subject,Start Date,Status\n", 2},
        {"Subject,Start Date,Total Work\n", 2},
        {"Subject,Actual Work\n", 2},
        {"Subject,% Complete\n", 2},
        {"Subject,Date Completed\n", 2},
        {"\"Betreff\",\"Erledigt am\"\n", 2},
        {"\"Betreff\",\"F\xC3\xA4llig am\"\n", 2},
        {"\"Betreff\",\"Faellig am\"\n", 2},
        {"Subject\n", 0},
        {"Start Date,Description\n", 0},
        {"Title,First Name,Last Name\n", 0},
        // Portuguese: the subject's name is not known.
        {"\"Assunto\",\"Data de in\xC3\xAD"
         "cio\",\"Hora de in\xC3\xAD"
         "cio\",\"Data de t\xC3\xA9rmino\"\n",
         0},
        // The places of the two layouts come first.
        {"a,b,c,d,e,f,g,h,i,j,k,l,m,n,Notes,Due Date\n", 2},
    };
    // The header is added to the failure message, as the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(classify(c.header), c.type) << c.header;
}

// Empty fields as the writers leave them: an all-day row without times, an
// end left empty, a reminder left empty while it is off, a task without due
// date.
TEST(EmptyFields, TakeTheirMeaningFromTheRow) {
    test::Captured scope;
    // Another zone than in the test before, again fixed so that the results do not hang on the
    // machine.
    test::pin_zone("America/New_York");
    // Several rows below stop before the last columns of this header. A column that the row lacks
    // then counts as empty, so "Call" gets an empty note and location without a report.
    const std::string google = "Subject,Start Date,Start Time,End Date,End Time,All Day Event,Description,Location\n";
    const std::string outlook =
        "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\",\"Reminder "
        "on/off\",\"Reminder Date\",\"Reminder Time\"\n";
    // get_date alone reads a bare empty field as today, so the loader has to settle empty dates
    // from the rest of the row. Without an end, "Call" ends when it starts, 900. With an end date
    // alone, "Trip" keeps 900 as its end and lasts 2 further days. "Retreat" ends on the 21st,
    // which as an all-day end is not part of it, so the 19th and 20th give duration 1. A reminder
    // at 2:30 PM without a date falls on the start day: 900 - 870 = 30.
    const LayoutCase cases[] = {
        {"all day, no times",
         google + "Retreat,11/19/2026,,11/21/2026,,True,,Lodge\n",
         {"Retreat", "2026-11-19", -1, -1, 1, 0, 0x26, "", "Lodge"}},
        {"no end", google + "Call,12/01/2026,3:00 PM,,,False\n", {"Call", "2026-12-01", 900, 900, 0, 0, 0x86, "", ""}},
        {"an end date only",
         google + "Trip,12/01/2026,3:00 PM,12/03/2026,,False\n",
         {"Trip", "2026-12-01", 900, 900, 2, 0, 0x86, "", ""}},
        {"the reminder off, its fields empty",
         outlook + "\"Tea\",\"12/1/2026\",\"3:00 PM\",\"12/1/2026\",\"4:00 PM\",\"False\",\"False\",\"\",\"\"\n",
         {"Tea", "2026-12-01", 900, 960, 0, 0, 0x86, "", ""}},
        {"the reminder on, its date empty: the start date",
         outlook + "\"Tea\",\"12/1/2026\",\"3:00 PM\",\"12/1/2026\",\"4:00 PM\",\"False\",\"True\",,\"2:30 PM\"\n",
         {"Tea", "2026-12-01", 900, 960, 0, 30, 0x87, "", ""}},
        {"an unquoted row",
         outlook + "Tea,12/1/2026,3:00 PM,12/1/2026,4:00 PM,False,True,12/1/2026,2:30 PM\n",
         {"Tea", "2026-12-01", 900, 960, 0, 30, 0x87, "", ""}},
        {"semicolons",
         "Subject;Start Date;Start Time;End Date;End Time;Description;Location\n"
         "Tea, with milk;1/12/2026;15:00;1/12/2026;16:00;Bring \"cake\";Hall; B\n",
         {"Tea, with milk", "2026-01-12", 900, 960, 0, 0, 0x86, "Bring \"cake\"", "Hall"}},
        {"a semicolon header whose comma is quoted",
         "\"Subject\";\"Start Date\";\"Start Time, local\";\"Start Time\"\n\"Tea\";\"1/12/2026\";\"x\";\"15:00\"\n",
         {"Tea", "2026-01-12", 900, 900, 0, 0, 0x86, "", ""}},
        {"a task without due date",
         "Subject,Start Date,Due Date,Notes\nPlan,11/16/2026,,Someday\n",
         {"Plan", "2026-11-16", 0, 0, 0, 0, 0x14, "Someday", ""}},
    };
    // In the semicolon rows a comma is plain text, as in "Tea, with milk", while the unquoted
    // "Hall; B" is cut at its semicolon. A comma inside a quoted column name must not make the
    // comma the separator.
    for (const LayoutCase& c : cases) expect_one_item(c);
    // A timed row needs its start time.
    test::reset_store();
    // Nothing can stand in for the start of a row that is not all-day. The cursor has passed the
    // date and its comma and stands on the comma of the empty start time, so the locator line
    // begins with the mark.
    EXPECT_EQ(fatal_of([&] { test::load_export_bytes(google + "Call,12/01/2026,,,,False\n"); }),
              "Syntax error before 'time': `\"' expected!\n<***HERE***>,,,False\n");
}

// A task that the export marks as done arrives checked off, on its
// completion date, failing that its due date, failing that its start date.
TEST(CompletedTasks, ArriveCheckedOff) {
    test::Captured scope;
    const std::string header = "Subject,Start Date,Due Date,Date Completed,% Complete,Status\n";
    // A bare 1 or 1.000 is a fraction and means complete, but 1% is one percent and does not. 10,
    // 1000 and 0.050 do not count as complete either. Blanks around the number and before the sign
    // are passed over. 11/31/2026 is no date, so that row is done by its status and takes the due
    // date, 6 November.
    const struct {
        std::string row;
        int state;
        const char* done;
    } cases[] = {
        {"a,11/2/2026,11/6/2026,11/4/2026,,\n", 0x16, "2026-11-04"},
        {"a,11/2/2026,11/6/2026,,100%,\n", 0x16, "2026-11-06"},
        {"a,11/2/2026,11/6/2026,,100,\n", 0x16, "2026-11-06"},
        {"a,11/2/2026,11/6/2026,,1,\n", 0x16, "2026-11-06"},
        {"a,11/2/2026,11/6/2026,,1.000,\n", 0x16, "2026-11-06"},
        {"a,11/2/2026,11/6/2026,, 100 % ,\n", 0x16, "2026-11-06"},
        {"a,11/2/2026,,,,Completed\n", 0x16, "2026-11-02"},
        {"a,11/2/2026,,,,completed\n", 0x16, "2026-11-02"},
        {"a,11/2/2026,11/6/2026,,0.050,In Progress\n", 0x14, ""},
        {"a,11/2/2026,11/6/2026,,25%,Not Started\n", 0x14, ""},
        {"a,11/2/2026,11/6/2026,,1%,\n", 0x14, ""},
        {"a,11/2/2026,11/6/2026,,10,\n", 0x14, ""},
        {"a,11/2/2026,11/6/2026,,1000,\n", 0x14, ""},
        {"a,11/2/2026,11/6/2026,,,Waiting on someone else\n", 0x14, ""},
        // A completion date that is not one: not done by it, and no report.
        {"a,11/2/2026,11/6/2026,None,0%,\n", 0x14, ""},
        {"a,11/2/2026,11/6/2026,11/31/2026,,Completed\n", 0x16, "2026-11-06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Every row starts from a reset store, since the check of a single item would otherwise
        // count those of earlier rows.
        test::reset_store();
        std::vector<RECORD> items;
        ASSERT_EQ(fatal_of([&] { items = test::load_export_bytes(header + c.row); }), "(no error)");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->state, c.state);
        // The date is asked for just when the item is checked off, so the "" of the open tasks is
        // never compared. A missing check-off does not slip through, because the state was
        // compared one line above.
        if (items[0]->state & state_checked_off) {
            const CheckOff d = check_off_date(items[0]);
            char text[16];
            // The fields of a CheckOff count from 1900 and from 0: 4 November 2026 is held as year
            // 126, month 10, day 3. The day too needs its 1 added, unlike tm_mday.
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year + 1900, d.month + 1, d.day + 1);
            EXPECT_STREQ(text, c.done);
        }
    }
    // The task layout known by its places (notes in column 15) reads them
    // by name too.
    test::reset_store();
    // This header lacks the Companies column of the 22-column one, so Notes moves up from column
    // 16 to 15.
    const std::string part =
        "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
        "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
        "\"Categories\",\"Contacts\",\"Mileage\",\"Notes\",\"Priority\",\"Private\",\"Role\",\"Schedule+ "
        "Priority\",\"Sensitivity\",\"Status\"\n";
    std::vector<RECORD> items;
    ASSERT_EQ(
        fatal_of([&] {
            // The first row writes "None" as its completion date. get_date would report that as a
            // syntax error, but here it must pass quietly and leave the task open. The second row
            // has a real date and must be checked off.
            items = test::load_export_bytes(
                part +
                "\"a\",\"1/1/1995\",\"1/12/1995\",\"False\",\"1/1/1995\",,\"None\",\"0\",\"0:00\",\"0:00\",,,,,"
                "\"n\",\"Normal\",\"False\",,\"\",\"Normal\",\"Not Started\"\n"
                "\"b\",\"1/1/1995\",\"1/12/1995\",\"False\",\"1/1/1995\",,\"1/3/1995\",\"100%\",\"0:00\",\"0:00\",,,,,"
                "\"n\",\"Normal\",\"False\",,\"\",\"Normal\",\"Completed\"\n");
        }),
        "(no error)");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->state, 0x14);
    EXPECT_EQ(items[1]->state, 0x16);
    // Days count from 0, so 2 is the 3rd, from the completion date 1/3/1995. The due date
    // 1/12/1995 would give 11.
    EXPECT_EQ(check_off_date(items[1]).day, 2);
    EXPECT_STREQ(items[1]->note, "n");

    // A quote that its line does not close is reported there too.
    test::reset_store();
    // An unreadable completion date is let pass, but an open quote is not, since the end of the
    // field can then no longer be told. The locator starts at the field's quote and the mark comes
    // after the newline, as the reader ran through the whole line.
    EXPECT_EQ(fatal_of([&] { test::load_export_bytes(header + "a,11/2/2026,,\"11/3/2026\n"); }),
              "Syntax error after 'date': unexpected end of line!\n\"11/3/2026\n<***HERE***>");
}

// The order of day and month in slash dates, from the export's own dates.
TEST(DayOrder, TheFirstTellingDateDecidesForTheWholeFile) {
    test::Captured scope;
    const std::string header = "Subject,Start Date,Due Date\n";
    // In 4/15/2027 the 15 cannot be a month, so the whole file is month first and 2/3 is 3
    // February, even under a day-first locale. In 25/4/2027 the 25 tells the opposite, and a due
    // date counts as well as a start date. 2026/11/30 and 3.4.2027 have a fixed order of their own
    // and tell nothing about slash dates, so there the locale decides.
    struct Case {
        const char* what;
        bool locale_day_first;
        std::string rows;
        std::vector<std::string> dates;  // of the items, in file order
    } const cases[] = {
        {"month first, told by the last row",
         true,
         "a,2/3/2027,\nb,3/4/2027,\nc,4/15/2027,\n",
         {"2027-02-03", "2027-03-04", "2027-04-15"}},
        {"day first, told by a due date", false, "a,2/3/2027,\nb,3/4/2027,25/4/2027\n", {"2027-03-02", "2027-04-03"}},
        {"nothing tells: the locale, day first", true, "a,2/3/2027,\nb,2026/11/30,\n", {"2027-03-02", "2026-11-30"}},
        {"nothing tells: the locale, month first", false, "a,2/3/2027,\nb,3.4.2027,\n", {"2027-02-03", "2027-04-03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::reset_store();
        // The locale decides only where the file does not.
        const char* set = std::setlocale(LC_TIME, c.locale_day_first ? "en_GB.UTF-8" : "C");
        // setlocale returns null for a locale that is not installed and leaves the current one in
        // place; the expected dates would then not hold.
        if (!set) GTEST_SKIP() << "locale en_GB.UTF-8 is not installed";
        std::vector<RECORD> items;
        const std::string error = fatal_of([&] { items = test::load_export_bytes(header + c.rows); });
        // Set back before the first ASSERT, because a failing ASSERT leaves the test at once and
        // the tests after it would run under the changed locale.
        std::setlocale(LC_TIME, "C");
        ASSERT_EQ(error, "(no error)");
        // Also guards the loop below, which uses the index of the items for the expected dates.
        ASSERT_EQ(items.size(), c.dates.size());
        for (std::size_t k = 0; k < items.size(); ++k) EXPECT_EQ(test::date_of(items[k]), c.dates[k]);
    }
}

// A telling date far behind the first rows, over more than one block of
// the file: the rows are read once more from the first.
TEST(DayOrder, LooksThroughALargeFile) {
    test::Captured scope;
    std::string bytes = "Subject,Start Date,Due Date\n";
    // Each row takes 21 to 25 bytes, so the file grows to nearly 490,000 bytes. 2/3/2027 can be
    // read both ways, so none of these rows settles the order.
    for (int k = 0; k < 20000; ++k) bytes += "Early row " + std::to_string(k) + ",2/3/2027\n";
    // The 25 can be no month. Every row before it must therefore turn out as 2 March and not 3
    // February.
    bytes += "Last,25/3/2027\n";
    test::Scratch dir;
    dir.write("dayorder.csv", bytes);
    // Reads from a real file, so that going back to the first row has to work on a stream that is
    // filled block by block.
    auto stream = TextStream::open_file(dir.file("dayorder.csv"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fatal_of([&] { load_export(test::store(), *stream); }), "(no error)");
    const std::vector<RECORD> items = test::oldest_first(test::store().cal_records);
    // 20000 early rows and the last one. The exact count also shows that the second pass over the
    // rows adds none of them twice.
    ASSERT_EQ(items.size(), 20001u);
    EXPECT_EQ(test::date_of(items[0]), "2027-03-02");
    EXPECT_STREQ(items[0]->desc, "Early row 0");
    EXPECT_EQ(test::date_of(items[19999]), "2027-03-02");
    EXPECT_EQ(test::date_of(items[20000]), "2027-03-25");
}

// The code page of an export without byte-order mark is that of the whole
// file: when its first text beyond ASCII is stored, the file is looked
// through from its first byte (here the deciding byte stands in a column
// that is not read, before that text, or in the last row, after it), and
// reading goes on where it stood.
TEST(CodePage, TheWholeFileDecides) {
    test::Captured scope;
    // `utf8` is the expected verdict on the whole file. In the second case a byte in the unread
    // column settles it, in the third a byte in the very last row.
    const struct {
        const char* what;
        const char* first_category;  // a column that is not read
        const char* last;            // the subject of the last row
        bool utf8;
    } cases[] = {
        {"valid UTF-8",
         "K\xC3\xBC"
         "che",
         "Z\xC3\xBCrich", true},
        {"Windows-1252 before the first text",
         "K\xFC"
         "che",
         "Z\xC3\xBCrich", false},
        {"Windows-1252 in the last row",
         "K\xC3\xBC"
         "che",
         "Z\xFCrich", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool utf8 = c.utf8;
        std::string bytes = "Subject,Start Date,Due Date,Categories\n";
        // Row 0 carries the category. It stands in a column that the loader passes over, so
        // noticing its bytes takes a look at the file itself and not just at the stored texts.
        bytes += std::string("Row 0,2/3/2027,,") + c.first_category + "\n";
        // Starts at 1 because row 0 is written above. Rows 0 to 19999 thus fill the items 0 to
        // 19999, and the first stored text beyond ASCII becomes item 20000.
        for (int k = 1; k < 20000; ++k) bytes += "Row " + std::to_string(k) + ",2/3/2027,,\n";
        bytes += "Caf\xC3\xA9,2/4/2027,,\n";
        // Numbered from 0 again and dated 2/5, so that the item after the accented one can be told
        // from the rows before it.
        for (int k = 0; k < 20000; ++k) bytes += "Row " + std::to_string(k) + ",2/5/2027,,\n";
        bytes += std::string(c.last) + ",2/6/2027,,\n";
        test::Scratch dir;
        dir.write("codepage.csv", bytes);
        auto stream = TextStream::open_file(dir.file("codepage.csv"));
        ASSERT_NE(stream, nullptr);
        test::reset_store();
        EXPECT_EQ(fatal_of([&] { load_export(test::store(), *stream); }), "(no error)");
        stream->close();
        const std::vector<RECORD> items = test::oldest_first(test::store().cal_records);
        // 20000 rows, the accented one, 20000 more and the last make 40002. Looking through the
        // file must neither drop nor repeat a row.
        ASSERT_EQ(items.size(), 40002u);
        EXPECT_STREQ(items[20000]->desc, utf8 ? "Caf\x82" : "Caf\xC7\xB8");  // é, or Ã and ©
        EXPECT_EQ(test::date_of(items[20000]), "2027-02-04");
        // The row straight after the accented one: reading went on where it stood before the file
        // was looked through.
        EXPECT_STREQ(items[20001]->desc, "Row 0");
        // The ü is stored as 0x81 when it was read as one letter, either as UTF-8 or as the single
        // byte 0xFC of Windows-1252. In the second case the last row holds the two bytes C3 BC in
        // a file that counts as Windows-1252, so they become two characters, stored as C7 AC.
        EXPECT_STREQ(items[40001]->desc, utf8 || c.last[1] == '\xFC' ? "Z\x81rich" : "Z\xC7\xACrich");
        EXPECT_EQ(test::date_of(items[40001]), "2027-02-06");
    }
}

}  // namespace
}  // namespace velmorak

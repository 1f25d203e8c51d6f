// Appointment books as inputs, end to end: exported items that a book
// already holds are left out, a book the palmtop wrote is read as it is,
// and a damaged book ends the run with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string calendar_header =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
    "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\","
    "\"Required Attendees\",\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\","
    "\"Categories\",\"Description\",\"Location\",\"Mileage\",\"Priority\",\"Private\","
    "\"Sensitivity\",\"Show time as\"\r\n";

const std::string task_header =
    "\"Subject\",\"Start Date\",\"Due Date\",\"Reminder On/Off\",\"Reminder Date\",\"Reminder Time\","
    "\"Date Completed\",\"% Complete\",\"Total Work\",\"Actual Work\",\"Billing Information\","
    "\"Categories\",\"Companies\",\"Contacts\",\"Notes\",\"Priority\",\"Private\",\"Role\","
    "\"Schedule+ Priority\",\"Sensitivity\",\"Status\"\r\n";

std::string export_of(const std::string& header, const std::vector<std::string>& rows) {
    std::string text = header;
    for (const std::string& row : rows) text += row + "\r\n";
    return text;
}

std::string eliminated(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "Eliminated duplicate record.\n";
    return s;
}
std::string created(int n) {
    return "got to lookup procedure\nCreated " + std::to_string(n) + " records in the output file.\n";
}

const std::string corpus_book = VELMORAK_CORPUS "/adb/palmtop-appt.adb";

TEST(ReaderBooks, ItemsTheBookHoldsAreLeftOut) {
    // Rows of one calendar export; the book is made from the first three.
    const std::vector<std::string> rows = {
        R"("Dentist","3/2/2027","9:00:00 AM","3/2/2027","9:45:00 AM","False","True","3/2/2027","8:30:00 AM",,,,,,,"Bring the insurance card.","12 Elm Street")",
        R"("Spring holiday","3/15/2027","12:00:00 AM","3/17/2027","12:00:00 AM","True","False","3/14/2027","9:00:00 AM",,,,,,,"","")",
        R"("Team lunch","3/19/2027","12:30:00 PM","3/19/2027","1:30:00 PM","False","False","3/19/2027","12:15:00 PM",,,,,,,"","Luigi's")",
        R"("Flight to Denver","3/26/2027","6:15:00 PM","3/26/2027","8:05:00 PM","False","True","3/26/2027","4:15:00 PM",,,,,,,"Confirmation QX7P2L","Terminal B")",
        R"("Review","3/4/2027","2:00:00 PM","3/4/2027","3:30:00 PM","False","False","3/4/2027","1:45:00 PM",,,,,,,"","Room 4B")",
    };
    ScratchDir dir;
    dir.write("held.csv", export_of(calendar_header, {rows[0], rows[1], rows[2]}));
    dir.write("all.csv", export_of(calendar_header, rows));
    dir.write("others.csv", export_of(calendar_header, {rows[3], rows[4]}));

    Result r = run({"held.csv", "BOOK.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"others.csv", "OTHERS.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    r = run({"all.csv", "BOOK.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling BOOK.ADB\nHandling all.csv\n");
    EXPECT_EQ(r.err, eliminated(3) + created(2));
    // Exactly the book the two other rows make on their own.
    EXPECT_EQ(dir.read("NEW.ADB"), dir.read("OTHERS.ADB"));

    // A book that holds every row leaves nothing to write.
    r = run({"all.csv", "NEW.ADB", "BOOK.ADB", "NONE.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, eliminated(5) + "No non duplicate records to create.\n");
    EXPECT_EQ(dir.read("NONE.ADB"), "");
}

TEST(ReaderBooks, AgainstTheBookThePalmtopWrote) {
    // July 1993, as the palmtop's own book holds it (appointments with a
    // five- or ten-minute alarm, to-dos), plus items the book lacks.
    ScratchDir dir;
    dir.write(
        "cal.csv",
        export_of(
            calendar_header,
            {
                // "Team meetup": the book's description begins this one.
                R"("TEAM MEETUP and welcome","7/2/1993","9:00:00 AM","7/2/1993","10:00:00 AM","False","True","7/2/1993","8:55:00 AM",,,,,,,"","")",
                R"("Ring plumber","7/2/1993","5:00:00 PM","7/2/1993","6:00:00 PM","False","True","7/2/1993","4:55:00 PM",,,,,,,"Ask about the crown","")",
                // The book's item has kind 0x81, an export gives 0x87.
                R"("Collect the repaired bicycle","7/4/1993","4:15:00 PM","7/4/1993","5:15:00 PM","False","True","7/4/1993","4:05:00 PM",,,,,,,"","Elmsworth")",
                // Longer than this description, the book's does not begin it.
                R"("Ring","7/2/1993","5:00:00 PM","7/2/1993","6:00:00 PM","False","True","7/2/1993","4:55:00 PM",,,,,,,"","")",
            }));
    dir.write(
        "tasks.csv",
        export_of(task_header, {
                                   R"("Buy lamp bulbs","7/5/1993","7/5/1993","False",,,,"0%","0","0",,,,,"","Normal")",
                                   // The book's to-do has kind 0x10, an export gives 0x14.
                                   R"("Water orchids","7/7/1993","7/7/1993","False",,,,"0%","0","0",,,,,"","Normal")",
                               }));
    dir.write(
        "cal_rest.csv",
        export_of(
            calendar_header,
            {
                R"("Collect the repaired bicycle","7/4/1993","4:15:00 PM","7/4/1993","5:15:00 PM","False","True","7/4/1993","4:05:00 PM",,,,,,,"","Elmsworth")",
                R"("Ring","7/2/1993","5:00:00 PM","7/2/1993","6:00:00 PM","False","True","7/2/1993","4:55:00 PM",,,,,,,"","")",
            }));
    dir.write(
        "tasks_rest.csv",
        export_of(task_header, {R"("Water orchids","7/7/1993","7/7/1993","False",,,,"0%","0","0",,,,,"","Normal")"}));

    Result r = run({"cal.csv", "tasks.csv", corpus_book, "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling " + corpus_book + "\nHandling tasks.csv\nHandling cal.csv\n");
    EXPECT_EQ(r.err, eliminated(3) + created(3));  // no warning: the book's one note is found

    r = run({"cal_rest.csv", "tasks_rest.csv", "REST.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("NEW.ADB"), dir.read("REST.ADB"));
}

// The signature, then records; `b` lists bytes as text.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
const std::string signature = bytes({0x68, 0x63, 0x44, 0x00});
// "Hello", 9:30 on 15 March 2024, naming note `note`.
std::string hello(int note) {
    return bytes({0x0B,        0x02,
                  0x29,        0x00,
                  0x00,        0x00,  // data record, length 41
                  0x23,        0x00,
                  0x21,        0x00,
                  0x22,        0x00,
                  0x23,        0x00,                // size, category, location, repeat
                  note & 0xFF, (note >> 8) & 0xFF,  // note number
                  0xFF,        0xFF,
                  0xFF,        0xFF,  // day-chain links
                  0x86,        0x7C,
                  0x02,        0x0E,  // timed, 15 March 2024
                  0x3A,        0x02,
                  0x00,        0x00,
                  0x76,        0x02,
                  0x00,        0x00,  // 9:30, 0 days, 10:30, no lead
                  0x01,        'H',
                  'e',         'l',
                  'l',         'o',
                  0x00,        0x00,
                  0x00});
}

TEST(ReaderBooks, WarningsAndErrors) {
    const std::string lunch = export_of(
        calendar_header,
        {R"("Lunch","3/15/2024","12:00:00 PM","3/15/2024","1:00:00 PM","False","False","3/15/2024","11:45:00 AM",,,,,,,"","")"});
    struct Case {
        const char* name;
        std::string book;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"a note that no item names, an item whose note is missing",
         signature + bytes({0x09, 0x00, 0x0A, 0x00, 0x04, 0x00}) + "milk" + hello(7), 0,
         "WARNING: Unreferenced note:\nmilk\nWARNING: Referenced note does not exist:\nHello\n" + created(1)},
        {"the table behind the lookup record",
         signature + hello(-1) + bytes({0x1F, 0x00, 0x06, 0x00, 0x00, 0x00}) +
             bytes({0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}),
         0, created(1)},
        {"not a palmtop file", "PK\3\4", 1, "Not a HP100LX PIM file\n"},
        {"the phone book", signature + bytes({0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x02, 0x01, 0x31}), 1,
         "Not an HP .ADB file (49)\n"},
        {"a record length of 5", signature + bytes({0x0B, 0x02, 0x05, 0x00, 0x00, 0x00}), 1,
         "Format error in ADB file.\n"},
        {"a data record of 26 bytes", signature + bytes({0x0B, 0x02, 0x20, 0x00}) + std::string(28, '\0'), 1,
         "Format error in ADB file.\n"},
        {"cut inside a record", signature + hello(-1).substr(0, 30), 1, "Read error: unexpected end of file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("lunch.csv", lunch);
        dir.write("old.adb", c.book);
        Result r = run({"lunch.csv", "old.adb", "NEW.ADB"}, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.status ? "Handling old.adb\n" : "Handling old.adb\nHandling lunch.csv\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.exists("NEW.ADB"), c.status == 0);
    }
}

}  // namespace
}  // namespace velmorak::test

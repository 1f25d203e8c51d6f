// Exports in the encodings and date orders of today's Outlook: UTF-8 and
// UTF-16 texts arrive in the palmtop's code page 850, slash dates follow
// the locale's order of day and month.
#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>

#include <string>
#include <vector>

#include "support/book_items.h"
#include "support/run_program.h"

namespace velmorak::test {
namespace {

const std::string header =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\",\"Reminder on/off\","
    "\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\",\"Required Attendees\",\"Optional Attendees\","
    "\"Meeting Resources\",\"Billing Information\",\"Categories\",\"Description\",\"Location\",\"Mileage\","
    "\"Priority\",\"Private\",\"Sensitivity\",\"Show time as\"\r\n";

const std::string bom = "\xEF\xBB\xBF";

// A calendar row at 9:00 on `date`, with `subject`, `note` and `location`.
std::string row(const std::string& subject, const std::string& date, const std::string& note = "",
                const std::string& location = "") {
    return "\"" + subject + "\",\"" + date + "\",\"9:00:00 AM\",\"" + date +
           "\",\"10:00:00 AM\",\"False\",\"False\",\"" + date + "\",\"8:45:00 AM\",,,,,,,\"" + note + "\",\"" +
           location + "\",,\"Normal\",\"False\",\"Normal\",\"2\"\r\n";
}

std::string created(int n) {
    return "got to lookup procedure\nCreated " + std::to_string(n) + " records in the output file.\n";
}

bool holds(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

// UTF-8 text as UTF-16 with its byte-order mark.
std::string utf16(const std::string& utf8, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    const auto unit = [&](unsigned u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        unsigned cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// The export of a current Outlook: UTF-8 with a byte-order mark.
TEST(Encodings, RealUtf8ExportArrivesInTheCodePage) {
    ScratchDir dir;
    RunOptions opts;
    opts.tz = "Europe/Amsterdam";
    Result r = run({std::string(VELMORAK_CORPUS) + "/outlook-calendar/calendar_export.csv", "OUT.ADB"}, dir.path(),
                   opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, created(9));
    const std::string book = dir.read("OUT.ADB");
    EXPECT_TRUE(holds(book,
                      "Salle M\x82"
                      "doc (East wing)"));                    // a location: é is 0x82
    EXPECT_TRUE(holds(book, "Don't forward"));                // a note: ’ becomes '
    EXPECT_TRUE(holds(book, "the \"Weekly review\" group"));  // and “ and ” become "
    EXPECT_FALSE(holds(book, "\xC3\xA9"));                    // no UTF-8 é is left
    EXPECT_FALSE(holds(book, "\xE2\x80"));                    // nor any UTF-8 quote or dash
}

// An export without byte-order mark is UTF-8 when its bytes are valid UTF-8
// with a character beyond ASCII, else Windows-1252, in which Outlook on a
// western Windows writes: all three forms of "Café Zürich" arrive in the
// palmtop's code page, and each is the other's duplicate.
TEST(Encodings, AccentedDescriptionMatchesTheBook) {
    ScratchDir dir;
    dir.write("cp1252.csv", header + row("Caf\xE9 Z\xFCrich \x80"
                                         "5",
                                         "3/15/2024"));
    ASSERT_EQ(run({"cp1252.csv", "BOOK.ADB"}, dir.path()).status, 0);
    const auto items = items_of(dir.read("BOOK.ADB"));
    ASSERT_EQ(items.size(), 1u);
    // Code page 850 has no euro sign: iconv writes EUR, Windows "?".
    EXPECT_EQ(items[0].desc, std::string("Caf\x82 Z\x81rich ") + (windows_build() ? "?" : "EUR") + "5");
    for (const std::string& text : {bom + header +
                                        row("Caf\xC3\xA9 Z\xC3\xBCrich \xE2\x82\xAC"
                                            "5",
                                            "3/15/2024"),
                                    header + row("Caf\xC3\xA9 Z\xC3\xBCrich \xE2\x82\xAC"
                                                 "5",
                                                 "3/15/2024")}) {
        dir.write("utf8.csv", text);
        Result r = run({"utf8.csv", "BOOK.ADB", "NEW.ADB"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Eliminated duplicate record.\nNo non duplicate records to create.\n");
    }
    // One byte that is not UTF-8 makes the whole file Windows-1252, its
    // UTF-8 lookalikes included.
    dir.write("mixed.csv", header + row("Caf\xC3\xA9", "3/15/2024") + row("Z\xFCrich", "3/16/2024"));
    ASSERT_EQ(run({"mixed.csv", "MIXED.ADB"}, dir.path()).status, 0);
    const auto mixed = items_of(dir.read("MIXED.ADB"));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].desc, "Caf\xC7\xB8");  // Ã and ©
    EXPECT_EQ(mixed[1].desc, "Z\x81rich");
}

TEST(Encodings, TransliteratedOrMarked) {
    // Windows converts by its own "best fit" tables, which differ.
    if (windows_build()) GTEST_SKIP() << "transliteration of the C library's iconv";
    const struct {
        const char* utf8;
        const char* cp850;
    } cases[] = {
        {"It\xE2\x80\x99s \xE2\x80\x9Con\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC"
         "5",
         "It's \"on\" - EUR5"},
        {"\xE4\xB8\xAD\xE6\x96\x87 ok", "?? ok"},
        {"Da\xC4\x9F", "Da?"},
        {"bad \xFF byte", "bad ? byte"},
        {"cut \xE2\x82 short", "cut ? short"},
        {"\xC3\x85se \xC3\x9F",
         "\x8F"
         "se \xE1"},
    };
    std::string rows;
    int day = 1;
    for (const auto& c : cases) rows += row(c.utf8, "3/" + std::to_string(day++) + "/2024");
    ScratchDir dir;
    dir.write("utf8.csv", bom + header + rows);
    Result r = run({"utf8.csv", "NEW.ADB"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t k = 0; k < items.size(); ++k) EXPECT_EQ(items[k].desc, cases[k].cp850) << cases[k].utf8;
}

// "Unicode text" as Windows saves it gives the same book as UTF-8.
TEST(Encodings, Utf16ExportsReadAsUtf8) {
    const std::string text = header +
                             row("Caf\xC3\xA9 \xE2\x80\x9CPlan B\xE2\x80\x9D", "3/15/2024",
                                 "Line one\r\nline \xF0\x9F\x98\x80 two", "Z\xC3\xBCrich") +
                             row("Second", "3/16/2024");
    ScratchDir dir;
    dir.write("utf8.csv", bom + text);
    dir.write("le.csv", utf16(text, false));
    dir.write("be.csv", utf16(text, true));
    ASSERT_EQ(run({"utf8.csv", "UTF8.ADB"}, dir.path()).status, 0);
    const std::string expected = dir.read("UTF8.ADB");
    const auto items = items_of(expected);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].desc, "Caf\x82 \"Plan B\"");
    EXPECT_TRUE(holds(expected, "Line one\r\nline ? two"));
    for (const char* name : {"le.csv", "be.csv"}) {
        Result r = run({name, "OUT.ADB"}, dir.path());
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, created(2)) << name;
        EXPECT_EQ(dir.read("OUT.ADB"), expected) << name;
    }
}

// velmorak-dump shows a book's texts in UTF-8 and exports them as UTF-8
// with a byte-order mark, which velmorak reads back into the same code-page
// bytes: the exported items are found in the book again.
TEST(Encodings, DumpRoundTripKeepsEveryCharacter) {
    ScratchDir dir;
    dir.write("old.csv", header + row("Caf\xE9 \xC5se \xDF", "3/15/2024", "Notiz: \xAB\xA3\xBB", "Z\xFCrich"));
    ASSERT_EQ(run({"old.csv", "BOOK.ADB"}, dir.path()).status, 0);

    RunOptions dump;
    dump.program = VELMORAK_DUMP_BIN;
    Result listing = run({"BOOK.ADB"}, dir.path(), dump);
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_TRUE(holds(listing.out, "\"Caf\xC3\xA9 \xC3\x85se \xC3\x9F\"  at \"Z\xC3\xBCrich\"\n"));
    EXPECT_TRUE(holds(listing.out, "note: Notiz: \xC2\xAB\xC2\xA3\xC2\xBB\n"));

    Result csv = run({"--csv", "BOOK.ADB"}, dir.path(), dump);
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, 4), "\xEF\xBB\xBF\"");
    EXPECT_TRUE(holds(csv.out, "\"Caf\xC3\xA9 \xC3\x85se \xC3\x9F\",\"3/15/2024\""));
    dir.write("again.csv", csv.out);
    Result r = run({"again.csv", "BOOK.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Eliminated duplicate record.\nNo non duplicate records to create.\n");
    Result copy = run({"again.csv", "COPY.ADB"}, dir.path());
    ASSERT_EQ(copy.status, 0);
    EXPECT_EQ(dir.read("COPY.ADB"), dir.read("BOOK.ADB"));
}

bool locale_installed(const char* name) {
    locale_t l = ::newlocale(LC_TIME_MASK, name, nullptr);
    if (l == nullptr) return false;
    ::freelocale(l);
    return true;
}

// The run with LC_TIME set to `locale` and nothing else deciding.
RunOptions in_locale(const std::string& locale) {
    RunOptions opts;
    opts.env = {{"LC_ALL", ""}, {"LANG", ""}, {"LC_TIME", locale}};
    return opts;
}

TEST(SlashDates, FollowTheLocale) {
    if (windows_build()) GTEST_SKIP() << "the Windows build takes the order from the region settings";
    for (const char* l : {"en_GB.UTF-8", "en_US.UTF-8"})
        if (!locale_installed(l)) GTEST_SKIP() << "locale " << l << " is not installed (.ci/run generates it)";
    ScratchDir dir;
    dir.write("cal.csv", header + row("Slashes", "4/5/2020") + row("Dots", "21.4.2020") + row("Iso", "2020-04-22"));
    const struct {
        const char* locale;
        int month, day;  // of "4/5/2020"
    } cases[] = {
        {"en_GB.UTF-8", 4, 3},  // 4 May
        {"en_US.UTF-8", 3, 4},  // 5 April
        {"C", 3, 4},
        {"POSIX", 3, 4},
    };
    for (const auto& c : cases) {
        Result r = run({"cal.csv", "NEW.ADB"}, dir.path(), in_locale(c.locale));
        ASSERT_EQ(r.status, 0) << c.locale << r.err;
        const auto items = items_of(dir.read("NEW.ADB"));
        ASSERT_EQ(items.size(), 3u) << c.locale;
        const BookItem* slashes = nullptr;
        for (const auto& it : items) {
            if (it.desc == "Slashes") slashes = &it;
            if (it.desc == "Dots" || it.desc == "Iso") {
                // Dots and dashes keep their orders everywhere.
                EXPECT_EQ(it.month, 3) << c.locale;
                EXPECT_EQ(it.day, it.desc == "Dots" ? 20 : 21) << c.locale;
            }
        }
        ASSERT_NE(slashes, nullptr);
        EXPECT_EQ(slashes->year, 120) << c.locale;
        EXPECT_EQ(slashes->month, c.month) << c.locale;
        EXPECT_EQ(slashes->day, c.day) << c.locale;
    }

    // A British export: 21 April, which month-first reading refuses.
    dir.write("gb.csv", header + row("Easter", "21/04/2020"));
    Result gb = run({"gb.csv", "NEW.ADB"}, dir.path(), in_locale("en_GB.UTF-8"));
    EXPECT_EQ(gb.status, 0) << gb.err;
    const auto items = items_of(dir.read("NEW.ADB"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].month, 3);
    EXPECT_EQ(items[0].day, 20);
    // The export's own dates tell the order, whatever the locale: a date
    // that the order then refuses gives the syntax report.
    dir.write("both.csv", header + row("Easter", "21/04/2020") + row("Tax day", "4/15/2020"));
    Result c = run({"both.csv", "NEW.ADB"}, dir.path(), in_locale("C"));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err.substr(0, c.err.find('\n') + 1), "both.csv:3: Syntax error in 'date': no such date!\n");
}

}  // namespace
}  // namespace velmorak::test

// The command line and the run sequence, end to end: usage errors, the
// output that is never lost or half-written, the order and naming of inputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/run_program.h"

namespace velmorak::test {
namespace {

// A calendar export with nothing but its header: read, announced, no items.
const std::string empty_calendar =
    "\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End Time\",\"All day event\","
    "\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\",\"Meeting Organizer\","
    "\"Required Attendees\",\"Optional Attendees\",\"Meeting Resources\",\"Billing Information\","
    "\"Categories\",\"Description\",\"Location\",\"Mileage\",\"Priority\",\"Private\","
    "\"Sensitivity\",\"Show time as\"\r\n";

// A book with nothing but its signature.
const std::string empty_book("hcD\0", 4);

// Written to standard error by runs that still end with status 0: having no items to create is a
// message, not a failure. The tests compare the whole stream with it, so one extra warning would
// fail them.
const std::string nothing_to_write = "No non duplicate records to create.\n";

// Follows links, since it uses stat. The mask drops the file type and keeps the permission bits
// with set-id and sticky. If stat fails, the zeroed struct gives 0, so a caller expecting real
// bits fails as well.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// One name is still too few, because the last argument is the output and at least one input must
// come before it. OUT.ADB must not be created on the way to the error.
TEST(Driver, TooFewFiles) {
    ScratchDir dir;
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"OUT.ADB"}}) {
        Result r = run(args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage("Minimum of two files must be specified"));
        EXPECT_TRUE(dir.list().empty());
    }
}

// Help and version only as the one argument; anything else that begins
// with a dash is a file name.
TEST(Driver, HelpAndVersion) {
    ScratchDir dir;
    Result r = run({"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help_text());
    EXPECT_EQ(r.err, "");
    r = run({"--version"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "velmorak " VELMORAK_VERSION "\n");
    EXPECT_EQ(r.err, "");
    // Near misses of the two options. Each is a single argument, so it is stopped by the count of
    // files before its name is ever looked at as an input.
    for (std::string arg : {"-h", "--Help", "--help=all", "-V"}) {
        r = run({arg}, dir.path());
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage("Minimum of two files must be specified")) << arg;
    }
    // With a second argument the option becomes an input and NEW.ADB the output. The run gets as
    // far as announcing it, then fails on its extension.
    for (std::string arg : {"--help", "--version"}) {
        r = run({arg, "NEW.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(r.out, "Handling " + arg + "\n");
        EXPECT_EQ(r.err, usage("Unexpected file extension")) << arg;
    }
    EXPECT_TRUE(dir.list().empty());
}

TEST(Driver, OutputThatCannotBeCreated) {
    ScratchDir dir;
    dir.write("cal.csv", empty_calendar);
    ::mkdir(dir.file("adir").c_str(), 0755);
    struct Case {
        std::string output, reason;
    } cases[] = {
        {"missing/OUT.ADB", "No such file or directory"},  // a directory that does not exist
        {"adir", "Is a directory"},                        // the name of a directory
    };
    // The input is good in both cases, so only the output can cause the failure. The empty
    // standard output shows that the output is checked before the first "Handling" line.
    for (const auto& c : cases) {
        Result r = run({"cal.csv", c.output}, dir.path());
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_EQ(r.out, "") << "nothing announced before the output is ready";
        EXPECT_EQ(r.err, usage("Unable to open output file.\n" + c.output + ": " + c.reason));
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"adir", "cal.csv"}));
}

TEST(Driver, OutputThatTheUserMayNotWrite) {
    ScratchDir dir;
    dir.write("cal.csv", empty_calendar);
    ::mkdir(dir.file("locked").c_str(), 0555);
    dir.write("ro.adb", earlier_output());
    ::chmod(dir.file("ro.adb").c_str(), 0444);
    // The first name fails on its directory, mode 0555, which takes no new entry; the second on
    // the file's own mode, 0444. The run must not be root's, because root is not held back by
    // permission bits.
    for (std::string output : {"locked/OUT.ADB", "ro.adb"}) {
        Result r = run({"cal.csv", output}, dir.path(), {.as_nobody = true});
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage("Unable to open output file.\n" + output + ": Permission denied"));
    }
    EXPECT_EQ(dir.read("ro.adb"), earlier_output());
    EXPECT_EQ(mode_of(dir.file("ro.adb")), 0444u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"cal.csv", "locked", "ro.adb"}));
}

TEST(Driver, OutputMustNotBeAnInput) {
    ScratchDir dir;
    dir.write("book.adb", empty_book);
    dir.write("cal.csv", empty_calendar);
    // The target is relative and is resolved from the link's own directory, so it names the book
    // in the scratch directory wherever that lies.
    ASSERT_EQ(::symlink("book.adb", dir.file("link.adb").c_str()), 0);
    // A hard link is a second name for the same inode. Comparing paths, even with links resolved,
    // would not show that the two names are one file.
    ASSERT_EQ(::link(dir.file("cal.csv").c_str(), dir.file("hard.csv").c_str()), 0);
    // The last name of each row is the output. The row with nothere.csv has no file whose identity
    // could be compared, so there the names themselves must decide.
    const std::vector<std::string> cases[] = {
        {"cal.csv", "book.adb", "book.adb"},    // the same name
        {"cal.csv", "book.adb", "./book.adb"},  // the same file by another path
        {"cal.csv", "book.adb", "link.adb"},    // a link to an input
        {"cal.csv", "hard.csv"},                // a hard link to an input
        {"nothere.csv", "nothere.csv"},         // the same name, not there yet
    };
    for (const auto& args : cases) {
        Result r = run(args, dir.path());
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage("Output file must not be one of the input files."));
    }
    EXPECT_EQ(dir.read("book.adb"), empty_book);
    EXPECT_EQ(dir.read("cal.csv"), empty_calendar);
    // The refused runs add nothing: nothere.csv in particular has not been created as an output.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"book.adb", "cal.csv", "hard.csv", "link.adb"}));
}

TEST(Driver, UnexpectedExtension) {
    ScratchDir dir;
    dir.write("cal.csv", empty_calendar);
    dir.write("OLD.ADB", earlier_output());
    // Neither input exists, yet the error is about the extension, so the name is judged before the
    // file is opened. Inputs are taken last first, so the bad one comes before cal.csv and is the
    // only one announced.
    for (std::string input : {"NOTES.TXT", "-x"}) {
        Result r = run({"cal.csv", input, "OLD.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Handling " + input + "\n");
        EXPECT_EQ(r.err, usage("Unexpected file extension"));
        // A failed run leaves the output as it was, and no temporary file.
        EXPECT_EQ(dir.read("OLD.ADB"), earlier_output());
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"OLD.ADB", "cal.csv"}));
    }
    // The same failure with no earlier output to preserve: the new name must not appear at all.
    Result r = run({"NOTES.TXT", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("NEW.ADB"));
}

TEST(Driver, MissingInputs) {
    ScratchDir dir;
    dir.write("cal.csv", empty_calendar);
    ::mkdir(dir.file("folder.csv").c_str(), 0755);
    ::mkdir(dir.file("folder.adb").c_str(), 0755);
    // A plain open of a pipe for reading waits for a writer, and here there is none. The program
    // has to find out the file's type without getting stuck on it.
    ASSERT_EQ(::mkfifo(dir.file("pipe.csv").c_str(), 0644), 0);
    struct Case {
        std::string input, message;
    } cases[] = {
        {"gone.csv", "Unable to open CSV input file.\ngone.csv: No such file or directory"},
        {"gone.adb", "Unable to open ADB input file.\ngone.adb: No such file or directory"},
        {"folder.csv", "Unable to open CSV input file.\nfolder.csv: Is a directory"},
        {"folder.adb", "Unable to open ADB input file.\nfolder.adb: Is a directory"},
        {"pipe.csv", "Unable to open CSV input file.\npipe.csv: Not a regular file"},  // a named pipe is no export
    };
    // The bad input stands first on the command line and is therefore handled last, after cal.csv.
    for (const auto& c : cases) {
        Result r = run({c.input, "cal.csv", "OUT.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1) << c.input;
        // The inputs after it were already read.
        EXPECT_EQ(r.out, "Handling cal.csv\nHandling " + c.input + "\n");
        EXPECT_EQ(r.err, usage(c.message));
        EXPECT_FALSE(dir.exists("OUT.ADB"));
    }
}

TEST(Driver, InputsAreHandledLastFirstUnderTheirTypedNames) {
    ScratchDir dir;
    dir.write("a.csv", empty_calendar);
    dir.write("B.Csv", empty_calendar);
    dir.write("book.adb", empty_book);
    // B.Csv shows that the case of an extension does not matter and that the name is printed as
    // typed. OUT.TXT shows that the output may have an extension that an input may not.
    Result r = run({"a.csv", "B.Csv", "book.adb", "OUT.TXT"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Handling book.adb\nHandling B.Csv\nHandling a.csv\n");
    EXPECT_EQ(r.err, nothing_to_write);
    EXPECT_EQ(dir.read("OUT.TXT"), "");  // nothing to write: an empty output
}

// The kind is told by the whole upper-cased name, ".ADB" first.
TEST(Driver, ClassificationByName) {
    ScratchDir dir;
    ::mkdir(dir.file("old.adb.d").c_str(), 0755);
    // Upper-cased, each name contains ".ADB" somewhere: before the real extension, in the
    // directory part, or with a letter after it. That is enough to make it a book, even where the
    // name ends in .csv.
    for (std::string name : {"X.ADB.CSV", "old.adb.d/cal.csv", "BOOK.ADBX"}) {
        dir.write(name, empty_calendar);  // CSV text under a book's name
        Result r = run({name, "OUT.ADB"}, dir.path());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "Handling " + name + "\n");
        // This message comes from reading the file as a book. Read as a calendar, the same bytes
        // would give status 0 and an empty output.
        EXPECT_EQ(r.err, "Not a HP100LX PIM file\n") << name;
    }
}

TEST(Driver, DatabasesOnlyLeaveAnEmptyOutput) {
    ScratchDir dir;
    dir.write("one.adb", empty_book);
    dir.write("two.ADB", empty_book);
    Result r = run({"one.adb", "two.ADB", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Handling two.ADB\nHandling one.adb\n");
    EXPECT_EQ(r.err, nothing_to_write);
    EXPECT_EQ(dir.read("NEW.ADB"), "");
    // 0644 is what an ordinary new file gets, 0666 less a umask of 022. A temporary file made by
    // mkstemp starts at 0600, so renaming one into place unchanged would fail here.
    EXPECT_EQ(mode_of(dir.file("NEW.ADB")), 0644u);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"NEW.ADB", "one.adb", "two.ADB"}));
}

TEST(Driver, ExistingOutputKeepsItsPermissionBits) {
    ScratchDir dir;
    dir.write("one.adb", empty_book);
    dir.write("NEW.ADB", earlier_output());
    ::chmod(dir.file("NEW.ADB").c_str(), 0600);
    Result r = run({"one.adb", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("NEW.ADB"), "");
    // 0600 differs from the 0644 of a new output, so the bits can only have come from the earlier
    // file.
    EXPECT_EQ(mode_of(dir.file("NEW.ADB")), 0600u);
}

// Root replacing a book that another user owns leaves it that user's, with
// its group and its permission bits.
TEST(Driver, RootReplacingAnotherUsersBookKeepsItsOwner) {
    if (::geteuid() != 0 || windows_build()) GTEST_SKIP() << "only root may give a file to another user";
    ScratchDir dir;
    dir.write("one.adb", empty_book);
    dir.write("NEW.ADB", earlier_output());
    // chown takes any number, so no account with this id has to exist.
    ASSERT_EQ(::chown(dir.file("NEW.ADB").c_str(), 65534, 65534), 0);
    ::chmod(dir.file("NEW.ADB").c_str(), 0640);
    Result r = run({"one.adb", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("NEW.ADB"), "");
    struct stat st {};
    // lstat looks at the name itself, so a link left in the book's place would not pass for the
    // book.
    ASSERT_EQ(::lstat(dir.file("NEW.ADB").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Driver, OutputThroughALinkReplacesTheFileItNames) {
    ScratchDir dir;
    dir.write("one.adb", empty_book);
    dir.write("target.out", earlier_output());
    ASSERT_EQ(::symlink("target.out", dir.file("out.link").c_str()), 0);
    Result r = run({"one.adb", "out.link"}, dir.path());
    EXPECT_EQ(r.status, 0);
    char buf[64] = {};
    // readlink adds no terminating zero. The zeroed buffer and the one byte held back supply it
    // for the string comparison. Had the link been replaced by a plain file, the call would return
    // -1 and stop the test.
    ASSERT_GT(::readlink(dir.file("out.link").c_str(), buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "target.out");
    EXPECT_EQ(dir.read("target.out"), "");
}

TEST(Driver, FailedRunLeavesNoNewFile) {
    ScratchDir dir;
    // The name passes as a book and only the content is wrong, so this run fails later than one
    // with an unexpected extension, once the input is being read.
    dir.write("bad.adb", "not a book");
    dir.write("OLD.ADB", earlier_output());
    Result r = run({"bad.adb", "OLD.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Not a HP100LX PIM file\n");
    EXPECT_EQ(dir.read("OLD.ADB"), earlier_output());
    r = run({"bad.adb", "NEW.ADB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The full listing also catches a temporary file left by either run, under whatever name.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"OLD.ADB", "bad.adb"}));
}

}  // namespace
}  // namespace velmorak::test

// When the run clears the screen: after the arguments and the output have
// passed their checks and just before the first input is announced, so that
// a refused command stays on the screen. The capture records the clear
// where it happens instead of doing it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/console.h"
#include "platform/error.h"
#include "support/capture.h"
#include "support/exports.h"

namespace velmorak {
namespace {

// What the standard output received, with the clear marked; -1 for a run
// that ended with status 0, else the status of its error.
struct Seen {
    int status;
    std::string out;
};

Seen run_captured(const std::vector<std::string>& args) {
    test::Captured c;
    int status;
    try {
        run(args);
        status = 0;
    } catch (const Fatal&) {
        status = 1;
    }
    return {status, c.out};
}

TEST(Screen, ClearedOnlyOnceTheOutputIsReady) {
    test::Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    dir.write("cal.csv", test::calendar_columns);
    dir.write("APPT.ADB", "not a book of velmorak's");
    const std::string cal = dir.file("cal.csv");
    const std::string mark(screen_clear_mark);
    struct Case {
        std::vector<std::string> args;
        Seen seen;
    } cases[] = {
        {{}, {1, ""}},  // too few arguments
        {{cal}, {1, ""}},
        {{cal, cal}, {1, ""}},                          // the output is an input
        {{cal, dir.file("new.csv")}, {1, ""}},          // named like an export
        {{cal, dir.file("APPT.ADB")}, {1, ""}},         // not a book of velmorak's
        {{cal, dir.file("missing/NEW.ADB")}, {1, ""}},  // cannot be opened
        {{"--help"}, {0, ""}},                          // checked below
        {{dir.file("gone.csv"), dir.file("NEW.ADB")}, {1, mark + "Handling " + dir.file("gone.csv") + "\n"}},
        {{cal, dir.file("NEW.ADB")}, {0, mark + "Handling " + cal + "\n"}},
    };
    for (const Case& c : cases) {
        Seen seen = run_captured(c.args);
        EXPECT_EQ(seen.status, c.seen.status) << (c.args.empty() ? "" : c.args.back());
        if (c.args.size() == 1 && c.args[0] == "--help")
            EXPECT_EQ(seen.out.find(mark), std::string::npos);
        else
            EXPECT_EQ(seen.out, c.seen.out) << (c.args.empty() ? "" : c.args.back());
    }
    dir.made("NEW.ADB");
}

}  // namespace
}  // namespace velmorak

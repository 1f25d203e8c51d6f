#include <gtest/gtest.h>
#include "support/run_program.h"
using namespace velmorak::test;
TEST(Driver, NoArguments) {
    ScratchDir dir;
    Result r = run({}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage("Minimum of two files must be specified"));
}

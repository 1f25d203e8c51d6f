#include <gtest/gtest.h>
#include "records/record.h"
TEST(Placeholder, Builds) { EXPECT_EQ(velmorak::timestamp_of(0, 0, 0, 0), 0); }

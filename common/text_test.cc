/*
 * Checks number text and print zone spacing, mostly at the values where each rule changes.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillo {
namespace {

TEST(NumberTextTest, SignPlaceThenDigits) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(-1), "-1");
  EXPECT_EQ(NumberText(1234567890123), " 1234567890123");
  // The lowest value has no positive int64_t counterpart, so simply negating it would overflow.
  EXPECT_EQ(NumberText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(NumberText(std::numeric_limits<int64_t>::max()), " 9223372036854775807");
}

TEST(PrintZoneTest, AdvancesToTheNextMultipleOfFourteen) {
  EXPECT_EQ(PrintZoneSpaces(0), 14);
  EXPECT_EQ(PrintZoneSpaces(3), 11);
  EXPECT_EQ(PrintZoneSpaces(13), 1);
  // A column already on a zone start advances a whole zone, never 0.
  EXPECT_EQ(PrintZoneSpaces(14), 14);
}

}  // namespace
}  // namespace quillo

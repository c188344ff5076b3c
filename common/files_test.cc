// The file layer's rules that are the same on every system.
#include "common/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/failure.h"
#include "testing/run_failure.h"

namespace quillo {
namespace {

using testing::FailureOf;

TEST(CheckFileNameTest, RefusedNames) {
  struct Case {
    std::string name;
    Failure failure;
  };
  // The first two names have nothing left once trimmed and get their own failure; the others hold
  // a refused character. In "ab:c" the colon comes one place too late for a drive, and in "1:x" it
  // follows a digit.
  const Case cases[] = {
      {"", Failure::kBadFileNameOrNumber}, {"   ", Failure::kBadFileNameOrNumber},
      {"a*.z80", Failure::kBadFileName},   {"a?.z80", Failure::kBadFileName},
      {"a\"b", Failure::kBadFileName},     {"a\tb", Failure::kBadFileName},
      {"a+b", Failure::kBadFileName},      {"a,b", Failure::kBadFileName},
      {"a;b", Failure::kBadFileName},      {"a<b", Failure::kBadFileName},
      {"a=b", Failure::kBadFileName},      {"a>b", Failure::kBadFileName},
      {"a[b", Failure::kBadFileName},      {"a]b", Failure::kBadFileName},
      {"a|b", Failure::kBadFileName},      {"ab:c", Failure::kBadFileName},
      {"1:x", Failure::kBadFileName},
  };
  for (const Case& c : cases) {
    // The name is printed on a mismatch, and the loop goes on to the next case.
    EXPECT_EQ(FailureOf([&] { CheckFileName(c.name, kOpOpenInput); }), c.failure) << c.name;
  }
}

// Only outer spaces go: the one inside "a b" stays, as do letter case and the slash.
TEST(CheckFileNameTest, SpacesAroundAreNotPartOfTheName) {
  EXPECT_EQ(CheckFileName("  TILES.BIN  ", kOpOpenInput), "TILES.BIN");
  EXPECT_EQ(CheckFileName("A:X.Z80", kOpOpenInput), "A:X.Z80");  // a colon after a drive letter
  EXPECT_EQ(CheckFileName("sub/a b", kOpOpenInput), "sub/a b");
}

}  // namespace
}  // namespace quillo

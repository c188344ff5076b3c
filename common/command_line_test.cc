/*
 * Pins down how arguments are joined, cut, upper-cased and split, comparing exact strings with
 * their spaces.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(CommandLineTextTest, UpperCasesLettersOnlyAndDropsLeadingSpaces) {
  struct Case {
    // A std::string, so that the case with an embedded NUL keeps all three characters; a char
    // pointer would lose the part that has to be cut.
    std::string raw;
    const char* text;
    const char* typed;
  };
  const Case cases[] = {
      {"", "", ""},
      {"   tiles.bin out", "TILES.BIN OUT", "tiles.bin out"},
      {"\ttab", "\tTAB", "\ttab"},                          // a tab is ordinary text
      {"trail  ", "TRAIL  ", "trail  "},                    // trailing spaces stay
      {"a\rb", "A", "a"},                                   // ends before a CR
      {std::string("a\0b", 3), "A", "a"},                   // or a NUL
      {"\xe9t\xc3\xa9", "\xe9T\xc3\xa9", "\xe9t\xc3\xa9"},  // only a-z change
  };
  for (const Case& c : cases) {
    CommandLine line = CommandLineText(c.raw);
    EXPECT_EQ(line.text, c.text) << c.raw;
    EXPECT_EQ(line.typed, c.typed) << c.raw;
  }
}

// Only the first space splits: with two between the names, the second name keeps the other as its
// leading space.
TEST(SplitCommandLineTest, FirstNameEndsWithItsSpace) {
  struct Case {
    const char* text;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"", "", ""},
      {"TILES.BIN", "", "TILES.BIN"},
      {"TILES.BIN TILES.Z80", "TILES.BIN ", "TILES.Z80"},
      {"TILES.BIN  TILES.Z80", "TILES.BIN ", " TILES.Z80"},
      {"TILES.BIN ", "TILES.BIN ", ""},
      {"TILES.BIN TILES.Z80  ", "TILES.BIN ", "TILES.Z80  "},
      {"X Y Z", "X ", "Y Z"},
  };
  for (const Case& c : cases) {
    SplitNames names = SplitCommandLine(c.text);
    EXPECT_EQ(names.first, c.first) << c.text;
    EXPECT_EQ(names.second, c.second) << c.text;
  }
}

TEST(JoinArgumentsTest, SingleSpacesBetweenArguments) {
  const char* argv[] = {"prog", "a", "b c", ""};
  // The count includes the program name, which is skipped. With 4, the empty last argument still
  // gets its separating space.
  EXPECT_EQ(JoinArguments(1, argv), "");
  EXPECT_EQ(JoinArguments(3, argv), "a b c");
  EXPECT_EQ(JoinArguments(4, argv), "a b c ");
}

}  // namespace
}  // namespace quillo

/*
 * Checks how Console places text on rows of 80 columns, where rows 1 to 24 form a window that
 * scrolls and row 25 stays put. Tests write through PutText and PutLine, then read back rows,
 * cursor position and scroll count, or the fake device's transcript. Cursor and row contents carry
 * over from call to call within a test, so the order of calls matters there; gtest builds a new
 * fixture for each test.
 */
#include "common/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "testing/fake_console.h"

namespace quillo {
namespace {

using testing::FakeConsoleDevice;

// For a row of nothing but spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// result is "".
std::string Trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

class ConsoleTest : public ::testing::Test {
 protected:
  // Declared before console_, which is constructed with a reference to it; members are built in
  // this order and destroyed in reverse.
  FakeConsoleDevice device_;
  Console console_{device_};
};

TEST_F(ConsoleTest, TextThatDoesNotFitStartsOnTheNextRow) {
  console_.PutText(std::string(75, 'a'));
  console_.PutText("123456");  // 6 more do not fit in the 5 left
  EXPECT_EQ(Trimmed(console_.RowText(1)), std::string(75, 'a'));
  EXPECT_EQ(Trimmed(console_.RowText(2)), "123456");
  EXPECT_EQ(console_.CursorColumn(), 7);
}

// Text already at column 1 gains nothing from a fresh row, so 85 characters split into 80 and 5.
TEST_F(ConsoleTest, TextFromColumnOneRunsOnIntoTheNextRow) {
  console_.PutText(std::string(85, 'b'));
  EXPECT_EQ(console_.RowText(1), std::string(80, 'b'));
  EXPECT_EQ(Trimmed(console_.RowText(2)), "bbbbb");
}

TEST_F(ConsoleTest, AfterColumnEightyTheCursorCountsAsOnTheNextRow) {
  console_.PutText(std::string(80, 'c'));
  EXPECT_EQ(console_.CursorRow(), 2);
  EXPECT_EQ(console_.CursorColumn(), 1);
  // A line end then only completes the wrap: no blank row.
  console_.PutLine("");
  console_.PutText("d");
  EXPECT_EQ(Trimmed(console_.RowText(2)), "d");
}

// On row 24 the wrap would scroll, so it stays pending: the cursor already reads column 1, but
// still row 24, until "f" forces the scroll.
TEST_F(ConsoleTest, LastWindowRowWrapsOnlyWhenTheNextCharacterComes) {
  console_.MoveCursor(24, 1);
  console_.PutText(std::string(80, 'e'));
  EXPECT_EQ(console_.CursorRow(), 24);
  EXPECT_EQ(console_.CursorColumn(), 1);
  EXPECT_EQ(console_.ScrollCount(), 0);
  console_.PutText("f");
  EXPECT_EQ(console_.ScrollCount(), 1);
  EXPECT_EQ(console_.RowText(23), std::string(80, 'e'));
  EXPECT_EQ(Trimmed(console_.RowText(24)), "f");
}

TEST_F(ConsoleTest, LineEndOnTheLastRowScrollsTheWindowButNotRow25) {
  console_.MoveCursor(25, 1);
  console_.PutText("status");
  console_.MoveCursor(1, 1);
  console_.PutText("top");
  console_.MoveCursor(24, 1);
  console_.PutLine("bottom");
  EXPECT_EQ(console_.CursorRow(), 24);
  EXPECT_EQ(Trimmed(console_.RowText(23)), "bottom");
  EXPECT_EQ(Trimmed(console_.RowText(24)), "");
  EXPECT_EQ(Trimmed(console_.RowText(1)), "");  // "top" scrolled away
  EXPECT_EQ(Trimmed(console_.RowText(25)), "status");
}

TEST_F(ConsoleTest, LineEndsEraseNothing) {
  console_.PutText("keep");
  console_.MoveCursor(1, 1);
  console_.PutLine("");
  EXPECT_EQ(Trimmed(console_.RowText(1)), "keep");
}

// Zones are 14 columns wide and start at 1, 15, 29. " 1 " leaves the cursor at column 4, so the
// next zones are 15 and 29; the line end starts the count again.
TEST_F(ConsoleTest, PrintZonesCountFromTheLastLineEnd) {
  console_.PutText(" 1 ");
  console_.AdvanceToPrintZone();
  EXPECT_EQ(console_.CursorColumn(), 15);
  console_.AdvanceToPrintZone();
  EXPECT_EQ(console_.CursorColumn(), 29);
  console_.PutLine("");
  console_.AdvanceToPrintZone();
  EXPECT_EQ(console_.CursorColumn(), 15);
}

TEST_F(ConsoleTest, MoveCursorKeepsWhatIsLeftOutAndSetsTheShape) {
  console_.MoveCursor(10, 20);
  console_.MoveCursor(std::nullopt, 5, true, 14, 16);
  EXPECT_EQ(console_.CursorRow(), 10);
  EXPECT_EQ(console_.CursorColumn(), 5);
  EXPECT_TRUE(console_.CursorVisible());
  EXPECT_EQ(console_.CursorStart(), 14);
  EXPECT_EQ(console_.CursorStop(), 16);
  console_.MoveCursor(std::nullopt, std::nullopt, std::nullopt, 3);
  EXPECT_EQ(console_.CursorStop(), 3);  // a start alone sets both
}

TEST_F(ConsoleTest, MoveCursorRefusesValuesOutOfRange) {
  struct Case {
    std::optional<int> row, column, start, stop;
  };
  // An empty {} is a nullopt, an argument left out, so a row tests one bad value. The stop of 32
  // comes with a valid start of 1, since a stop alone is refused anyway.
  const Case cases[] = {
      {0, {}, {}, {}},  {26, {}, {}, {}}, {{}, 0, {}, {}}, {{}, 81, {}, {}},
      {{}, {}, -1, {}}, {{}, {}, 32, {}}, {{}, {}, 1, 32}, {{}, {}, {}, 5},  // a stop without a start
  };
  for (const Case& c : cases) {
    try {
      console_.MoveCursor(c.row, c.column, std::nullopt, c.start, c.stop);
      // Reached only when MoveCursor did not throw; it records the failure without ending the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.failure, Failure::kIllegalFunctionCall);
      EXPECT_EQ(FailureMessage(failure.failure), "Illegal function call");
    }
  }
}

// The cursor move leaves no trace: only the bell stands between "ab" and "c".
TEST_F(ConsoleTest, TranscriptHasCharactersLineEndsAndBells) {
  console_.PutText("ab");
  console_.MoveCursor(5, 5);
  console_.Bell();
  console_.PutLine("c");
  EXPECT_EQ(device_.Transcript(), "ab\ac\r\n");
}

}  // namespace
}  // namespace quillo

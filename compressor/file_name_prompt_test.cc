/*
 * Runs the file name field and the yes/no question on a fake console device that is given its keys
 * up front, then checks the returned name, the drawn rows, the cursor and the bell count.
 * PromptRun ties device and console together and sets the cursor row before Run() draws the field.
 * Each key list for the field ends in Enter or in an Esc that is confirmed, as its loop has no
 * other way out.
 */
#include "compressor/file_name_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_console.h"

namespace quillo {
namespace {

using testing::FakeConsoleDevice;
using testing::Keys;

const std::string kEsc = "\x1b";
const std::string kEnter = "\r";
const std::string kBackspace = "\b";
// The length is passed because a plain C string would end at the leading zero byte. The field
// looks at the first byte only, and 0 is below the first name character.
const std::string kUp = std::string("\0H", 2);
const std::string kF1 = std::string("\0;", 2);

// For a row of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
// empty.
std::string Trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

// The prompt as the compressor shows it first, on a console standing at
// `start_row`.
struct PromptRun {
  explicit PromptRun(std::vector<std::string> keys, int start_row = 5)
      : device(std::move(keys)), console(device) {
    console.MoveCursor(start_row, 1);
  }
  std::string Run(std::string_view default_name = "Input.z80") {
    return PromptFileName(console, "Input File:", "Z80", default_name);
  }
  // Declared before the console, which is constructed from it: members are initialised in order of
  // declaration.
  FakeConsoleDevice device;
  Console console;
};

TEST(PromptFileNameTest, DrawsFieldAndHint) {
  PromptRun run({kEnter});
  EXPECT_EQ(run.Run(), "Input.z80");
  EXPECT_EQ(Trimmed(run.console.RowText(5)), "Input File:________.Z80");
  EXPECT_EQ(Trimmed(run.console.RowText(6)), "     (\"Input.z80\" if no file specified)");
  // Back on the field row, just after what was typed, hidden again.
  EXPECT_EQ(run.console.CursorRow(), 5);
  // The prompt has 11 characters, so the first place of the name is column 12.
  EXPECT_EQ(run.console.CursorColumn(), 12);
  EXPECT_FALSE(run.console.CursorVisible());
}

TEST(PromptFileNameTest, NamesReturned) {
  struct Case {
    const char* typed;
    const char* name;
  };
  const Case cases[] = {
      {"", "Input.z80"},               // the default, unchanged
      {"game", "game.Z80"},            // case kept, extension added
      {"TIL.BIN", "TIL.Z80"},          // cut at the "."
      {"AB.CD.EF", "AB.Z80"},          // cut at the first "."
      {".TXT", "Input.z80"},           // nothing before the "."
      {"ABCDEFGHIJ", "ABCDEFGH.Z80"},  // a ninth character is not taken
      {"A:X", "A:X.Z80"},              // no printable character is refused
      {"a\\b", "a\\b.Z80"},
      {"A B\tC", "ABC.Z80"},         // space and tab change nothing
      {"\x80\xff", "\x80\xff.Z80"},  // codes 128 to 255 are taken
  };
  for (const Case& c : cases) {
    auto keys = Keys(c.typed);
    // Enter is added here so that the table holds only the typed text.
    keys.push_back(kEnter);
    PromptRun run(keys);
    EXPECT_EQ(run.Run(), c.name) << c.typed;
  }
}

TEST(PromptFileNameTest, TypingShowsCharactersAndMovesTheCursor) {
  PromptRun run(Keys("game\r"));
  run.Run();
  EXPECT_EQ(Trimmed(run.console.RowText(5)), "Input File:game____.Z80");
  EXPECT_EQ(run.console.CursorColumn(), 16);
}

TEST(PromptFileNameTest, NinthCharacterNeitherShownNorStoredNorRung) {
  PromptRun run(Keys("ABCDEFGHI\r"));
  EXPECT_EQ(run.Run(), "ABCDEFGH.Z80");
  EXPECT_EQ(Trimmed(run.console.RowText(5)), "Input File:ABCDEFGH.Z80");
  EXPECT_EQ(run.console.CursorColumn(), 20);  // the column of the "."
  // Only key code 7 rings the bell; a key that finds the field full is dropped silently.
  EXPECT_EQ(run.device.Bells(), 0);
}

TEST(PromptFileNameTest, BackspaceTakesBackOneCharacter) {
  // The first Backspace meets an empty name and must not move the cursor into the prompt. The
  // second replaces "B" by "_" and leaves the cursor at 12 + 1 = 13.
  PromptRun run({kBackspace, "A", "B", kBackspace, kEnter});
  EXPECT_EQ(run.Run(), "A.Z80");
  EXPECT_EQ(Trimmed(run.console.RowText(5)), "Input File:A_______.Z80");
  EXPECT_EQ(run.console.CursorColumn(), 13);
}

TEST(PromptFileNameTest, KeysWithoutCharacterChangeNothing) {
  PromptRun run({kUp, "X", kF1, " ", "\t", kEnter});
  EXPECT_EQ(run.Run(), "X.Z80");
}

TEST(PromptFileNameTest, BellKeySoundsAndChangesNothing) {
  PromptRun run({"\a", kEnter});
  EXPECT_EQ(run.Run(), "Input.z80");
  EXPECT_EQ(run.device.Bells(), 1);
  EXPECT_EQ(Trimmed(run.console.RowText(5)), "Input File:________.Z80");
}

TEST(PromptFileNameTest, EscThenNoGoesOnWhereTypingStopped) {
  // "x", Enter and the second Esc all fall inside the first question, which drops them until "n"
  // answers it. Typing then resumes with "B", and the last Esc opens a second question.
  PromptRun run({"A", kEsc, "x", kEnter, kEsc, "n", "B", kEsc, "N", kEnter});
  EXPECT_EQ(run.Run(), "AB.Z80");
  // The question stays, written once at the same place whatever Esc repeats.
  EXPECT_EQ(Trimmed(run.console.RowText(5)), "Input File:AB______.Z80  Abort program?");
  // The question starts 15 columns past the 11 of the prompt, at column 26.
  EXPECT_EQ(run.console.CodeAt(5, 26), 'A');
  EXPECT_EQ(Trimmed(run.console.RowText(6)), "     (\"Input.z80\" if no file specified)");
}

TEST(PromptFileNameTest, EscThenYesEndsTheRunAtTheRowBelowTheHint) {
  // The question drops Enter, "y" ends the run, and "B" stays unread, which is the one key counted
  // as left.
  PromptRun run({"A", kEsc, kEnter, "y", "B"});
  try {
    run.Run();
    FAIL() << "the run went on";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  // The question on row 5 ends its line and moves to the hint on row 6; the empty line written
  // after "y" moves on to row 7.
  EXPECT_EQ(run.console.CursorRow(), 7);
  EXPECT_EQ(run.console.CursorColumn(), 1);
  EXPECT_EQ(run.device.KeysLeft(), 1u);
}

TEST(PromptFileNameTest, FieldOnTheLastRowScrollsAndSitsAboveTheHint) {
  PromptRun run(Keys("Q\r"), 24);
  // A marker above the field shows how far the window scrolls: blanking row 24 moves it up once,
  // from 23 to 22.
  run.console.MoveCursor(23, 1);
  run.console.PutText("above");
  run.console.MoveCursor(24, 1);
  EXPECT_EQ(run.Run(), "Q.Z80");
  EXPECT_EQ(Trimmed(run.console.RowText(22)), "above");
  EXPECT_EQ(Trimmed(run.console.RowText(23)), "Input File:Q_______.Z80");
  EXPECT_EQ(Trimmed(run.console.RowText(24)), "     (\"Input.z80\" if no file specified)");
  EXPECT_EQ(run.console.CursorRow(), 23);
}

TEST(PromptFileNameTest, LongDefaultThatWrapsKeepsTheFieldOnTheBlankRow) {
  // With 70 letters the hint is 100 characters long and wraps, which scrolls once more after
  // hint_row was taken as 24: 24 - 1 - 1 = 22.
  const std::string long_default(70, 'L');
  PromptRun run({kEnter}, 24);
  EXPECT_EQ(run.Run(long_default), long_default);
  // The hint took rows 23 and 24; the blank row, now the field, is 22.
  EXPECT_EQ(Trimmed(run.console.RowText(22)), "Input File:________.Z80");
  EXPECT_EQ(run.console.RowText(23).substr(0, 8), "     (\"L");
}

TEST(ConfirmYesNoTest, OnlyYesAndNoAnswer) {
  struct Case {
    std::vector<std::string> keys;
    int answer;
  };
  const Case cases[] = {
      {{"y"}, 1}, {{"Y"}, 1}, {{"n"}, 0}, {{"N"}, 0}, {{kEsc, kEnter, "q", kUp, "Y"}, 1},
  };
  for (const Case& c : cases) {
    FakeConsoleDevice device(c.keys);
    Console console(device);
    EXPECT_EQ(ConfirmYesNo(console), c.answer);
    // The question itself must print nothing; its caller writes the text.
    EXPECT_EQ(device.Transcript(), "");
  }
}

}  // namespace
}  // namespace quillo
